#include "sofalib.h"

#include "pd/files.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace orba::bin {

#ifdef _WIN32

namespace {

// Pd sets the library's folder as the DLL directory only while it loads the
// library, so a later LoadLibrary must be given the full path.
const std::string& folder() { return libraryFolder(); }

}  // namespace

void* openSofaLibrary()
{
    if (folder().empty()) return nullptr;
    const std::string path = folder() + "/libmysofa.dll";
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, MAX_PATH) <= 0) return nullptr;
    // Its own DLLs (zlib) from its folder too.
    return reinterpret_cast<void*>(LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* sofaSymbol(void* lib, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}

const char* noSofaLibrary() { return "no libmysofa.dll beside orbalib~ to read SOFA files with"; }

const char* builtinSet()
{
    static const std::string set = folder() + "/default.sofa";
    return set.c_str();
}

const char* noBuiltinSet() { return "file not found: default.sofa is not beside orbalib~"; }

#else

void* openSofaLibrary() { return dlopen("libmysofa.so.1", RTLD_NOW | RTLD_LOCAL); }

void* sofaSymbol(void* lib, const char* name) { return dlsym(lib, name); }

const char* noSofaLibrary() { return "libmysofa1 is not installed (no libmysofa.so.1 to read SOFA files with)"; }

const char* builtinSet() { return "/usr/share/libmysofa/default.sofa"; }

const char* noBuiltinSet() { return "file not found: libmysofa1 (which installs it) is missing"; }

#endif

}  // namespace orba::bin
