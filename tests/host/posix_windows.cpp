#include "posix_windows.h"

#include <direct.h>
#include <io.h>

extern "C" char* mkdtemp(char* templ)
{
    // _mktemp_s gives each name once per template; a folder of that name
    // made in between by another process is taken as a failure, as a clash.
    for (int attempt = 0; attempt < 26; attempt++) {
        char name[260];
        size_t n = 0;
        while (templ[n] && n + 1 < sizeof name) { name[n] = templ[n]; n++; }
        name[n] = 0;
        if (_mktemp_s(name, n + 1) != 0) return nullptr;
        if (_mkdir(name) == 0) {
            for (size_t i = 0; i <= n; i++) templ[i] = name[i];
            return templ;
        }
    }
    return nullptr;
}
