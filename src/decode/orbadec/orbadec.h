// orbadec~: B-format (W, X, Y, Z) to the feeds of one of eight fixed
// loudspeaker layouts, chosen by the creation argument.
#pragma once

#include <m_pd.h>

extern "C" {

typedef struct _orbadec_tilde {
    t_object x_obj;
    t_float x_f;
    double gain;  // working storage of the decoding routine: the layout's gain
    double inw;   // and the current input sample
    double inx;
    double iny;
    double inz;
    t_float layout;  // 0..7, fixed at creation
    int outlets;     // outlets created
} t_orbadec_tilde;

}

#include "decode/orbadec/dsp.h"
#include "pd/object.h"

// Its DSP follows the record (pd/object.h).
ORBA_DSP_OF(t_orbadec_tilde, orba::dec::Dsp<t_orbadec_tilde>);

extern "C" {

extern t_class* orbadec_tilde_class;

void orbadec_tilde_setup(void);
void* orbadec_tilde_new(t_floatarg layout);
void orbadec_tilde_dsp(t_orbadec_tilde* x, t_signal** sp);
t_int* orbadec_tilde_perform0(t_int* w);
t_int* orbadec_tilde_perform1(t_int* w);
t_int* orbadec_tilde_perform2(t_int* w);
t_int* orbadec_tilde_perform3(t_int* w);
t_int* orbadec_tilde_perform4(t_int* w);
t_int* orbadec_tilde_perform5(t_int* w);
t_int* orbadec_tilde_perform6(t_int* w);
t_int* orbadec_tilde_perform7(t_int* w);
}
