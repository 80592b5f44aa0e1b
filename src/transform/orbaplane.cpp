// ------------------------ orbaplane~ -----------------------------
// Mirror: the field is turned so that the axis lies on +X, X is multiplied
// by m, and the field is turned back; W is never scaled. m = 1 leaves the
// field alone, m = 0 removes its component along the axis, m = -1 reflects
// it in the plane at right angles to the axis.
//
// The axis azimuth is +2 pi x "azimuth" and the turn takes it to the front,
// so the axis itself lies at -360 x "azimuth" degrees: 0.125 is
// front-right, 0.25 the Y axis. "elevation" 0 or 1 makes it vertical. A
// fresh object removes the component along an axis to the front, 0.5 rad
// below the horizon, and its X, Y, Z fade in from near silence (its working
// coefficients start at 1e-20) while W passes from the first sample.
#include "orbaplane.h"

#include "../frame/axisturn.h"
#include "../frame/classes.h"
#include "../frame/frame.h"

t_class* orbaplane_tilde_class;

namespace {

using orba::kEps;
namespace axis = orba::axis;

// Rounded to float, offset, rounded again: whatever the sum was, the sample
// is never 0 nor a denormal (1e-20 lies between two floats far from 0).
inline t_sample padded(double v)
{
    return static_cast<t_sample>(static_cast<double>(static_cast<t_sample>(v)) + kEps);
}

}  // namespace

extern "C" {

void orbaplane_Program(t_orbaplane_tilde* x)
{
    x->azimuth_rad = 0;
    x->elevation_rad = 0.5;  // radians as such, below the horizon; no message gives it
    x->mirror_amt = 0;
    static const double start[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    for (int k = 0; k < 8; k++) {
        x->target[k] = start[k];
        x->smooth[k] = kEps;  // X, Y and Z fade in
    }
    x->mirror_smooth = 0;
    for (int k = 0; k < 4; k++) x->work[k] = 0;
}

// An offset after every multiply-add of the turns, on the inputs and on the
// outputs; none on the targets.
t_int* orbaplane_tilde_perform(t_int* w)
{
    t_orbaplane_tilde* x = orba::instanceArg<t_orbaplane_tilde>(w);
    double last[6] = {0};
    bool any = false;
    t_int* next = axis::perform<false>(
        w, x->target, x->smooth, x->azimuth_rad, x->elevation_rad, x->mirror_smooth,
        x->mirror_amt, [&](const axis::Glide& g, axis::Frame& f) {
            const double W = f.in[0] + kEps;
            const axis::Vec t = axis::onto<axis::Offsets::everyStep>(
                g, f.in[1] + kEps, f.in[2] + kEps, f.in[3] + kEps);
            const axis::Vec m{g.amount * t.x + kEps, t.y, t.z};
            double xz;
            const axis::Vec r = axis::back<axis::Offsets::everyStep>(g, m, xz);
            f.out[0] = padded(W);
            f.out[1] = padded(r.x);
            f.out[2] = padded(r.y);
            f.out[3] = padded(r.z);
            last[0] = W, last[1] = r.x, last[2] = r.y, last[3] = r.z, last[4] = xz, last[5] = t.y;
            any = true;
        });
    // The working fields keep the last sample, as if written per sample.
    if (any)
        for (int k = 0; k < 6; k++) x->work[k] = last[k];
    return next;
}

void orbaplane_tilde_dsp(t_orbaplane_tilde* x, t_signal** sp)
{
    orba::schedule<8>(orbaplane_tilde_perform, x, sp);
}

void orbaplane_tilde_azimuth(t_orbaplane_tilde* x, t_floatarg a) { axis::setAzimuth(x, a, orba::azimuthRadPositive); }
void orbaplane_tilde_elevation(t_orbaplane_tilde* x, t_floatarg a) { axis::setElevation(x, a); }
void orbaplane_tilde_mirror(t_orbaplane_tilde* x, t_floatarg a)
{
    axis::setAmount(x, x->mirror, x->mirror_amt, a, "Changed Mirror to %f\n");
}
void orbaplane_tilde_verbose(t_orbaplane_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

// The creation argument is accepted and ignored.
void* orbaplane_tilde_new(t_floatarg)
{
    return axis::create(orbaplane_tilde_class, orbaplane_Program);
}

void orbaplane_tilde_setup(void)
{
    orbaplane_tilde_class = orba::registerClass<t_orbaplane_tilde>(
        "orbaplane~", orbaplane_tilde_new, orbaplane_tilde_dsp,
        {{"azimuth", orba::method(orbaplane_tilde_azimuth)},
         {"elevation", orba::method(orbaplane_tilde_elevation)},
         {"mirror", orba::method(orbaplane_tilde_mirror)},
         {"verbose", orba::method(orbaplane_tilde_verbose)}});
}
}
