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

#include <cstddef>

#include "transform/axisturn.h"
#include "pd/classes.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbaplane_tilde_class;

namespace {

namespace axis = orba::axis;

// Rounded to float and back, exactly, as a double.
inline double throughFloat(double v) { return static_cast<float>(v); }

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
        x->smooth[k] = orba::kAntiDenormal;  // X, Y and Z fade in
    }
    x->mirror_smooth = 0;
    for (int k = 0; k < 4; k++) x->work[k] = 0;
}

// An offset after every multiply-add of the turns, on the inputs and on the
// outputs; none on the targets.
ORBA_WIDE t_int* orbaplane_tilde_perform(t_int* w)
{
    t_orbaplane_tilde* x = orba::instanceArg<t_orbaplane_tilde>(w);
    static constexpr auto mirror = axis::transform<false>(
        axis::slots<t_orbaplane_tilde>(offsetof(t_orbaplane_tilde, mirror_smooth),
                                       offsetof(t_orbaplane_tilde, mirror_amt)),
        [](double m) { return m; },
        [](t_orbaplane_tilde* x, const axis::Turns& g, double amount, double inW, double inX, double inY,
           double inZ, auto keep) ORBA_INLINE {
            const double e = orba::kAntiDenormal;
            const double W = inW + e;
            const axis::Vec t = axis::onto<axis::Offsets::everyStep>(g, inX + e, inY + e, inZ + e);
            const axis::Vec m{amount * t.x + e, t.y, t.z};
            double xz;
            const axis::Vec r = axis::back<axis::Offsets::everyStep>(g, m, xz);
            if constexpr (keep) {
                const double kept[6] = {W, r.x, r.y, r.z, xz, t.y};
                for (int k = 0; k < 6; k++) x->work[k] = kept[k];
            }
            // Rounded, offset, rounded again by the caller: whatever the sum
            // was, the sample is never 0 nor a denormal (1e-20 lies between
            // two floats far from 0).
            return axis::Outputs{throughFloat(W) + e, throughFloat(r.x) + e, throughFloat(r.y) + e,
                                 throughFloat(r.z) + e};
        });
    return axis::perform(w, x, x->azimuth_rad, x->elevation_rad, mirror);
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
