// orbapan~: not built yet.
#include "../frame/classes.h"

extern "C" void orbapan_tilde_setup(void) {}
