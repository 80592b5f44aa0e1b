// orba2s~: not built yet.
#include "../frame/classes.h"

extern "C" void orba2s_tilde_setup(void) {}
