// orbamic~: a stereo pair of first-order virtual microphones taken from
// B-format (W, X, Y, Z), with one pattern, one elevation and a spread of
// `angle` radians to each side of a common azimuth.
#pragma once

#include <m_pd.h>

#include "decode/orbamic/dsp.h"
#include "pd/object.h"

extern "C" {

typedef struct _orbamic_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;
    double azimuth_rad;    // of the pair; 0 ahead, negative turns it to the right
    double elevation_rad;  // of both microphones
    double angle;          // radians to each side, 0..1, the message value as it is
    double pattern;        // 0 omnidirectional .. 1 figure of eight
    double wtarget;        // targets, rebuilt at every block start
    double dirgain;
    double lxtarget;
    double lytarget;
    double lztarget;
    double rxtarget;
    double rytarget;
    double rztarget;
    double wcoef;  // working weights, gliding towards the targets
    double lxcoef;
    double lycoef;
    double lzcoef;
    double rxcoef;
    double rycoef;
    double rzcoef;
    t_float azimuth;    // last clamped message values, read by nothing
    t_float elevation;
} t_orbamic_tilde;
}

// Its DSP state follows the record (pd/object.h).
ORBA_DSP_OF(t_orbamic_tilde, orba::stereo::Dsp<t_orbamic_tilde>);

extern "C" {

extern t_class* orbamic_tilde_class;

void orbamic_tilde_setup(void);
void* orbamic_tilde_new(t_floatarg arg);
void orbamicProgram(t_orbamic_tilde* x);
void orbamic_tilde_dsp(t_orbamic_tilde* x, t_signal** sp);
t_int* orbamic_tilde_perform(t_int* w);
void orbamic_tilde_azimuth(t_orbamic_tilde* x, t_floatarg a);
void orbamic_tilde_elevation(t_orbamic_tilde* x, t_floatarg a);
void orbamic_tilde_angle(t_orbamic_tilde* x, t_floatarg a);
void orbamic_tilde_pattern(t_orbamic_tilde* x, t_floatarg a);
void orbamic_tilde_verbose(t_orbamic_tilde* x, t_floatarg a);
}
