// The class setups, in the order the loader calls them: the seven original
// classes first.
#pragma once

extern "C" {
void orbapan_tilde_setup(void);
void orbadec_tilde_setup(void);
void orbamic_tilde_setup(void);
void orbaproc_tilde_setup(void);
void orbazoom_tilde_setup(void);
void orbaplane_tilde_setup(void);
void orba2s_tilde_setup(void);
void orba2ambix_tilde_setup(void);
void orbafromambix_tilde_setup(void);
void orba2uhj_tilde_setup(void);
void orbafromuhj_tilde_setup(void);
void orbaspk_tilde_setup(void);
void orbabin_tilde_setup(void);
void orbasrc_tilde_setup(void);
}
