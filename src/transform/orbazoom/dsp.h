// orbazoom~'s signal processing, free of Pd: dominance. The field is turned
// so that the look direction lies on +X, W and the front component are
// mixed by the amount u, the two components across the look direction are
// scaled by sqrt(1 - u^2), and the field is turned back. u = 1 keeps only
// what lies along the look direction, u = -1 zooms away from it, u = 0 is
// transparent. The directions, amounts and coefficients are fields of the
// published record (`Fields`, t_orbazoom_tilde); the glide state is the Dsp's.
#pragma once

#include <cmath>
#include <cstddef>

#include "engine/denormal.h"
#include "engine/motion.h"
#include "engine/wide.h"
#include "transform/axisturn.h"

namespace orba::zoom {

// An output that would round to 0 or to a denormal float gives the
// offset instead. On silence, at zoom 0 or 1 with the look straight up or
// down (or at zoom 1 to a side), W and the component along the look cancel
// to a few bits of the offsets, which could settle there; below 2.4e-38
// nothing is audible, and the outputs on silence stay tiny, never 0.
inline double lift(double v) { return std::fabs(v) < 2 * 1.1754943508222875e-38 ? kAntiDenormal : v; }

// W's boost at full dominance: the published decimal 0.414, not sqrt(2) - 1.
constexpr double kWBoost = 0.414;

// What the amount u makes of a sample: the mix of the front into W, the
// scale across the look direction, W's gain and the front's share of W.
struct Dominance {
    double u, root, gainW, half;
};

// The nine working values as they glide, the zoom amount last.
struct Amount {
    template <class Fields>
    static constexpr Slots<9> of()
    {
        return axis::slots<Fields>(offsetof(Fields, zoom_smooth), offsetof(Fields, zoom_amt));
    }
};

struct Kernel : axis::Kernel<Amount> {
    // A fresh object: looking 0.25 rad below the horizon (radians as such;
    // no message gives it), transparent, its coefficients at their targets.
    template <class Fields>
    void reset(Fields& x)
    {
        x.azimuth_rad = 0;
        x.elevation_rad = 0.25;
        x.zoom_amt = 0;
        static const double start[8] = {1, 1, 0, 0, 1, 1, 0, 0};
        for (int k = 0; k < 8; k++) x.target[k] = x.smooth[k] = start[k];
        x.zoom_smooth = 0;
        for (double& v : x.out) v = 0;
        restart();
    }

    // A block: in W, X, Y, Z, out the same. The only offsets are on the
    // targets and the inputs: none inside the turns.
    template <class Fields>
    ORBA_INLINE void process(Fields& x, const float* const* in, float* const* out, int n)
    {
        static constexpr auto zoom = axis::transform<true>(
            Amount::of<Fields>(),
            [](double u) {
                // u glides inside -1..1: the root is never of a negative number.
                return Dominance{u, std::sqrt(1 - u * u), 1 + kWBoost * std::fabs(u), 0.5 * u};
            },
            [](Fields& x, const axis::Turns& g, const Dominance& d, double inW, double inX, double inY,
               double inZ, auto keep) ORBA_INLINE {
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
                    for (int k = 0; k < 8; k++) x.work[k] = kept[k];
                    x.out[0] = Wz, x.out[1] = r.x, x.out[2] = r.y, x.out[3] = r.z;
                    x.cur[0] = inW, x.cur[1] = inX, x.cur[2] = inY, x.cur[3] = inZ;
                }
                return axis::Outputs{lift(Wz), lift(r.x), lift(r.y), lift(r.z)};
            });
        axis::process(x, *this, arcs, x.azimuth_rad, x.elevation_rad, zoom, in, out, n);
    }
};

template <class Fields>
using Dsp = Bound<Kernel, Fields>;

}  // namespace orba::zoom
