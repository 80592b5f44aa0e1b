// orba2s~'s signal processing, free of Pd: seven surround feeds from
// B-format through six first-order virtual microphones (virtualmic.h) and
// their mean. X points to the front, Y to the left; every microphone is
// level. L and R sit `frontangle` to either side of straight ahead, SL and SR
// `rearangle` to either side of straight behind, C ahead and SC behind; the
// LFE feed is the plain mean of the six. Directions and patterns glide; the
// outlet gains step at the next block, as a fader on a mixing desk would.
// The angles, gains and pairs are fields of the published record (`Fields`,
// t_orba2s_tilde); the glide state is the Dsp's.
#pragma once

#include <cmath>
#include <cstddef>

#include "decode/virtualmic.h"
#include "engine/constants.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/motion.h"
#include "engine/processor.h"
#include "engine/wide.h"

namespace orba::surround {

using mic::Bearing;

// What the library cosine and sine give for the double pi: the surround
// centre keeps a Y weight of about 1e-16 × dirgain, not an exact 0.
constexpr double kCosPi = -1.0;
constexpr double kSinPi = 1.2246467991473532e-16;

// Every microphone is level: cos 0 and sin 0.
inline Bearing level(double azimuth) { return {std::cos(azimuth), 1, std::sin(azimuth), 0}; }

// 0 mutes; above it, linear in dB from -30 dB to 0 dB at 1.
inline double faderGain(double v)
{
    if (v == 0) return 0;
    const double attenuation = std::fabs(30 * v - 24 - 6);
    return 1 / std::pow(10.0, attenuation / 20);
}

// The seven outlet gains of a block.
struct FeedGains {
    double l, r, c, lfe, sl, sr, sc;
};

// The 22 gliding weights in one bank: the front and rear pairs whole, the
// centre pairs' W and left microphones. Their right microphones feed
// nothing and are left as they are.
enum PairRow : std::size_t { kFront = 0, kRear = 7, kCentre = 14, kRearCentre = 18, kWeights = 22 };

template <std::size_t N>
constexpr void place(Slots<kWeights>& s, std::size_t at, const Slots<N>& part)
{
    for (std::size_t k = 0; k < N; k++) {
        s.working[at + k] = part.working[k];
        s.target[at + k] = part.target[k];
    }
}

template <class Fields>
constexpr Slots<kWeights> weightSlots()
{
    using Pair = decltype(Fields::front);
    Slots<kWeights> s{};
    place(s, kFront, mic::pairSlots<Pair, 7>(offsetof(Fields, front)));
    place(s, kRear, mic::pairSlots<Pair, 7>(offsetof(Fields, rear)));
    place(s, kCentre, mic::pairSlots<Pair, 4>(offsetof(Fields, center)));
    place(s, kRearCentre, mic::pairSlots<Pair, 4>(offsetof(Fields, rearcenter)));
    return s;
}

// A pair's start: W + X + Y, from which a new object fades to its pattern.
template <class Pair>
void startPair(Pair& p)
{
    p = Pair{};
    p.lcosaz = p.lcosel = p.rcosaz = p.rcosel = 1;
    p.wtarget = p.dirgain = 1;
    p.lxtarget = p.lytarget = p.rxtarget = p.rytarget = 1;
    p.wcoef = 1;
    p.lxcoef = p.lycoef = p.rxcoef = p.rycoef = 1;
}

// The pair's directions, kept in its record, and its targets from them.
template <class Pair>
void point(Pair& p, double pattern, const Bearing& l, const Bearing& r)
{
    p.lcosaz = l.cosaz;
    p.lcosel = l.cosel;
    p.lsinaz = l.sinaz;
    p.lsinel = l.sinel;
    p.rcosaz = r.cosaz;
    p.rcosel = r.cosel;
    p.rsinaz = r.sinaz;
    p.rsinel = r.sinel;
    mic::aim(p, pattern, l, r);
}

// A chunk's seven feeds from its inputs, copied aside first (an outlet may
// share an inlet's buffer), and the weights' rows; formed into a chunk of
// their own, which the compiler can then do several samples at a time (it
// cannot tell the outlets apart), and copied out.
template <class Rows, class Len>
ORBA_INLINE inline void feeds(const Rows& c, const float* const* in, float* const* out, const FeedGains& g,
                              int start, Len len)
{
    using mic::left, mic::right, mic::wRow;
    double v[4][kChunk];
    float o[7][kChunk];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < len; i++) v[j][i] = in[j][start + i];
    for (int i = 0; i < len; i++) {
        const double W = v[0][i] + kAntiDenormal;
        const double X = v[1][i] + kAntiDenormal;
        const double Y = v[2][i] + kAntiDenormal;
        const double Z = v[3][i] + kAntiDenormal;
        // Each pair's W term with 2e-20, and 1e-20 more where it enters a microphone.
        const auto wTerm = [&](std::size_t pair) { return c(pair + wRow, i) * W + 2 * kAntiDenormal + kAntiDenormal; };
        const double fW = wTerm(kFront), rW = wTerm(kRear), cW = wTerm(kCentre), scW = wTerm(kRearCentre);
        const double mL = left(c, kFront, i, fW, X, Y, Z);
        const double mR = right(c, kFront, i, fW, X, Y, Z);
        const double mC = left(c, kCentre, i, cW, X, Y, Z);
        const double mSL = left(c, kRear, i, rW, X, Y, Z);
        const double mSR = right(c, kRear, i, rW, X, Y, Z);
        const double mSC = left(c, kRearCentre, i, scW, X, Y, Z);
        // The LFE feed divides each signal by 6 (1/6 as a product would
        // round differently), then sums them in this order.
        const double lfe = mL / 6 + mR / 6 + mC / 6 + mSL / 6 + mSR / 6 + mSC / 6;
        o[0][i] = static_cast<float>(g.l * mL);
        o[1][i] = static_cast<float>(g.r * mR);
        o[2][i] = static_cast<float>(g.c * mC);
        o[3][i] = static_cast<float>(g.lfe * lfe);
        o[4][i] = static_cast<float>(g.sl * mSL);
        o[5][i] = static_cast<float>(g.sr * mSR);
        o[6][i] = static_cast<float>(g.sc * mSC);
    }
    for (int m = 0; m < 7; m++)
        for (int i = 0; i < len; i++) out[m][start + i] = o[m][i];
}

template <class Fields>
constexpr Slots<kWeights> kSlots = weightSlots<Fields>();

struct Kernel : Motion {
    // A fresh object: radians and linear gains as they stand, not through
    // the messages. The front pair starts at about 19 degrees each side, the
    // rear at about 35 from straight behind, and LFE and surround centre
    // start muted.
    template <class Fields>
    void reset(Fields& x)
    {
        x.frontangle = 0.333333;
        x.rearangle = 0.611111;
        x.frontpattern = 0.5;
        x.rearpattern = 0.4;
        x.leftgain = 0.8;
        x.rightgain = 0.8;
        x.centergain = 0.5;
        x.lfegain = 0;
        x.sleftgain = 0.75;
        x.srightgain = 0.75;
        x.scentergain = 0;
        startPair(x.front);
        startPair(x.rear);
        startPair(x.center);
        startPair(x.rearcenter);
        // and the message fields as they would show those values
        x.afront = 0.333333f;
        x.arear = 0.611111f;
        x.patfront = 0.5f;
        x.patrear = 0.4f;
        x.gainl = 0.8f;
        x.gainr = 0.8f;
        x.gainc = 0.5f;
        x.gainlfe = 0;
        x.gainsl = 0.75f;
        x.gainsr = 0.75f;
        x.gainsc = 0;
        restart();
    }

    template <class Fields, class Visit>
    static void forEachState(Fields& x, Visit& visit)
    {
        forEachSlot(x, kSlots<Fields>, visit);
    }

    // A block: in W, X, Y, Z, out L, R, C, LFE, SL, SR, SC. Targets first,
    // even for an empty block, once a handler changed a field; the gains as
    // they stand for the whole block.
    template <class Fields>
    ORBA_INLINE void process(Fields& x, const float* const* in, float* const* out, int n)
    {
        if (takeStale()) aim(x);
        const FeedGains g{x.leftgain, x.rightgain, x.centergain, x.lfegain, x.sleftgain, x.srightgain, x.scentergain};
        glideBlock<kChunk>(&x, kSlots<Fields>, *this, n, [&](const auto& c, int start, auto len) ORBA_INLINE {
            feeds(c, in, out, g, start, len);
        });
    }

private:
    // Every microphone's direction and the targets of its weights, from the
    // half-angles and patterns. Azimuths count towards the left, so SL lies
    // at pi minus the rear half-angle.
    template <class Fields>
    static void aim(Fields& x)
    {
        point(x.front, x.frontpattern, level(value::azimuthFront + x.frontangle),
              level(value::azimuthFront - x.frontangle));
        point(x.rear, x.rearpattern, level(value::azimuthRear - x.rearangle), level(value::azimuthRear + x.rearangle));
        point(x.center, x.frontpattern, {1, 1, 0, 0}, {1, 1, 0, 0});
        point(x.rearcenter, x.rearpattern, {kCosPi, 1, kSinPi, 0}, {kCosPi, 1, kSinPi, 0});
    }
};

template <class Fields>
using Dsp = Bound<Kernel, Fields>;

}  // namespace orba::surround
