/*
 * Turns a file name from a patch into a full path. findDataFile drives the search: for each
 * spelling of the name it asks findPatchFile, which uses Pd's own lookup, then tries the library's
 * folder and the system folder by opening the candidate for reading. The library's folder comes
 * from asking the operating system which module holds this code. An empty string stands for
 * failure throughout, so each step runs only when the one before it came back empty.
 */
#include "files.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace orba {

std::string findPatchFile(const t_canvas* canvas, const char* name)
{
    if (!name || !*name) return {};
    char dir[MAXPDSTRING];
    char* base = nullptr;
    const int fd = canvas_open(canvas, name, "", dir, &base, MAXPDSTRING, 1);
    if (fd < 0) return {};
    sys_close(fd);
    // canvas_open leaves the folder in dir and points base at the file's name inside the same
    // buffer, so the two are joined again here.
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path += '/';
    return path + base;
}

namespace {

std::string ownFolder()
{
#ifdef _WIN32
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownFolder), &self))
        return {};
    wchar_t wide[MAX_PATH];
    const DWORD n = GetModuleFileNameW(self, wide, MAX_PATH);
    // A result of MAX_PATH means the path was cut short, which would give a wrong folder.
    if (n == 0 || n >= MAX_PATH) return {};
    char utf8[4 * MAX_PATH];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), utf8, sizeof utf8, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string path(utf8, static_cast<size_t>(bytes));
    for (char& c : path)
        if (c == '\\') c = '/';
#else
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&ownFolder), &info) || !info.dli_fname) return {};
    std::string path(info.dli_fname);
#endif
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool readable(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string inFolder(const std::string& folder, const char* name)
{
    if (folder.empty() || sys_isabsolutepath(name)) return {};
    const std::string path = folder + "/" + name;
    return readable(path) ? path : std::string();
}

}  // namespace

const std::string& libraryFolder()
{
    static const std::string folder = ownFolder();
    return folder;
}

std::string findDataFile(const t_canvas* canvas, const char* name, const char* suffix, const char* systemFolder,
                         std::string& looked)
{
    if (!name || !*name) return {};
    std::string system;
    if (systemFolder)
        system = sys_isabsolutepath(systemFolder) || libraryFolder().empty() ? std::string(systemFolder)
                                                                             : libraryFolder() + "/" + systemFolder;
    const size_t n = std::strlen(name), s = suffix ? std::strlen(suffix) : 0;
    const bool suffixed = s == 0 || (n >= s && std::strcmp(name + n - s, suffix) == 0);
    // The name as given is tried in every place before the suffix is added: with suffix ".cfg",
    // "room" goes through all of them, then "room.cfg". A name already ending in the suffix makes
    // the second candidate empty, and the loop skips it.
    for (const std::string& candidate : {std::string(name), suffixed ? std::string() : std::string(name) + suffix}) {
        if (candidate.empty()) continue;
        std::string path = findPatchFile(canvas, candidate.c_str());
        if (path.empty()) path = inFolder(libraryFolder(), candidate.c_str());
        if (path.empty() && systemFolder) path = inFolder(system, candidate.c_str());
        if (!path.empty()) return path;
    }
    const t_symbol* dir = canvas ? canvas_getdir(canvas) : nullptr;
    // Written only when the search fails; success or an empty name leaves the caller's string
    // unchanged.
    looked = "beside the patch";
    if (dir && *dir->s_name) looked += std::string(" (") + dir->s_name + ")";
    looked += ", on Pd's search path, in orbalib~'s folder";
    if (!libraryFolder().empty()) looked += " (" + libraryFolder() + ")";
    if (systemFolder) looked += " and in " + system;
    return {};
}

}  // namespace orba
