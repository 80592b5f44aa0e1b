// ------------------------ orbamic~ -----------------------------
// A stereo pair of virtual microphones (dsp.h): "azimuth" turns the pair,
// "elevation" tilts both, "angle" spreads them, "pattern" shapes them.
#include "orbamic.h"

#include "engine/units.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbamic_tilde_class;

extern "C" {

void orbamicProgram(t_orbamic_tilde* x) { orba::dspOf(x).reset(); }

ORBA_WIDE t_int* orbamic_tilde_perform(t_int* w) { return orba::perform<t_orbamic_tilde, 4, 2>(w); }

void orbamic_tilde_dsp(t_orbamic_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbamic_tilde, 4, 2>(orbamic_tilde_perform, x, sp);
}

// 0 and 1 are straight ahead; 0.25 turns the pair to the right.
void orbamic_tilde_azimuth(t_orbamic_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->azimuth, x->azimuth_rad, a, orba::kUnit, "Changed azimuth to %f\n", orba::azimuthRad);
}

// 0 straight down, 0.5 level, 1 straight up.
void orbamic_tilde_elevation(t_orbamic_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->elevation, x->elevation_rad, a, orba::kUnit, "Changed elevation to %f\n", orba::elevationRad);
}

// Radians as they come: at most 1 rad (57 degrees) to each side.
void orbamic_tilde_angle(t_orbamic_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->angle, a, orba::kUnit, "Changed angle to %f\n");
}

void orbamic_tilde_pattern(t_orbamic_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->pattern, a, orba::kUnit, "Changed pattern to %f\n");
}

void orbamic_tilde_verbose(t_orbamic_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

void* orbamic_tilde_new(t_floatarg)
{
    return orba::create<t_orbamic_tilde>(orbamic_tilde_class, orbamicProgram, 3, 2);
}

void orbamic_tilde_setup(void)
{
    orbamic_tilde_class = orba::registerClass<t_orbamic_tilde>(
        "orbamic~", orbamic_tilde_new, orbamic_tilde_dsp,
        {{"azimuth", orba::method(orbamic_tilde_azimuth)},
         {"elevation", orba::method(orbamic_tilde_elevation)},
         {"angle", orba::method(orbamic_tilde_angle)},
         {"pattern", orba::method(orbamic_tilde_pattern)},
         {"verbose", orba::method(orbamic_tilde_verbose)},
         {"glide", orba::method(orba::setGlide<t_orbamic_tilde>)}});
}
}
