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

#include "../frame/axisturn.h"
#include "../frame/classes.h"
#include "../frame/frame.h"

t_class* orbazoom_tilde_class;

namespace {

using orba::kEps;
namespace axis = orba::axis;

// The decimal as the zoom has always used it, not sqrt(2) - 1.
constexpr double kWBoost = 0.414;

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
t_int* orbazoom_tilde_perform(t_int* w)
{
    t_orbazoom_tilde* x = orba::instanceArg<t_orbazoom_tilde>(w);
    double last[8] = {0}, outs[4] = {0};
    t_sample cur[4] = {0};
    bool any = false;
    t_int* next = axis::perform<true>(
        w, x->target, x->smooth, x->azimuth_rad, x->elevation_rad, x->zoom_smooth, x->zoom_amt,
        [&](const axis::Glide& g, axis::Frame& f) {
            const double W = f.in[0] + kEps;
            const axis::Vec t = axis::onto<axis::Offsets::none>(g, f.in[1] + kEps, f.in[2] + kEps,
                                                                f.in[3] + kEps);
            const double u = g.amount;
            const double root = std::sqrt(1 - u * u);  // u glides inside -1..1: never negative
            const double gainW = 1 + kWBoost * std::fabs(u);
            const double half = 0.5 * u;
            const double Wz = gainW * W + half * t.x;
            const axis::Vec d{u * W + t.x, root * t.y, root * t.z};
            double front;
            const axis::Vec r = axis::back<axis::Offsets::none>(g, d, front);
            f.out[0] = static_cast<t_sample>(Wz);
            f.out[1] = static_cast<t_sample>(r.x);
            f.out[2] = static_cast<t_sample>(r.y);
            f.out[3] = static_cast<t_sample>(r.z);
            for (int c = 0; c < 4; c++) cur[c] = f.in[c];
            outs[0] = Wz, outs[1] = r.x, outs[2] = r.y, outs[3] = r.z;
            last[0] = W, last[1] = front, last[2] = d.y, last[3] = root, last[4] = root;
            last[5] = gainW, last[6] = half, last[7] = u;
            any = true;
        });
    // The working fields keep the last sample, as if written per sample.
    if (any) {
        for (int k = 0; k < 8; k++) x->work[k] = last[k];
        for (int c = 0; c < 4; c++) x->out[c] = outs[c], x->cur[c] = cur[c];
    }
    return next;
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
void* orbazoom_tilde_new(t_floatarg) { return axis::create(orbazoom_tilde_class, orbazoom_Program); }

void orbazoom_tilde_setup(void)
{
    orbazoom_tilde_class = orba::registerClass<t_orbazoom_tilde>(
        "orbazoom~", orbazoom_tilde_new, orbazoom_tilde_dsp,
        {{"azimuth", orba::method(orbazoom_tilde_azimuth)},
         {"elevation", orba::method(orbazoom_tilde_elevation)},
         {"zoom", orba::method(orbazoom_tilde_zoom)},
         {"verbose", orba::method(orbazoom_tilde_verbose)}});
}
}
