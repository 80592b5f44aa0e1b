// ------------------------ orbapan~ -----------------------------
// Encodes two mono sources into first-order B-format. X points to the front,
// Y to the left, Z up; an azimuth counts from the front towards the left, and
// the messages negate it, so "azl" 0.25 puts the left source to the right.
// Each source has its own eight parameters; per block they become four target
// gains (W, X, Y, Z) that the working gains glide towards sample by sample,
// so no message ever steps the output. The working gains start at 0: a new
// object fades in over a few thousand samples.
#include "orbapan.h"

#include "engine/wide.h"
#include "pd/frame.h"
#include "pd/perform.h"

t_class* orbapan_tilde_class;

namespace {

constexpr orba::Bounds kDistance{0.01f, 1.0f};
constexpr orba::Bounds kCentre{0.0001f, 1.0f};

}  // namespace

extern "C" {

// The panner's laws under their exported names, on the record's own fields.
double gainLaw(t_orbapan_tilde*, double v) { return orba::pan::gainLaw(v); }

double distancingLeft(t_orbapan_tilde* x, double factor)
{
    return orba::pan::distancing(x->dfacl, factor, x->disl, x->cenl);
}

double distancingRight(t_orbapan_tilde* x, double factor)
{
    return orba::pan::distancing(x->dfacr, factor, x->disr, x->cenr);
}

ORBA_WIDE t_int* orbapan_tilde_perform4(t_int* w) { return orba::perform<t_orbapan_tilde, 2, 4>(w); }

void orbapan_tilde_dsp(t_orbapan_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbapan_tilde, 2, 4>(orbapan_tilde_perform4, x, sp);
}

// A fresh object's settings, straight into the fields (not through the messages).
t_orbapan_tilde* orbapanProgram(t_orbapan_tilde* x)
{
    orba::dspOf(x).reset();
    return x;
}

void* orbapan_tilde_new(t_floatarg)
{
    return orba::create<t_orbapan_tilde>(orbapan_tilde_class, orbapanProgram, 1, 4);
}

// The message handlers. Left and right only ever touch their own fields.
void orbapan_tilde_azl(t_orbapan_tilde* x, t_floatarg a) { orba::setConverted(x, x->azl, x->azlrad, a, orba::kUnit, "Changed azl to %f\n", orba::azimuthRad); }
void orbapan_tilde_azr(t_orbapan_tilde* x, t_floatarg a) { orba::setConverted(x, x->azr, x->azrrad, a, orba::kUnit, "Changed azr to %f\n", orba::azimuthRad); }
void orbapan_tilde_ell(t_orbapan_tilde* x, t_floatarg a) { orba::setConverted(x, x->ell, x->ellrad, a, orba::kUnit, "Changed ell to %f\n", orba::elevationRad); }
void orbapan_tilde_elr(t_orbapan_tilde* x, t_floatarg a) { orba::setConverted(x, x->elr, x->elrrad, a, orba::kUnit, "Changed elr to %f\n", orba::elevationRad); }
void orbapan_tilde_ztl(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->ztl, a, orba::kUnit, "Changed ztl to %f\n"); }
void orbapan_tilde_ztr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->ztr, a, orba::kUnit, "Changed ztr to %f\n"); }
void orbapan_tilde_fil(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->fil, a, orba::kUnit, "Changed fil to %f\n"); }
void orbapan_tilde_fir(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->fir, a, orba::kUnit, "Changed fir to %f\n"); }
void orbapan_tilde_disl(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->disl, a, kDistance, "Changed disl to %f\n"); }
void orbapan_tilde_disr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->disr, a, kDistance, "Changed disr to %f\n"); }
void orbapan_tilde_cenl(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->cenl, a, kCentre, "Changed cenl to %f\n"); }
void orbapan_tilde_cenr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->cenr, a, kCentre, "Changed cenr to %f\n"); }
void orbapan_tilde_dfacl(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->dfacl, a, orba::kUnit, "Changed dfacl to %f\n"); }
void orbapan_tilde_dfacr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->dfacr, a, orba::kUnit, "Changed dfacr to %f\n"); }
void orbapan_tilde_voll(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->voll, a, orba::kUnit, "Changed voll to %f\n"); }
void orbapan_tilde_volr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->volr, a, orba::kUnit, "Changed volr to %f\n"); }

// Unclamped, as it comes: 2 is stored as 2 and, not being 1, keeps the object
// silent; so does a NaN, which is said in one line.
void orbapan_tilde_APverbose(t_orbapan_tilde* x, t_floatarg a)
{
    if (std::isnan(a)) orba::notANumber(x, "verbose");
    x->verbose = a;
}

void orbapan_tilde_setup(void)
{
    orbapan_tilde_class = orba::registerClass<t_orbapan_tilde>(
        "orbapan~", orbapan_tilde_new, orbapan_tilde_dsp,
        {{"azl", orba::method(orbapan_tilde_azl)},     {"azr", orba::method(orbapan_tilde_azr)},
         {"ell", orba::method(orbapan_tilde_ell)},     {"elr", orba::method(orbapan_tilde_elr)},
         {"ztl", orba::method(orbapan_tilde_ztl)},     {"ztr", orba::method(orbapan_tilde_ztr)},
         {"fil", orba::method(orbapan_tilde_fil)},     {"fir", orba::method(orbapan_tilde_fir)},
         {"disl", orba::method(orbapan_tilde_disl)},   {"disr", orba::method(orbapan_tilde_disr)},
         {"cenl", orba::method(orbapan_tilde_cenl)},   {"cenr", orba::method(orbapan_tilde_cenr)},
         {"dfacl", orba::method(orbapan_tilde_dfacl)}, {"dfacr", orba::method(orbapan_tilde_dfacr)},
         {"voll", orba::method(orbapan_tilde_voll)},   {"volr", orba::method(orbapan_tilde_volr)},
         {"verbose", orba::method(orbapan_tilde_APverbose)},
         {"glide", orba::method(orba::setGlide<t_orbapan_tilde>)}});
}
}
