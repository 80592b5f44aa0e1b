// orbaplane~'s signal processing, free of Pd: the mirror. The field is
// turned so that the axis lies on +X, X is multiplied by m, and the field is
// turned back; W is never scaled. m = 1 leaves the field alone, m = 0
// removes its component along the axis, m = -1 reflects it in the plane at
// right angles to the axis. The directions, amounts and coefficients are
// fields of the published record (`Fields`, t_orbaplane_tilde); the glide
// state is the Dsp's.
#pragma once

#include <cstddef>

#include "engine/denormal.h"
#include "engine/motion.h"
#include "engine/wide.h"
#include "transform/axisturn.h"

namespace orba::plane {

// Rounded to float and back, exactly, as a double.
inline double throughFloat(double v) { return static_cast<float>(v); }

// The nine working values as they glide, the mirror amount last.
struct Amount {
    template <class Fields>
    static constexpr Slots<9> of()
    {
        return axis::slots<Fields>(offsetof(Fields, mirror_smooth), offsetof(Fields, mirror_amt));
    }
};

struct Kernel : axis::Kernel<Amount> {
    // A fresh object removes the component along an axis to the front, 0.5
    // rad below the horizon (radians as such; no message gives it); its
    // working coefficients start at 1e-20, so X, Y and Z fade in. Their
    // pairs lie inside the unit circle until the fade is over, and glide
    // along their arcs all the same: a new axis during the fade, or before a
    // glide that began in it has ended, keeps a transparent mirror
    // transparent.
    template <class Fields>
    void reset(Fields& x)
    {
        x.azimuth_rad = 0;
        x.elevation_rad = 0.5;
        x.mirror_amt = 0;
        static const double start[8] = {1, 1, 0, 0, 1, 1, 0, 0};
        for (int k = 0; k < 8; k++) {
            x.target[k] = start[k];
            x.smooth[k] = kAntiDenormal;
        }
        x.mirror_smooth = 0;
        for (int k = 0; k < 4; k++) x.work[k] = 0;
        restart();
    }

    // A block: in W, X, Y, Z, out the same. An offset after every
    // multiply-add of the turns, on the inputs and on the outputs; none on
    // the targets.
    template <class Fields>
    ORBA_INLINE void process(Fields& x, const float* const* in, float* const* out, int n)
    {
        static constexpr auto mirror = axis::transform<false>(
            Amount::of<Fields>(),
            [](double m) { return m; },
            [](Fields& x, const axis::Turns& g, double amount, double inW, double inX, double inY, double inZ,
               auto keep) ORBA_INLINE {
                const double e = kAntiDenormal;
                const double W = inW + e;
                const axis::Vec t = axis::onto<axis::Offsets::everyStep>(g, inX + e, inY + e, inZ + e);
                const axis::Vec m{amount * t.x + e, t.y, t.z};
                double xz;
                const axis::Vec r = axis::back<axis::Offsets::everyStep>(g, m, xz);
                if constexpr (keep) {
                    const double kept[6] = {W, r.x, r.y, r.z, xz, t.y};
                    for (int k = 0; k < 6; k++) x.work[k] = kept[k];
                }
                // Rounded, offset, rounded again by the caller: whatever the sum
                // was, the sample is never 0 nor a denormal (1e-20 lies between
                // two floats far from 0).
                return axis::Outputs{throughFloat(W) + e, throughFloat(r.x) + e, throughFloat(r.y) + e,
                                     throughFloat(r.z) + e};
            },
            true);
        axis::process(x, *this, arcs, x.azimuth_rad, x.elevation_rad, mirror, in, out, n);
    }
};

template <class Fields>
using Dsp = Bound<Kernel, Fields>;

}  // namespace orba::plane
