// Files a patch names (an HRTF set, a decoder preset): found where Pd finds
// the patch's own files, then in the library's own folder.
#pragma once

#include <m_pd.h>

#include <string>

namespace orba {

// The full path of `name`: as it is when absolute, else looked up in the
// folder of `canvas`'s patch, then along Pd's search path. Empty when no
// readable file is found. Call it on Pd's thread (at creation or from a
// message); `canvas` may be null, which leaves only the search path.
std::string findPatchFile(const t_canvas* canvas, const char* name);

// The folder of the file this code was loaded from (orbalib~'s binary, or a
// test program), with forward slashes and no slash at the end; "" if the
// system cannot say. An installed library's folder is not on Pd's search
// path itself (its parent is), so files that come with it are looked for
// here by name.
const std::string& libraryFolder();

// A data file that may come with the library or the system: findPatchFile,
// then the library's folder, then `systemFolder` (none when null; a relative
// one is within the library's folder), and each again with `suffix` added
// when `name` lacks it. Empty when none is found; `looked` then names every
// place tried, for the console:
// "beside the patch (DIR), on Pd's search path, in orbalib~'s folder (DIR) and in SYSTEM".
std::string findDataFile(const t_canvas* canvas, const char* name, const char* suffix, const char* systemFolder,
                         std::string& looked);

}  // namespace orba
