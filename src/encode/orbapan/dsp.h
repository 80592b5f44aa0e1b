// orbapan~'s signal processing, free of Pd: two mono sources into one
// first-order B-format field. X points to the front, Y to the left, Z up; an
// azimuth counts from the front towards the left.
//
// Each source's parameters become four target gains (W, X, Y, Z) once per
// change; the working gains glide towards them sample by sample, so no
// message ever steps the output. The parameters and the gains are fields of
// the published record (`Fields`, t_orbapan_tilde); the glide state is the
// kernel's own.
#pragma once

#include <cmath>

#include "engine/constants.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/motion.h"
#include "engine/processor.h"
#include "engine/wide.h"

namespace orba::pan {

struct SourceGains {
    double w, x, y, z;
};

// Volume 0..1 to gain: 0 dB at 1, -20 dB at 0.5, -68 dB at 0.2, -116 dB at 0,
// steeper towards the bottom; never silent.
inline double gainLaw(double v)
{
    double e;
    if (v >= 0.5)
        e = (v - 1) * 2;
    else if (v >= 0.2)
        e = (v - 0.625) * 8;
    else
        e = (v - 0.483333333333) * 12;
    return std::pow(10.0, e);
}

// With the factor -0.3 every doubling of the distance beyond the centre
// radius costs dfac × 6.93 dB; at the centre radius itself the gain is 1.
inline double distancing(double dfac, double factor, double dis, double cen)
{
    return std::pow(10.0, dfac * factor * std::log(dis / cen) / value::distanceDivisor);
}

// One source's block targets. Beyond the centre radius the distance law
// lowers all four gains together; inside it the source spreads into W (up
// to twice its level at the very centre) while its direction fades out, so
// a source moved through the listener's place never jumps from one side to
// the other. Both agree at the edge of the zone.
inline SourceGains targets(double level, double az, double el, double zt, double fi, double dis,
                           double cen, double distanceGain)
{
    const double dx = std::cos(az) * std::cos(el);
    const double dy = std::sin(az) * std::cos(el);
    const double dz = std::sin(el);
    double omni, dir;
    if (dis >= cen) {
        omni = level * zt * distanceGain;
        dir = level * fi * distanceGain;
    } else {
        const double r = dis / cen;
        omni = level * zt * (2 - r);
        dir = level * fi * r;
    }
    return {omni + kAntiDenormal, dir * dx + kAntiDenormal, dir * dy + kAntiDenormal, dir * dz + kAntiDenormal};
}

// Each of the eight contributions is rounded to float on its own, then the
// two sources are added as floats.
inline float mix(double gainL, double L, double gainR, double R)
{
    return static_cast<float>(gainL * L + kAntiDenormal) + static_cast<float>(gainR * R + kAntiDenormal);
}

// The eight gains as they glide: left W, X, Y, Z, then right W, X, Y, Z.
template <class Fields>
constexpr Slots<8> kGains = {
    {offsetof(Fields, wl_gain), offsetof(Fields, xl_gain), offsetof(Fields, yl_gain), offsetof(Fields, zl_gain),
     offsetof(Fields, wr_gain), offsetof(Fields, xr_gain), offsetof(Fields, yr_gain), offsetof(Fields, zr_gain)},
    {offsetof(Fields, wl_target), offsetof(Fields, xl_target), offsetof(Fields, yl_target),
     offsetof(Fields, zl_target), offsetof(Fields, wr_target), offsetof(Fields, xr_target),
     offsetof(Fields, yr_target), offsetof(Fields, zr_target)}};

struct Kernel : Motion {
    // A fresh object's settings (the working gains at 0: it fades in). The
    // radian fields start at 0 (ahead, level), which is also where azl 1 and
    // ell 0.5 point.
    template <class Fields>
    void reset(Fields& x)
    {
        x.azl = x.azr = 1;
        x.ell = x.elr = 0.5f;
        x.ztl = x.ztr = 0.707f;
        x.fil = x.fir = 1;
        x.voll = x.volr = value::sixDBPoint;
        x.disl = x.disr = 0.1f;
        x.dfacl = x.dfacr = 0.75f;
        x.cenl = x.cenr = 0.1f;
        x.azlrad = x.ellrad = x.azrrad = x.elrrad = 0;
        x.wl_target = x.xl_target = x.yl_target = x.zl_target = 0;
        x.wr_target = x.xr_target = x.yr_target = x.zr_target = 0;
        x.wl_gain = x.xl_gain = x.yl_gain = x.zl_gain = 0;
        x.wr_gain = x.xr_gain = x.yr_gain = x.zr_gain = 0;
        restart();
    }

    template <class Fields, class Visit>
    static void forEachState(Fields& x, Visit& visit)
    {
        forEachSlot(x, kGains<Fields>, visit);
    }

    // The eight targets from the parameters: the sines, cosines, powers and
    // logarithms of a change.
    template <class Fields>
    static void aim(Fields& x)
    {
        const double factor = value::dBFactor;
        const double dl = x.disl >= x.cenl ? distancing(x.dfacl, factor, x.disl, x.cenl) : 1;
        const double dr = x.disr >= x.cenr ? distancing(x.dfacr, factor, x.disr, x.cenr) : 1;
        const SourceGains l = targets(gainLaw(x.voll), x.azlrad, x.ellrad, x.ztl, x.fil, x.disl, x.cenl, dl);
        const SourceGains r = targets(gainLaw(x.volr), x.azrrad, x.elrrad, x.ztr, x.fir, x.disr, x.cenr, dr);
        x.wl_target = l.w, x.xl_target = l.x, x.yl_target = l.y, x.zl_target = l.z;
        x.wr_target = r.w, x.xr_target = r.x, x.yr_target = r.y, x.zr_target = r.z;
    }

    // A block: in[0] the left source, in[1] the right, out W, X, Y, Z. Both
    // inputs of a chunk are read before any of its outputs is written: Pd
    // may hand an outlet the buffer of an inlet.
    template <class Fields>
    ORBA_INLINE void process(Fields& x, const float* const* in, float* const* out, int n)
    {
        if (takeStale()) aim(x);
        glideBlock<kChunk>(&x, kGains<Fields>, *this, n, [&](const auto& g, int start, auto len) ORBA_INLINE {
            double L[kChunk], R[kChunk];  // each input made a double once, for all four outlets
            for (int i = 0; i < len; i++) {
                L[i] = in[0][start + i];
                R[i] = in[1][start + i];
            }
            for (int c = 0; c < 4; c++) {
                float* o = out[c] + start;
                for (int i = 0; i < len; i++) o[i] = mix(g(c, i), L[i], g(4 + c, i), R[i]);
            }
        });
    }
};

template <class Fields>
using Dsp = Bound<Kernel, Fields>;

}  // namespace orba::pan
