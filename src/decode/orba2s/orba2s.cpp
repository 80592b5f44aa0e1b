// ------------------------ orba2s~ -----------------------------
// Seven surround feeds from B-format. X points to the front, Y to the left;
// every microphone is level. L and R sit `frontangle` to either side of
// straight ahead, SL and SR `rearangle` to either side of straight behind, C
// ahead and SC behind; the LFE feed is the plain mean of the six.
//
// Directions and patterns glide; the outlet gains step at the next block, as
// a fader on a mixing desk would.
#include "orba2s.h"

#include <cmath>
#include <cstddef>

#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"
#include "decode/virtualmic.h"

t_class* orba2s_tilde_class;

namespace {

using orba::kChunk;

using orba::mic::Direction;

// What the library cosine and sine give for the double pi: the surround
// centre keeps a Y weight of about 1e-16 × dirgain, not an exact 0.
constexpr double kCosPi = -1.0;
constexpr double kSinPi = 1.2246467991473532e-16;

// Every microphone is level: cos 0 and sin 0.
inline Direction level(double azimuth) { return {std::cos(azimuth), 1, std::sin(azimuth), 0}; }

void defaults(t_micpair& p)
{
    p = t_micpair{};
    p.lcosaz = p.lcosel = p.rcosaz = p.rcosel = 1;
    p.wtarget = p.dirgain = 1;
    p.lxtarget = p.lytarget = p.rxtarget = p.rytarget = 1;
    // W + X + Y to start with: a new object fades from there to its pattern.
    p.wcoef = 1;
    p.lxcoef = p.lycoef = p.rxcoef = p.rycoef = 1;
}

// The pair's directions, kept in its record, and its targets from them.
void point(t_micpair& p, double pattern, const Direction& l, const Direction& r)
{
    p.lcosaz = l.cosaz;
    p.lcosel = l.cosel;
    p.lsinaz = l.sinaz;
    p.lsinel = l.sinel;
    p.rcosaz = r.cosaz;
    p.rcosel = r.cosel;
    p.rsinaz = r.sinaz;
    p.rsinel = r.sinel;
    orba::mic::aim(p, pattern, l, r);
}

// 0 mutes; above it, linear in dB from -30 dB to 0 dB at 1.
double faderGain(double v)
{
    if (v == 0) return 0;
    const double attenuation = std::fabs(30 * v - 24 - 6);
    return 1 / std::pow(10.0, attenuation / 20);
}

// The gain messages post the linear gain as the float it rounds to.
void setGain(t_orba2s_tilde* x, t_float& field, double& gain, t_floatarg a, const char* text)
{
    orba::setParam(x, field, a, orba::kUnit, text, [&gain](double v) {
        gain = faderGain(v);
        return static_cast<double>(static_cast<float>(gain));
    });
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
constexpr void place(orba::Slots<kWeights>& s, std::size_t at, const orba::Slots<N>& part)
{
    for (std::size_t k = 0; k < N; k++) {
        s.working[at + k] = part.working[k];
        s.target[at + k] = part.target[k];
    }
}

constexpr orba::Slots<kWeights> weightSlots()
{
    using orba::mic::pairSlots;
    orba::Slots<kWeights> s{};
    place(s, kFront, pairSlots<7>(offsetof(t_orba2s_tilde, front.wtarget)));
    place(s, kRear, pairSlots<7>(offsetof(t_orba2s_tilde, rear.wtarget)));
    place(s, kCentre, pairSlots<4>(offsetof(t_orba2s_tilde, center.wtarget)));
    place(s, kRearCentre, pairSlots<4>(offsetof(t_orba2s_tilde, rearcenter.wtarget)));
    return s;
}
constexpr orba::Slots<kWeights> kWeightSlots = weightSlots();

// Every microphone's direction and the targets of its weights, from the
// half-angles and patterns. Azimuths count towards the left, so SL lies at
// pi minus the rear half-angle.
void aimPairs(t_orba2s_tilde* x)
{
    namespace v = orba::value;
    point(x->front, x->frontpattern, level(v::azimuthFront + x->frontangle),
          level(v::azimuthFront - x->frontangle));
    point(x->rear, x->rearpattern, level(v::azimuthRear - x->rearangle),
          level(v::azimuthRear + x->rearangle));
    point(x->center, x->frontpattern, {1, 1, 0, 0}, {1, 1, 0, 0});
    point(x->rearcenter, x->rearpattern, {kCosPi, 1, kSinPi, 0}, {kCosPi, 1, kSinPi, 0});
}


// A chunk's seven feeds from its inputs, copied aside first (an outlet may
// share an inlet's buffer), and the weights' rows; formed into a chunk of
// their own, which the compiler can then do several samples at a time (it
// cannot tell the outlets apart), and copied out.
template <class Rows, class Len>
inline ORBA_INLINE void feeds(const Rows& c, const t_sample* const in[4], t_sample* const out[7],
                  const FeedGains& g, int start, Len len)
{
    using orba::kAntiDenormal;
    using orba::mic::left, orba::mic::right, orba::mic::wRow;
    double v[4][kChunk];
    t_sample o[7][kChunk];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < len; i++) v[j][i] = in[j][start + i];
    for (int i = 0; i < len; i++) {
        const double W = v[0][i] + kAntiDenormal;
        const double X = v[1][i] + kAntiDenormal;
        const double Y = v[2][i] + kAntiDenormal;
        const double Z = v[3][i] + kAntiDenormal;
        // Each pair's W term with 2e-20, and 1e-20 more where it enters a microphone.
        const auto wTerm = [&](std::size_t pair) {
            return c(pair + wRow, i) * W + 2 * kAntiDenormal + kAntiDenormal;
        };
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
        o[0][i] = static_cast<t_sample>(g.l * mL);
        o[1][i] = static_cast<t_sample>(g.r * mR);
        o[2][i] = static_cast<t_sample>(g.c * mC);
        o[3][i] = static_cast<t_sample>(g.lfe * lfe);
        o[4][i] = static_cast<t_sample>(g.sl * mSL);
        o[5][i] = static_cast<t_sample>(g.sr * mSR);
        o[6][i] = static_cast<t_sample>(g.sc * mSC);
    }
    for (int m = 0; m < 7; m++)
        for (int i = 0; i < len; i++) out[m][start + i] = o[m][i];
}

}  // namespace

extern "C" {

void orba2sProgram(t_orba2s_tilde* x)
{
    // Radians and linear gains as they stand, not through the messages: the
    // front pair starts at about 19 degrees each side, the rear at about 35
    // from straight behind, and LFE and surround centre start muted.
    x->frontangle = 0.333333;
    x->rearangle = 0.611111;
    x->frontpattern = 0.5;
    x->rearpattern = 0.4;
    x->leftgain = 0.8;
    x->rightgain = 0.8;
    x->centergain = 0.5;
    x->lfegain = 0;
    x->sleftgain = 0.75;
    x->srightgain = 0.75;
    x->scentergain = 0;
    defaults(x->front);
    defaults(x->rear);
    defaults(x->center);
    defaults(x->rearcenter);
    x->afront = 0.333333f;
    x->arear = 0.611111f;
    x->patfront = 0.5f;
    x->patrear = 0.4f;
    x->gainl = 0.8f;
    x->gainr = 0.8f;
    x->gainc = 0.5f;
    x->gainlfe = 0;
    x->gainsl = 0.75f;
    x->gainsr = 0.75f;
    x->gainsc = 0;
}

ORBA_WIDE t_int* orba2s_tilde_perform(t_int* w)
{
    t_orba2s_tilde* x = orba::instanceArg<t_orba2s_tilde>(w);
    const t_sample* const in[4] = {orba::vectorArg(w, 2), orba::vectorArg(w, 3), orba::vectorArg(w, 4),
                                   orba::vectorArg(w, 5)};
    t_sample* const out[7] = {orba::vectorArg(w, 6),  orba::vectorArg(w, 7),  orba::vectorArg(w, 8),
                              orba::vectorArg(w, 9),  orba::vectorArg(w, 10), orba::vectorArg(w, 11),
                              orba::vectorArg(w, 12)};
    const int n = orba::blockArg(w, 13);

    // Targets first, even for an empty block, once a handler changed a field.
    orba::Motion& m = orba::dspOf(x);
    if (m.takeStale()) aimPairs(x);
    // Gains as they stand for the whole block: a new one is a step here.
    const FeedGains g{x->leftgain,  x->rightgain,  x->centergain, x->lfegain,
                      x->sleftgain, x->srightgain, x->scentergain};
    orba::glideBlock<kChunk>(x, kWeightSlots, m, n, [&](const auto& c, int start, auto len) ORBA_INLINE {
        feeds(c, in, out, g, start, len);
    });
    return w + 14;
}

void orba2s_tilde_dsp(t_orba2s_tilde* x, t_signal** sp)
{
    orba::schedule<11>(orba2s_tilde_perform, x, sp);
}

// 0 aims L and R straight ahead, 1 at 90 degrees to each side.
void orba2s_tilde_angleFront(t_orba2s_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->afront, a, orba::kUnit, "Changed Angle Front to %f\n",
                   [x](double v) { x->frontangle = orba::halfAngleRad(v); });
}

// 0 aims SL and SR straight back, 1 at 90 degrees to each side.
void orba2s_tilde_angleRear(t_orba2s_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->arear, a, orba::kUnit, "Changed Angle Rear to %f\n",
                   [x](double v) { x->rearangle = orba::halfAngleRad(v); });
}

void orba2s_tilde_patternFront(t_orba2s_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->patfront, a, orba::kUnit, "Changed Pattern Front to %f\n",
                   [x](double v) { x->frontpattern = v; });
}

void orba2s_tilde_patternRear(t_orba2s_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->patrear, a, orba::kUnit, "Changed Pattern Rear to %f\n",
                   [x](double v) { x->rearpattern = v; });
}

void orba2s_tilde_gainLeft(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainl, x->leftgain, a, "Changed Gain Left to %f\n");
}

void orba2s_tilde_gainRight(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainr, x->rightgain, a, "Changed Gain Right to %f\n");
}

void orba2s_tilde_gainCenter(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainc, x->centergain, a, "Changed Gain Center to %f\n");
}

void orba2s_tilde_gainLFE(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainlfe, x->lfegain, a, "Changed Gain LFE to %f\n");
}

void orba2s_tilde_gainSLeft(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainsl, x->sleftgain, a, "Changed Gain SLeft to %f\n");
}

void orba2s_tilde_gainSRight(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainsr, x->srightgain, a, "Changed Gain SRight to %f\n");
}

void orba2s_tilde_gainSCenter(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainsc, x->scentergain, a, "Changed Gain SCenter to %f\n");
}

void orba2s_tilde_verbose(t_orba2s_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

void* orba2s_tilde_new(t_floatarg)
{
    return orba::create<t_orba2s_tilde>(orba2s_tilde_class, orba2sProgram, 3, 7);
}

void orba2s_tilde_setup(void)
{
    orba2s_tilde_class = orba::registerClass<t_orba2s_tilde>(
        "orba2s~", orba2s_tilde_new, orba2s_tilde_dsp,
        {{"aFront", orba::method(orba2s_tilde_angleFront)},
         {"aRear", orba::method(orba2s_tilde_angleRear)},
         {"patFront", orba::method(orba2s_tilde_patternFront)},
         {"patRear", orba::method(orba2s_tilde_patternRear)},
         {"gainL", orba::method(orba2s_tilde_gainLeft)},
         {"gainR", orba::method(orba2s_tilde_gainRight)},
         {"gainC", orba::method(orba2s_tilde_gainCenter)},
         {"gainLFE", orba::method(orba2s_tilde_gainLFE)},
         {"gainSL", orba::method(orba2s_tilde_gainSLeft)},
         {"gainSR", orba::method(orba2s_tilde_gainSRight)},
         {"gainSC", orba::method(orba2s_tilde_gainSCenter)},
         {"verbose", orba::method(orba2s_tilde_verbose)},
         {"glide", orba::method(orba::setGlide<t_orba2s_tilde>)}});
}
}
