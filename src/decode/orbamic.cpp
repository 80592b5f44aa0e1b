// orbamic~: not built yet.
#include "../frame/classes.h"

extern "C" void orbamic_tilde_setup(void) {}
