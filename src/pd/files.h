// Files a patch names (an HRTF set, a decoder preset): found where Pd finds
// the patch's own files.
#pragma once

#include <m_pd.h>

#include <string>

namespace orba {

// The full path of `name`: as it is when absolute, else looked up in the
// folder of `canvas`'s patch, then along Pd's search path. Empty when no
// readable file is found. Call it on Pd's thread (at creation or from a
// message); `canvas` may be null, which leaves only the search path.
std::string findPatchFile(const t_canvas* canvas, const char* name);

}  // namespace orba
