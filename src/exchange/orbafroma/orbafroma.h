// orbafroma~: a tetrahedral microphone's four capsule signals (A-format) to
// this library's B-format, four signals in, four out.
#pragma once

#include <m_pd.h>

#include "dsp.h"
#include "pd/object.h"

extern "C" {

typedef struct _orbafroma_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;
} t_orbafroma_tilde;
}

// Its DSP follows the record (pd/object.h).
ORBA_DSP_OF(t_orbafroma_tilde, orba::froma::Processor);

extern "C" {

extern t_class* orbafroma_tilde_class;

void orbafroma_tilde_setup(void);
void* orbafroma_tilde_new(t_symbol* s, int argc, t_atom* argv);
void orbafroma_tilde_dsp(t_orbafroma_tilde* x, t_signal** sp);
t_int* orbafroma_tilde_perform(t_int* w);
}
