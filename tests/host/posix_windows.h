// What the tests take from POSIX and MinGW's C library lacks, for the
// Windows build of the test programs (included into each of their files).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
// A new folder named after `templ`, its last six X replaced; templ itself
// or null, as POSIX's.
char* mkdtemp(char* templ);
#ifdef __cplusplus
}
#endif
