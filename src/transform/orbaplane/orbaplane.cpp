// ------------------------ orbaplane~ -----------------------------
// The mirror along an axis (dsp.h); "mirror" 0 is m = 1, 0.5 removes the
// component along the axis, 1 reflects it.
//
// The axis azimuth is +2 pi x "azimuth" and the turn takes it to the front,
// so the axis itself lies at -360 x "azimuth" degrees: 0.125 is
// front-right, 0.25 the Y axis. "elevation" 0 or 1 makes it vertical. A
// fresh object removes the component along an axis to the front, 0.5 rad
// below the horizon, and its X, Y, Z fade in from near silence (its working
// coefficients start at 1e-20) while W passes from the first sample.
#include "orbaplane.h"

#include "engine/units.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbaplane_tilde_class;

extern "C" {

void orbaplane_Program(t_orbaplane_tilde* x) { orba::dspOf(x).reset(); }

ORBA_WIDE t_int* orbaplane_tilde_perform(t_int* w) { return orba::perform<t_orbaplane_tilde, 4, 4>(w); }

void orbaplane_tilde_dsp(t_orbaplane_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbaplane_tilde, 4, 4>(orbaplane_tilde_perform, x, sp);
}

void orbaplane_tilde_azimuth(t_orbaplane_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->azimuth, x->azimuth_rad, a, orba::kUnit, "Changed azimuth to %f\n", orba::azimuthRadPositive);
}

void orbaplane_tilde_elevation(t_orbaplane_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->elevation, x->elevation_rad, a, orba::kUnit, "Changed elevation to %f\n", orba::elevationRad);
}

void orbaplane_tilde_mirror(t_orbaplane_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->mirror, x->mirror_amt, a, orba::kUnit, "Changed Mirror to %f\n", orba::amount);
}
void orbaplane_tilde_verbose(t_orbaplane_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

// The creation argument is accepted and ignored.
void* orbaplane_tilde_new(t_floatarg)
{
    return orba::create<t_orbaplane_tilde>(orbaplane_tilde_class, orbaplane_Program, 3, 4);
}

void orbaplane_tilde_setup(void)
{
    orbaplane_tilde_class = orba::registerClass<t_orbaplane_tilde>(
        "orbaplane~", orbaplane_tilde_new, orbaplane_tilde_dsp,
        {{"azimuth", orba::method(orbaplane_tilde_azimuth)},
         {"elevation", orba::method(orbaplane_tilde_elevation)},
         {"mirror", orba::method(orbaplane_tilde_mirror)},
         {"verbose", orba::method(orbaplane_tilde_verbose)},
         {"glide", orba::method(orba::setGlide<t_orbaplane_tilde>)}});
}
}
