// ------------------------ orbazoom~ -----------------------------
// Dominance: the field is turned so that the look direction lies on +X, W
// and the front component are mixed by the amount u, the two components
// across the look direction are scaled by sqrt(1 - u^2), and the field is
// turned back. u = 1 keeps only what lies along the look direction, u = -1
// zooms away from it, u = 0 is transparent.
//
// "azimuth" 0.25 looks to the left (+Y), 0.5 behind; "elevation" 0 looks
// straight up, 0.5 level, 1 straight down. A fresh object looks 0.25 rad
// below the horizon and is transparent.
#include "orbazoom.h"

#include <cmath>

#include "transform/axisturn.h"
#include "pd/classes.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbazoom_tilde_class;

namespace {

namespace axis = orba::axis;

// An output that would round to 0 or to a denormal float gives the
// offset instead. On silence, at zoom 0 or 1 with the look straight up or
// down (or at zoom 1 to a side), W and the component along the look cancel
// to a few bits of the offsets, which could settle there; below 2.4e-38
// nothing is audible, and the outputs on silence stay tiny, never 0.
inline double lift(double v) { return std::fabs(v) < 2 * 1.1754943508222875e-38 ? orba::kAntiDenormal : v; }

// The decimal as the zoom has always used it, not sqrt(2) - 1.
constexpr double kWBoost = 0.414;

// What the amount u makes of a sample: the mix of the front into W, the
// scale across the look direction, W's gain and the front's share of W.
struct Dominance {
    double u, root, gainW, half;
};

}  // namespace

extern "C" {

void orbazoom_Program(t_orbazoom_tilde* x)
{
    x->azimuth_rad = 0;
    x->elevation_rad = 0.25;  // radians as such, below the horizon; no message gives it
    x->zoom_amt = 0;
    static const double start[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    for (int k = 0; k < 8; k++) x->target[k] = x->smooth[k] = start[k];
    x->zoom_smooth = 0;
    for (double& v : x->out) v = 0;
}

// The only offsets are on the targets and the inputs: none inside the turns.
ORBA_WIDE t_int* orbazoom_tilde_perform(t_int* w)
{
    t_orbazoom_tilde* x = orba::instanceArg<t_orbazoom_tilde>(w);
    static constexpr auto zoom = axis::transform<true>(
        axis::slots<t_orbazoom_tilde>(offsetof(t_orbazoom_tilde, zoom_smooth),
                                      offsetof(t_orbazoom_tilde, zoom_amt)),
        [](double u) {
            // u glides inside -1..1: the root is never of a negative number.
            return Dominance{u, std::sqrt(1 - u * u), 1 + kWBoost * std::fabs(u), 0.5 * u};
        },
        [](t_orbazoom_tilde* x, const axis::Turns& g, const Dominance& d, double inW, double inX,
           double inY, double inZ, auto keep) ORBA_INLINE {
            using orba::kAntiDenormal;
            const auto [u, root, gainW, half] = d;
            const double W = inW + kAntiDenormal;
            const axis::Vec t = axis::onto<axis::Offsets::none>(g, inX + kAntiDenormal, inY + kAntiDenormal,
                                                                inZ + kAntiDenormal);
            const double Wz = gainW * W + half * t.x;
            const axis::Vec z{u * W + t.x, root * t.y, root * t.z};
            double front;
            const axis::Vec r = axis::back<axis::Offsets::none>(g, z, front);
            if constexpr (keep) {
                const double kept[8] = {W, front, z.y, root, root, gainW, half, u};
                for (int k = 0; k < 8; k++) x->work[k] = kept[k];
                x->out[0] = Wz, x->out[1] = r.x, x->out[2] = r.y, x->out[3] = r.z;
                x->cur[0] = inW, x->cur[1] = inX, x->cur[2] = inY, x->cur[3] = inZ;
            }
            return axis::Outputs{lift(Wz), lift(r.x), lift(r.y), lift(r.z)};
        });
    return axis::perform(w, x, x->azimuth_rad, x->elevation_rad, zoom);
}

void orbazoom_tilde_dsp(t_orbazoom_tilde* x, t_signal** sp)
{
    orba::schedule<8>(orbazoom_tilde_perform, x, sp);
}

void orbazoom_tilde_azimuth(t_orbazoom_tilde* x, t_floatarg a) { axis::setAzimuth(x, a, orba::azimuthRad); }
void orbazoom_tilde_elevation(t_orbazoom_tilde* x, t_floatarg a) { axis::setElevation(x, a); }
void orbazoom_tilde_zoom(t_orbazoom_tilde* x, t_floatarg a)
{
    axis::setAmount(x, x->zoom, x->zoom_amt, a, "Changed Zoom to %f\n");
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
