/*
 * Finds a file by having Pd open it, then keeps only the path.
 */
#include "files.h"

namespace orba {

std::string findPatchFile(const t_canvas* canvas, const char* name)
{
    if (!name || !*name) return {};
    char dir[MAXPDSTRING];
    char* base = nullptr;
    const int fd = canvas_open(canvas, name, "", dir, &base, MAXPDSTRING, 1);
    if (fd < 0) return {};
    sys_close(fd);
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path += '/';
    // `base` points into `dir`, so use it before `dir` goes.
    return path + base;
}

}  // namespace orba
