// orbalib~: the one entry Pd calls when it loads the library.
#include <m_pd.h>

#include "classes.h"
#include "multichannel.h"
#include "object.h"

extern "C" void orbalib_tilde_setup(void)
{
    orba::forgetStates();
    // Must come before the classes are registered: registerClass picks each signal class's flags
    // and free routine by whether this call found Pd's function, and does not revisit that choice
    // later.
    orba::findMultichannel();
#define ORBA_SETUP(name) name##_setup();
    ORBA_CLASSES(ORBA_SETUP)
#undef ORBA_SETUP

    post("Loaded orbalib v" ORBALIB_VERSION " - first-order Ambisonics for Pd");
    post("  Pd port: the orbalib~ developers");
    post("  provided by the orbalib~ project, free software");
    post("  home: the orbalib~ source repository");
    post("  manual: README.md and docs/ in the library's folder\n");
}
