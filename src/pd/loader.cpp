// orbalib~: the one entry Pd calls when it loads the library.
#include <m_pd.h>

#include "classes.h"

extern "C" void orbalib_tilde_setup(void)
{
    orbapan_tilde_setup();
    orbadec_tilde_setup();
    orbamic_tilde_setup();
    orbaproc_tilde_setup();
    orbazoom_tilde_setup();
    orbaplane_tilde_setup();
    orba2s_tilde_setup();
    orba2ambix_tilde_setup();
    orbafromambix_tilde_setup();
    orba2uhj_tilde_setup();
    orbafromuhj_tilde_setup();
    orbaspk_tilde_setup();
    orbabin_tilde_setup();
    orbasrc_tilde_setup();

    post("Loaded orbalib v1.015 - first-order Ambisonics for Pd, seven objects");
    post("  Pd port: the orbalib~ developers");
    post("  provided by the orbalib~ project, free software");
    post("  home: the orbalib~ source repository");
    post("  web: no site yet; see README.md beside the library\n");
}
