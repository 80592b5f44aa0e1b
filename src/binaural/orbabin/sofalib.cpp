#include "sofalib.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace orba::bin {

#ifdef _WIN32

namespace {

// The folder of the file this code was loaded from (orbalib~.m_amd64, or a
// test program), in UTF-8 with Pd's forward slashes; "" if Windows cannot
// say. Pd sets that folder as the DLL directory only while it loads the
// library, so a later LoadLibrary must be given the full path.
std::string ownFolder()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownFolder), &self))
        return {};
    wchar_t wide[MAX_PATH];
    const DWORD n = GetModuleFileNameW(self, wide, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    char utf8[4 * MAX_PATH];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), utf8, sizeof utf8, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string path(utf8, static_cast<size_t>(bytes));
    for (char& c : path)
        if (c == '\\') c = '/';
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const std::string& folder()
{
    static const std::string f = ownFolder();
    return f;
}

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
