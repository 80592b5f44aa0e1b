// orba2ambix~ and orbafromambix~: this library's B-format to ambiX and back,
// four signals in, four out.
#pragma once

#include <m_pd.h>

#include "dsp.h"
#include "pd/object.h"

extern "C" {

typedef struct _orba2ambix_tilde {
    t_object x_obj;
    t_float x_f;
} t_orba2ambix_tilde;

typedef struct _orbafromambix_tilde {
    t_object x_obj;
    t_float x_f;
} t_orbafromambix_tilde;

}

// Their DSPs follow the records (pd/object.h), the normalisation theirs.
ORBA_DSP_OF(t_orba2ambix_tilde, orba::ambix::ToAmbix);
ORBA_DSP_OF(t_orbafromambix_tilde, orba::ambix::FromAmbix);

extern "C" {

extern t_class* orba2ambix_tilde_class;
extern t_class* orbafromambix_tilde_class;

void orba2ambix_tilde_setup(void);
void* orba2ambix_tilde_new(t_symbol* norm);
void orba2ambix_tilde_dsp(t_orba2ambix_tilde* x, t_signal** sp);
t_int* orba2ambix_tilde_perform(t_int* w);

void orbafromambix_tilde_setup(void);
void* orbafromambix_tilde_new(t_symbol* norm);
void orbafromambix_tilde_dsp(t_orbafromambix_tilde* x, t_signal** sp);
t_int* orbafromambix_tilde_perform(t_int* w);
}
