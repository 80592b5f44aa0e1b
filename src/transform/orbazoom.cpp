// orbazoom~: not built yet.
#include "../frame/classes.h"

extern "C" void orbazoom_tilde_setup(void) {}
