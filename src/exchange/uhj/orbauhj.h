// orba2uhj~ and orbafromuhj~: B-format to two-channel UHJ stereo and back to
// horizontal B-format.
#pragma once

#include <m_pd.h>

#include "dsp.h"
#include "pd/object.h"

extern "C" {

typedef struct _orba2uhj_tilde {
    t_object x_obj;
    t_float x_f;
} t_orba2uhj_tilde;

typedef struct _orbafromuhj_tilde {
    t_object x_obj;
    t_float x_f;
} t_orbafromuhj_tilde;

}

// Their DSPs follow the records (pd/object.h).
ORBA_DSP_OF(t_orba2uhj_tilde, orba::uhj::Encoder);
ORBA_DSP_OF(t_orbafromuhj_tilde, orba::uhj::Decoder);

extern "C" {

extern t_class* orba2uhj_tilde_class;
extern t_class* orbafromuhj_tilde_class;

void orba2uhj_tilde_setup(void);
void* orba2uhj_tilde_new(t_floatarg arg);
void orba2uhj_tilde_dsp(t_orba2uhj_tilde* x, t_signal** sp);
t_int* orba2uhj_tilde_perform(t_int* w);

void orbafromuhj_tilde_setup(void);
void* orbafromuhj_tilde_new(t_floatarg arg);
void orbafromuhj_tilde_dsp(t_orbafromuhj_tilde* x, t_signal** sp);
t_int* orbafromuhj_tilde_perform(t_int* w);
}
