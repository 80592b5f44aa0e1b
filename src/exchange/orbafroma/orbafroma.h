// orbafroma~: a tetrahedral microphone's four capsule signals (A-format) to
// this library's B-format, four signals in, four out.
#pragma once

#include <m_pd.h>

#include "dsp.h"

extern "C" {

typedef struct _orbafroma_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;
    t_sample* vectors[8];  // the four inlets', then the four outlets'
    orba::froma::Processor dsp;
} t_orbafroma_tilde;

extern t_class* orbafroma_tilde_class;

void orbafroma_tilde_setup(void);
void* orbafroma_tilde_new(t_symbol* s, int argc, t_atom* argv);
void orbafroma_tilde_dsp(t_orbafroma_tilde* x, t_signal** sp);
t_int* orbafroma_tilde_perform(t_int* w);
}
