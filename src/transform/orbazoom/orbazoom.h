// orbazoom~: dominance. Zooms a B-format field (W, X, Y, Z) towards a look
// direction: denser in front of the listener's gaze, sparser behind it.
#pragma once

#include <m_pd.h>

#include "pd/object.h"
#include "transform/orbazoom/dsp.h"

extern "C" {

typedef struct _orbazoom_tilde {
    t_object x_obj;
    t_float x_f;
    double azimuth_rad;    // look azimuth, -2 pi x "azimuth"
    double elevation_rad;  // look elevation, ("elevation" - 0.5) x pi
    double zoom_amt;       // dominance u, 1 down to -1
    double target[8];      // cos A, cos E, sin A, sin E, cos A, cos E, sin -A, sin -E, each + 1e-20
    double smooth[8];      // their working values: the turn onto X, then the turn back
    double zoom_smooth;    // working u
    double out[4];         // the last output sample W, X, Y, Z before rounding
    t_float cur[4];        // the last input sample W, X, Y, Z
    t_float azimuth;       // clamped message values
    t_float elevation;
    t_float zoom;
    double work[8];        // W + e, front, scaled Y, sqrt(1 - u^2) twice, 1 + 0.414|u|, 0.5 u, u
    t_float verbose;       // the last of its published fields, unlike the other classes
} t_orbazoom_tilde;
}

// Its DSP state follows the record (pd/object.h).
ORBA_DSP_OF(t_orbazoom_tilde, orba::zoom::Dsp<t_orbazoom_tilde>);

extern "C" {

extern t_class* orbazoom_tilde_class;

void orbazoom_tilde_setup(void);
void* orbazoom_tilde_new(t_floatarg arg);
void orbazoom_Program(t_orbazoom_tilde* x);
void orbazoom_tilde_dsp(t_orbazoom_tilde* x, t_signal** sp);
t_int* orbazoom_tilde_perform(t_int* w);
void orbazoom_tilde_azimuth(t_orbazoom_tilde* x, t_floatarg a);
void orbazoom_tilde_elevation(t_orbazoom_tilde* x, t_floatarg a);
void orbazoom_tilde_zoom(t_orbazoom_tilde* x, t_floatarg a);
void orbazoom_tilde_verbose(t_orbazoom_tilde* x, t_floatarg a);
}
