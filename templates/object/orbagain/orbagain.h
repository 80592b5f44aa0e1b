// orbagain~: one signal times a gain that glides.
#pragma once

#include <m_pd.h>

#include "dsp.h"
#include "pd/object.h"

extern "C" {

typedef struct _orbagain_tilde {
    t_object x_obj;
    t_float x_f;      // the signal inlet's float (pd/frame.h)
    t_float verbose;  // posts the changes while exactly 1
} t_orbagain_tilde;
}

// Its DSP follows the record (pd/object.h).
ORBA_DSP_OF(t_orbagain_tilde, orba::orbagain::Dsp);

extern "C" {

extern t_class* orbagain_tilde_class;

void orbagain_tilde_setup(void);
void* orbagain_tilde_new(t_floatarg arg);
void orbagain_tilde_dsp(t_orbagain_tilde* x, t_signal** sp);
t_int* orbagain_tilde_perform(t_int* w);
void orbagain_tilde_gain(t_orbagain_tilde* x, t_floatarg a);
}
