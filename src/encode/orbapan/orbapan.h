// orbapan~: two mono sources (left and right inlet) encoded into one
// first-order B-format field, W, X, Y, Z on the four outlets.
#pragma once

#include <m_pd.h>

#include "encode/orbapan/dsp.h"
#include "pd/object.h"

extern "C" {

typedef struct _orbapan_tilde {
    t_object x_obj;
    t_float x_f;
    t_float verbose;  // posts only while exactly 1; stored as it comes
    // Left source, all 0..1 except disl (0.01..1) and cenl (0.0001..1).
    t_float azl;
    t_float ell;
    t_float ztl;    // weight in W
    t_float fil;    // weight in X, Y, Z
    t_float voll;
    t_float disl;   // distance
    t_float dfacl;  // distance-law factor
    t_float cenl;   // centre-zone radius
    // Right source, the same eight in the same order.
    t_float azr;
    t_float elr;
    t_float ztr;
    t_float fir;
    t_float volr;
    t_float disr;
    t_float dfacr;
    t_float cenr;
    // Left source: direction in radians, then the block targets and the
    // working gains that glide towards them, into W, X, Y, Z.
    double azlrad;
    double ellrad;
    double wl_target;
    double xl_target;
    double yl_target;
    double zl_target;
    double wl_gain;
    double xl_gain;
    double yl_gain;
    double zl_gain;
    // Right source, the same.
    double azrrad;
    double elrrad;
    double wr_target;
    double xr_target;
    double yr_target;
    double zr_target;
    double wr_gain;
    double xr_gain;
    double yr_gain;
    double zr_gain;
} t_orbapan_tilde;
}

// Its DSP state follows the record (pd/object.h).
ORBA_DSP_OF(t_orbapan_tilde, orba::pan::Dsp<t_orbapan_tilde>);

extern "C" {

extern t_class* orbapan_tilde_class;

void orbapan_tilde_setup(void);
void* orbapan_tilde_new(t_floatarg arg);
t_orbapan_tilde* orbapanProgram(t_orbapan_tilde* x);
void orbapan_tilde_dsp(t_orbapan_tilde* x, t_signal** sp);
t_int* orbapan_tilde_perform4(t_int* w);

double gainLaw(t_orbapan_tilde* x, double volume);
double distancingLeft(t_orbapan_tilde* x, double factor);
double distancingRight(t_orbapan_tilde* x, double factor);

void orbapan_tilde_azl(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_azr(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_ell(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_elr(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_ztl(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_ztr(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_fil(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_fir(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_disl(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_disr(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_cenl(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_cenr(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_dfacl(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_dfacr(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_voll(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_volr(t_orbapan_tilde* x, t_floatarg a);
void orbapan_tilde_APverbose(t_orbapan_tilde* x, t_floatarg a);
}
