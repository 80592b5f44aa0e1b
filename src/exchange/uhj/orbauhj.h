// orba2uhj~ and orbafromuhj~: B-format to two-channel UHJ stereo and back to
// horizontal B-format.
#pragma once

#include <m_pd.h>

#include "dsp.h"

extern "C" {

typedef struct _orba2uhj_tilde {
    t_object x_obj;
    t_float x_f;
    double rate;  // the rate `pair` was designed for; 0 before the first DSP call
    orba::uhj::PhasePair pair;
    orba::uhj::EncoderState state;
} t_orba2uhj_tilde;

typedef struct _orbafromuhj_tilde {
    t_object x_obj;
    t_float x_f;
    double rate;
    orba::uhj::PhasePair pair;
    orba::uhj::DecoderState state;
} t_orbafromuhj_tilde;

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
