// orbaplane~: not built yet.
#include "../frame/classes.h"

extern "C" void orbaplane_tilde_setup(void) {}
