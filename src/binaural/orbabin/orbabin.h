// orbabin~: first-order B-format (W, X, Y, Z) to two ears, through filters
// designed from a measured HRIR set (a SOFA file). Loading and design run on
// a worker thread (loading.h); the DSP (renderer.h, after the record) takes
// a finished design over at a block boundary, crossfading over one block.
#pragma once

#include <m_pd.h>

namespace orba::bin {
struct Host;
}

extern "C" {

typedef struct _orbabin_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;
    t_outlet* report;      // "loaded 1 <measurements> <taps> <rate>" or "loaded 0"
    t_canvas* canvas;      // the patch, for finding files named relative to it
    t_clock* poll;         // takes over finished loads and sends the reports
    orba::bin::Host* host; // the load waited for and the reports due (C++ side)
} t_orbabin_tilde;

extern t_class* orbabin_tilde_class;

void orbabin_tilde_setup(void);
void* orbabin_tilde_new(t_symbol* s, int argc, t_atom* argv);
void orbabin_tilde_free(t_orbabin_tilde* x);
void orbabin_tilde_dsp(t_orbabin_tilde* x, t_signal** sp);
t_int* orbabin_tilde_perform(t_int* w);
void orbabin_tilde_open(t_orbabin_tilde* x, t_symbol* path);
void orbabin_tilde_verbose(t_orbabin_tilde* x, t_floatarg a);
void orbabin_tilde_mode(t_orbabin_tilde* x, t_symbol* mode);
}

#include "binaural/orbabin/renderer.h"
#include "pd/object.h"

ORBA_DSP_OF(t_orbabin_tilde, orba::bin::Renderer);
