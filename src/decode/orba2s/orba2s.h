// orba2s~: B-format (W, X, Y, Z) to seven surround feeds, left, right,
// centre, LFE, surround left, surround right, surround centre, through six
// first-order virtual microphones and their mean.
#pragma once

#include <m_pd.h>

#include "decode/orba2s/dsp.h"
#include "pd/object.h"

extern "C" {

// Two virtual microphones sharing one W weight.
typedef struct _micpair {
    double lcosaz, lcosel, lsinaz, lsinel;  // left microphone's direction, per block
    double rcosaz, rcosel, rsinaz, rsinel;  // right microphone's
    double wtarget;
    double dirgain;
    double lxtarget, lytarget, lztarget;
    double rxtarget, rytarget, rztarget;
    double wcoef;  // working weights, gliding towards the targets
    double lxcoef, lycoef, lzcoef;
    double rxcoef, rycoef, rzcoef;
} t_micpair;

typedef struct _orba2s_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;
    double frontangle;    // half-angle of L/R, radians
    double rearangle;     // half-angle of SL/SR, radians, measured from straight behind
    double frontpattern;  // L, R, C
    double rearpattern;   // SL, SR, SC
    double leftgain;      // linear outlet gains, not smoothed
    double rightgain;
    double centergain;
    double lfegain;
    double sleftgain;
    double srightgain;
    double scentergain;
    t_micpair front;       // L, R
    t_micpair rear;        // SL, SR
    t_micpair center;      // C (its right microphone feeds nothing)
    t_micpair rearcenter;  // SC (likewise)
    t_float afront;  // last clamped message values, read by nothing
    t_float arear;
    t_float patfront;
    t_float patrear;
    t_float gainl;
    t_float gainr;
    t_float gainc;
    t_float gainlfe;
    t_float gainsl;
    t_float gainsr;
    t_float gainsc;
} t_orba2s_tilde;
}

// Its DSP state follows the record (pd/object.h).
ORBA_DSP_OF(t_orba2s_tilde, orba::surround::Dsp<t_orba2s_tilde>);

extern "C" {

extern t_class* orba2s_tilde_class;

void orba2s_tilde_setup(void);
void* orba2s_tilde_new(t_floatarg arg);
void orba2sProgram(t_orba2s_tilde* x);
void orba2s_tilde_dsp(t_orba2s_tilde* x, t_signal** sp);
t_int* orba2s_tilde_perform(t_int* w);
void orba2s_tilde_angleFront(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_angleRear(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_patternFront(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_patternRear(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_gainLeft(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_gainRight(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_gainCenter(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_gainLFE(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_gainSLeft(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_gainSRight(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_gainSCenter(t_orba2s_tilde* x, t_floatarg a);
void orba2s_tilde_verbose(t_orba2s_tilde* x, t_floatarg a);
}
