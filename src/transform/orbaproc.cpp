// orbaproc~: not built yet.
#include "../frame/classes.h"

extern "C" void orbaproc_tilde_setup(void) {}
