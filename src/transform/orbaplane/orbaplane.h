// orbaplane~: scales, removes or mirrors the component of a B-format field
// (W, X, Y, Z) along one axis; W passes.
#pragma once

#include <m_pd.h>

#include "pd/object.h"
#include "transform/orbaplane/dsp.h"

extern "C" {

typedef struct _orbaplane_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;
    double azimuth_rad;    // axis azimuth, +2 pi x "azimuth" (the axis lies at -360 x "azimuth" degrees)
    double elevation_rad;  // axis elevation, ("elevation" - 0.5) x pi
    double mirror_amt;     // factor m along the axis, 1 down to -1
    double target[8];      // cos A, cos E, sin A, sin E, cos A, cos E, sin -A, sin -E, no offset
    double smooth[8];      // their working values: the turn onto X, then the turn back
    double mirror_smooth;  // working m
    double work[6];        // W + e; final x, y, z; x after the X-Z turn back; y after the first turn
    t_float azimuth;       // clamped message values
    t_float elevation;
    t_float mirror;
} t_orbaplane_tilde;
}

// Its DSP state follows the record (pd/object.h).
ORBA_DSP_OF(t_orbaplane_tilde, orba::plane::Dsp<t_orbaplane_tilde>);

extern "C" {

extern t_class* orbaplane_tilde_class;

void orbaplane_tilde_setup(void);
void* orbaplane_tilde_new(t_floatarg arg);
void orbaplane_Program(t_orbaplane_tilde* x);
void orbaplane_tilde_dsp(t_orbaplane_tilde* x, t_signal** sp);
t_int* orbaplane_tilde_perform(t_int* w);
void orbaplane_tilde_azimuth(t_orbaplane_tilde* x, t_floatarg a);
void orbaplane_tilde_elevation(t_orbaplane_tilde* x, t_floatarg a);
void orbaplane_tilde_mirror(t_orbaplane_tilde* x, t_floatarg a);
void orbaplane_tilde_verbose(t_orbaplane_tilde* x, t_floatarg a);
}
