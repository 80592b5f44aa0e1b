// orbaspk~: B-format to the feeds of any loudspeaker layout, from the
// directions given as creation arguments (the decoder designed here) or from
// an AmbDec preset (layout and decoder as the file gives them).
#pragma once

#include <m_pd.h>

#include "dsp.h"
#include "pd/object.h"
#include "pd/perform.h"

extern "C" {

typedef struct _orbaspk_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;
    t_float xover;       // Hz; 0 for one band
    t_float lfeHz;       // the subwoofer's crossover, with the lfe flag
    t_float sampleRate;  // of the last DSP call, 0 before
    int designed;        // 1: from directions; 0: from a preset
    int weights;         // orba::spk::Weights of the one-band designed decoder
    int presetBands;     // a preset's own band count
    int nearField;       // a preset's orba::spk::NearFieldAt
    orba::spk::Direction layout[orba::spk::kMaxSpeakers];
    double distance[orba::spk::kMaxSpeakers];  // metres, a preset's
    double presetMatrix[2][orba::spk::kMaxSpeakers][orba::spk::kInputs];  // lf (or the one), hf
    orba::Wiring wiring;  // W X Y Z, then the feeds
} t_orbaspk_tilde;
}

// Its DSP, the decoder and its delay lines, follows the record (pd/object.h),
// destroyed by the free routine.
ORBA_DSP_OF(t_orbaspk_tilde, orba::spk::Dsp);

extern "C" {

extern t_class* orbaspk_tilde_class;

void orbaspk_tilde_setup(void);
void* orbaspk_tilde_new(t_symbol* s, int argc, t_atom* argv);
void orbaspk_tilde_free(t_orbaspk_tilde* x);
void orbaspk_tilde_dsp(t_orbaspk_tilde* x, t_signal** sp);
t_int* orbaspk_tilde_perform(t_int* w);
void orbaspk_tilde_xover(t_orbaspk_tilde* x, t_floatarg hz);
void orbaspk_tilde_lfe(t_orbaspk_tilde* x, t_floatarg hz);
void orbaspk_tilde_weights(t_orbaspk_tilde* x, t_symbol* s);
void orbaspk_tilde_verbose(t_orbaspk_tilde* x, t_floatarg f);
}
