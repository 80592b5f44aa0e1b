// ------------------------ orbazoom~ -----------------------------
// Dominance towards a look direction (dsp.h); "zoom" 0 is u = 1, 0.5
// transparent, 1 is u = -1. "azimuth" 0.25 looks to the left (+Y), 0.5 behind; "elevation" 0 looks
// straight up, 0.5 level, 1 straight down. A fresh object looks 0.25 rad
// below the horizon and is transparent.
#include "orbazoom.h"

#include "engine/units.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbazoom_tilde_class;

extern "C" {

void orbazoom_Program(t_orbazoom_tilde* x) { orba::dspOf(x).reset(); }

ORBA_WIDE t_int* orbazoom_tilde_perform(t_int* w) { return orba::perform<t_orbazoom_tilde, 4, 4>(w); }

void orbazoom_tilde_dsp(t_orbazoom_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbazoom_tilde, 4, 4>(orbazoom_tilde_perform, x, sp);
}

void orbazoom_tilde_azimuth(t_orbazoom_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->azimuth, x->azimuth_rad, a, orba::kUnit, "Changed azimuth to %f\n", orba::azimuthRad);
}

void orbazoom_tilde_elevation(t_orbazoom_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->elevation, x->elevation_rad, a, orba::kUnit, "Changed elevation to %f\n", orba::elevationRad);
}

void orbazoom_tilde_zoom(t_orbazoom_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->zoom, x->zoom_amt, a, orba::kUnit, "Changed Zoom to %f\n", orba::amount);
}
void orbazoom_tilde_verbose(t_orbazoom_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

// The creation argument is accepted and ignored.
void* orbazoom_tilde_new(t_floatarg) { return orba::create<t_orbazoom_tilde>(orbazoom_tilde_class, orbazoom_Program, 3, 4); }

void orbazoom_tilde_setup(void)
{
    orbazoom_tilde_class = orba::registerClass<t_orbazoom_tilde>(
        "orbazoom~", orbazoom_tilde_new, orbazoom_tilde_dsp,
        {{"azimuth", orba::method(orbazoom_tilde_azimuth)},
         {"elevation", orba::method(orbazoom_tilde_elevation)},
         {"zoom", orba::method(orbazoom_tilde_zoom)},
         {"verbose", orba::method(orbazoom_tilde_verbose)},
         {"glide", orba::method(orba::setGlide<t_orbazoom_tilde>)}});
}
}
