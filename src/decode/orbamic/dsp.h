// orbamic~'s signal processing, free of Pd: a stereo pair of first-order
// virtual microphones (virtualmic.h). X points to the front, Y to the left,
// Z up; the left microphone sits `angle` radians to the left of the pair's
// azimuth, the right one as far to the right. Every weight glides, so
// turning or narrowing the pair never clicks. The directions and weights
// are fields of the published record (`Fields`, t_orbamic_tilde); the glide
// state is the kernel's.
#pragma once

#include <cmath>

#include "decode/virtualmic.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/motion.h"
#include "engine/processor.h"
#include "engine/wide.h"

namespace orba::stereo {

// An outlet sample: the sum as a float, lifted off zero by the offset and
// rounded again, so that silence leaves 1e-20 rather than a denormal tail.
inline float outlet(double v)
{
    return static_cast<float>(static_cast<double>(static_cast<float>(v)) + kAntiDenormal);
}

template <class Fields>
constexpr Slots<7> kWeights = mic::pairSlots<Fields>();

struct Kernel : Motion {
    // A fresh object: the internal values as they stand, not through the
    // messages (0.25 rad is about 14 degrees up, and 1/6 as a float is about
    // 9.5 degrees each side); all X and Y weights at 1 and W at 1, so its
    // first samples are W + X + Y on both outlets, fading to the default
    // pair over a few thousand samples.
    template <class Fields>
    void reset(Fields& x)
    {
        x.azimuth_rad = 0;
        x.elevation_rad = 0.25;
        x.angle = 0.1666666716337204;
        x.pattern = 0.5;
        x.wtarget = x.dirgain = 1;
        x.lxtarget = x.lytarget = x.rxtarget = x.rytarget = 1;
        x.lztarget = x.rztarget = 0;
        x.wcoef = 1;
        x.lxcoef = x.lycoef = x.rxcoef = x.rycoef = 1;
        x.lzcoef = x.rzcoef = 0;
        restart();
    }

    template <class Fields, class Visit>
    static void forEachState(Fields& x, Visit& visit)
    {
        forEachSlot(x, kWeights<Fields>, visit);
    }

    // A block: in W, X, Y, Z, out left and right. Targets first, even for an
    // empty block, once a handler changed what they come from; a chunk's
    // inputs are read before an outlet (which may share an inlet's buffer)
    // is written.
    template <class Fields>
    ORBA_INLINE void process(Fields& x, const float* const* in, float* const* out, int n)
    {
        if (takeStale()) aim(x);
        glideBlock<kChunk>(&x, kWeights<Fields>, *this, n, [&](const auto& c, int start, auto len) ORBA_INLINE {
            double v[4][kChunk];
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < len; i++) v[j][i] = in[j][start + i];
            for (int i = 0; i < len; i++) {
                // W is offset after its weight, X, Y, Z before.
                const double W = v[0][i] * c(mic::wRow, i) + kAntiDenormal;
                const double X = v[1][i] + kAntiDenormal;
                const double Y = v[2][i] + kAntiDenormal;
                const double Z = v[3][i] + kAntiDenormal;
                out[0][start + i] = outlet(mic::left(c, 0, i, W, X, Y, Z));
                out[1][start + i] = outlet(mic::right(c, 0, i, W, X, Y, Z));
            }
        });
    }

private:
    template <class Fields>
    static void aim(Fields& x)
    {
        const double aL = x.azimuth_rad + x.angle;
        const double aR = x.azimuth_rad - x.angle;
        const double cosel = std::cos(x.elevation_rad), sinel = std::sin(x.elevation_rad);
        mic::aim(x, x.pattern, {std::cos(aL), cosel, std::sin(aL), sinel}, {std::cos(aR), cosel, std::sin(aR), sinel});
    }
};

template <class Fields>
using Dsp = Bound<Kernel, Fields>;

}  // namespace orba::stereo
