// orbasrc~: N mono sources (one signal inlet each, 1 to 64) placed in
// degrees and metres and summed onto one first-order B-format field, W, X,
// Y, Z on the four outlets; the same field orbapan~ gives, so both add on
// one bus.
#pragma once

#include <m_pd.h>

#include "pd/object.h"
#include "pd/perform.h"
#include "scene.h"

extern "C" {

typedef struct _orbasrc_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;  // posts each change while exactly 1
    t_float glideMs;  // the "glide" message's value
    int sources;
    orba::Wiring wiring;  // the inlets, then W X Y Z
} t_orbasrc_tilde;

}

// Its DSP, the scene, follows the record (pd/object.h), made for the
// creation's number of sources and destroyed by the free routine.
ORBA_DSP_OF(t_orbasrc_tilde, orba::scene::Scene);

extern "C" {

extern t_class* orbasrc_tilde_class;

void orbasrc_tilde_setup(void);
void* orbasrc_tilde_new(t_floatarg sources);
void orbasrc_tilde_free(t_orbasrc_tilde* x);
void orbasrc_tilde_dsp(t_orbasrc_tilde* x, t_signal** sp);
t_int* orbasrc_tilde_perform(t_int* w);
void orbasrc_tilde_aed(t_orbasrc_tilde* x, t_symbol* s, int argc, t_atom* argv);
void orbasrc_tilde_xyz(t_orbasrc_tilde* x, t_symbol* s, int argc, t_atom* argv);
void orbasrc_tilde_gain(t_orbasrc_tilde* x, t_symbol* s, int argc, t_atom* argv);
void orbasrc_tilde_mute(t_orbasrc_tilde* x, t_symbol* s, int argc, t_atom* argv);
void orbasrc_tilde_glide(t_orbasrc_tilde* x, t_floatarg ms);
void orbasrc_tilde_verbose(t_orbasrc_tilde* x, t_floatarg f);
}
