// The seven class setups, in the order the loader calls them.
#pragma once

extern "C" {
void orbapan_tilde_setup(void);
void orbadec_tilde_setup(void);
void orbamic_tilde_setup(void);
void orbaproc_tilde_setup(void);
void orbazoom_tilde_setup(void);
void orbaplane_tilde_setup(void);
void orba2s_tilde_setup(void);
}
