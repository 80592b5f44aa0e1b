#include "support.h"

namespace host {
// Host-side checks fail the running test instead of aborting.
void fail(const std::string& what) { ADD_FAILURE() << what; }
}  // namespace host
