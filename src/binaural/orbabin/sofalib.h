// Where orbabin~ finds libmysofa and, without a file name, its set: Debian's
// libmysofa1 on Linux, and on Windows the library's own folder (the deken
// archive brings them beside orbalib~, and no search path is involved).
#pragma once

#include <string>

namespace orba::bin {

// libmysofa, opened (null where it is missing).
void* openSofaLibrary();
// One of its functions by name (null where it lacks it).
void* sofaSymbol(void* lib, const char* name);
// Why openSofaLibrary() gave null, for the console.
const char* noSofaLibrary();

// The set read when none is named.
const char* builtinSet();
// Why builtinSet() cannot be found, for the console.
const char* noBuiltinSet();

}  // namespace orba::bin
