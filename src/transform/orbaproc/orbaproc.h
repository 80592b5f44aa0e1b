// orbaproc~: turns a whole first-order B-format field (W, X, Y, Z) about the
// vertical, the front-back and the left-right axis, in one of six orders
// chosen by the creation argument.
#pragma once

#include <m_pd.h>

#include <stdint.h>

#include "pd/object.h"
#include "transform/orbaproc/dsp.h"

extern "C" {

// One input sample as the perform routine holds it: W as its 32 bits, so
// that whatever arrives (a NaN's payload, -0) leaves unchanged; X, Y, Z as floats.
typedef struct _orbaproc_sample {
    uint32_t w;
    t_float x;
    t_float y;
    t_float z;
} t_orbaproc_sample;

typedef struct _orbaproc_tilde {
    t_object x_obj;
    t_float x_f;
    t_float order;       // 0..5, fixed at creation, not rounded
    t_float verbose;
    double rotate_rad;   // -2 pi x rotate
    double tilt_rad;
    double tumble_rad;
    double smooth[6];    // working: sin rotate, sin tumble, sin tilt, cos rotate, cos tumble, cos tilt
    double target[6];    // the same, each plus 1e-20, set at the start of every block
    double field[4];     // w, x, y, z turned only by the exported field functions
    t_float rotate;
    t_orbaproc_sample cur;  // the latest input sample
    double step[3];         // x, y, z of the latest sample after its latest turn
    t_float tilt;
    t_float tumble;
} t_orbaproc_tilde;
}

ORBA_DSP_OF(t_orbaproc_tilde, orba::proc::Dsp<t_orbaproc_tilde>);

extern "C" {

extern t_class* orbaproc_tilde_class;

void orbaproc_tilde_setup(void);
void* orbaproc_tilde_new(t_floatarg order);
void orbaproc_Program(t_orbaproc_tilde* x);
void orbaproc_tilde_dsp(t_orbaproc_tilde* x, t_signal** sp);
t_int* orbaproc_tilde_perform(t_int* w);
void orbaproc_tilde_rotate(t_orbaproc_tilde* x, t_floatarg a);
void orbaproc_tilde_tilt(t_orbaproc_tilde* x, t_floatarg a);
void orbaproc_tilde_tumble(t_orbaproc_tilde* x, t_floatarg a);
void orbaproc_tilde_verbose(t_orbaproc_tilde* x, t_floatarg a);

// Turn `field` in place by an angle in radians; no offset, no glide.
void rotateField(t_orbaproc_tilde* x, double angle);
void tiltField(t_orbaproc_tilde* x, double angle);
void tumbleField(t_orbaproc_tilde* x, double angle);
}
