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

#include "../dsp/denormal.h"
#include "../dsp/glide.h"
#include "../dsp/wide.h"
#include "../pd/frame.h"
#include "../dsp/lanes.h"
#include "virtualmic.h"

t_class* orba2s_tilde_class;

namespace {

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
struct Gains {
    double l, r, c, lfe, sl, sr, sc;
};

constexpr int kWeights = 22;

// One sample's seven feeds (or two samples' side by side) from its inputs
// and the weights in the order of the perform routine's row. Every input is
// read before an outlet (which may share an inlet's buffer) is written.
template <class T>
inline void feeds(const T (&k)[kWeights], T inW, T inX, T inY, T inZ, const Gains& g, T (&o)[7])
{
    using orba::kAntiDenormal;
    using orba::mic::sum;
    const T W = inW + T(kAntiDenormal);
    const T X = inX + T(kAntiDenormal);
    const T Y = inY + T(kAntiDenormal);
    const T Z = inZ + T(kAntiDenormal);
    // Each pair's W term with 2e-20, and 1e-20 more where it enters a microphone.
    const T fW = k[0] * W + T(2 * kAntiDenormal) + T(kAntiDenormal);
    const T rW = k[7] * W + T(2 * kAntiDenormal) + T(kAntiDenormal);
    const T cW = k[14] * W + T(2 * kAntiDenormal) + T(kAntiDenormal);
    const T scW = k[18] * W + T(2 * kAntiDenormal) + T(kAntiDenormal);
    const T mL = sum(fW, X, Y, Z, k[1], k[2], k[3]);
    const T mR = sum(fW, X, Y, Z, k[4], k[5], k[6]);
    const T mC = sum(cW, X, Y, Z, k[15], k[16], k[17]);
    const T mSL = sum(rW, X, Y, Z, k[8], k[9], k[10]);
    const T mSR = sum(rW, X, Y, Z, k[11], k[12], k[13]);
    const T mSC = sum(scW, X, Y, Z, k[19], k[20], k[21]);
    // The LFE feed divides each signal by 6 (two divisions at once for a
    // pair of samples), then sums them in this order.
    const T six = T(6);
    o[0] = T(g.l) * mL;
    o[1] = T(g.r) * mR;
    o[2] = T(g.c) * mC;
    o[3] = T(g.lfe) * (mL / six + mR / six + mC / six + mSL / six + mSR / six + mSC / six);
    o[4] = T(g.sl) * mSL;
    o[5] = T(g.sr) * mSR;
    o[6] = T(g.sc) * mSC;
}

constexpr int kChunk = 64;

// A block at rest: the weights held, each chunk's inputs copied aside first
// (an outlet may share an inlet's buffer) and its feeds formed element-wise
// into a chunk of their own before they go to the outlets, which the
// compiler does several samples at a time with the same IEEE steps in every
// lane.
ORBA_WIDE void resting(const double (&k)[kWeights],
          const t_sample* const in[4],
          const Gains& g,
          t_sample* const out[7], int n)
{
    for (int start = 0; start < n; start += kChunk) {
        const int len = n - start < kChunk ? n - start : kChunk;
        t_sample chunk[4][kChunk], feed[7][kChunk];
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < len; i++) chunk[j][i] = in[j][start + i];
        for (int i = 0; i < len; i++) {
            double o[7];
            feeds(k, orba::widen1(&chunk[0][i]), orba::widen1(&chunk[1][i]),
                  orba::widen1(&chunk[2][i]), orba::widen1(&chunk[3][i]), g, o);
            for (int m = 0; m < 7; m++) orba::narrow1(o[m], &feed[m][i]);
        }
        for (int m = 0; m < 7; m++)
            for (int i = 0; i < len; i++) out[m][start + i] = feed[m][i];
    }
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

t_int* orba2s_tilde_perform(t_int* w)
{
    namespace mic = orba::mic;
    t_orba2s_tilde* x = orba::instanceArg<t_orba2s_tilde>(w);
    const t_sample* inW = orba::vectorArg(w, 2);
    const t_sample* inX = orba::vectorArg(w, 3);
    const t_sample* inY = orba::vectorArg(w, 4);
    const t_sample* inZ = orba::vectorArg(w, 5);
    t_sample* outL = orba::vectorArg(w, 6);
    t_sample* outR = orba::vectorArg(w, 7);
    t_sample* outC = orba::vectorArg(w, 8);
    t_sample* outLFE = orba::vectorArg(w, 9);
    t_sample* outSL = orba::vectorArg(w, 10);
    t_sample* outSR = orba::vectorArg(w, 11);
    t_sample* outSC = orba::vectorArg(w, 12);
    int n = orba::blockArg(w, 13);

    // Targets first, even for an empty block; kept from the last block while
    // the angles and patterns are unchanged. Azimuths count towards the
    // left, so SL lies at pi minus the rear half-angle.
    if (!orba::unchanged(x->targetsFrom,
                         {x->frontangle, x->rearangle, x->frontpattern, x->rearpattern})) {
        namespace v = orba::value;
        point(x->front, x->frontpattern, level(v::azimuthFront + x->frontangle),
              level(v::azimuthFront - x->frontangle));
        point(x->rear, x->rearpattern, level(v::azimuthRear - x->rearangle),
              level(v::azimuthRear + x->rearangle));
        point(x->center, x->frontpattern, {1, 1, 0, 0}, {1, 1, 0, 0});
        point(x->rearcenter, x->rearpattern, {kCosPi, 1, kSinPi, 0}, {kCosPi, 1, kSinPi, 0});
    }

    // Gains as they stand for the whole block: a new one is a step here.
    const Gains g{x->leftgain, x->rightgain, x->centergain, x->lfegain,
                  x->sleftgain, x->srightgain, x->scentergain};

    // The 22 gliding weights in one row: the front and rear pairs whole, the
    // centre pairs' W and left microphones. Their right microphones feed
    // nothing and are left as they are.
    const mic::Weights f = mic::working(x->front), r = mic::working(x->rear);
    const mic::Weights c = mic::working(x->center), sc = mic::working(x->rearcenter);
    const mic::Weights fs = mic::shares(x->front), rs = mic::shares(x->rear);
    const mic::Weights cs = mic::shares(x->center), scs = mic::shares(x->rearcenter);
    double k[kWeights] = {f.w,  f.lx, f.ly, f.lz, f.rx, f.ry, f.rz, r.w,  r.lx, r.ly, r.lz,
                          r.rx, r.ry, r.rz, c.w,  c.lx, c.ly, c.lz, sc.w, sc.lx, sc.ly, sc.lz};
    const double share[kWeights] = {fs.w,  fs.lx, fs.ly, fs.lz, fs.rx, fs.ry, fs.rz, rs.w,
                                    rs.lx, rs.ly, rs.lz, rs.rx, rs.ry, rs.rz, cs.w,  cs.lx,
                                    cs.ly, cs.lz, scs.w, scs.lx, scs.ly, scs.lz};
    t_sample* const out[7] = {outL, outR, outC, outLFE, outSL, outSR, outSC};
    // At rest every weight would glide to itself: the same samples without the glide.
    if (mic::atRest(x->front, f) && mic::atRest(x->rear, r) && mic::atRest<false>(x->center, c) &&
        mic::atRest<false>(x->rearcenter, sc)) {
        const t_sample* const in[4] = {inW, inX, inY, inZ};
        resting(k, in, g, out, n);
        n = 0;  // nothing left for the gliding loops
    }

    // Two samples at a time: the weights glide two to a register, one
    // sample at a time as before, and each pair of weights is turned into
    // two samples' values of each, for the arithmetic of both samples at once.
    using orba::Pair;
    Pair glides[kWeights / 2], shares[kWeights / 2];
    for (int j = 0; j < kWeights / 2; j++) {
        glides[j] = Pair(k[2 * j], k[2 * j + 1]);
        shares[j] = Pair(share[2 * j], share[2 * j + 1]);
    }
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        Pair now[kWeights];
        for (int j = 0; j < kWeights / 2; j++) {
            const Pair a = glides[j];
            const Pair b = orba::glide(a, shares[j]);
            glides[j] = orba::glide(b, shares[j]);
            now[2 * j] = orba::firsts(a, b);
            now[2 * j + 1] = orba::seconds(a, b);
        }
        Pair o[7];
        feeds(now, orba::widen(inW + i), orba::widen(inX + i), orba::widen(inY + i),
              orba::widen(inZ + i), g, o);
        for (int m = 0; m < 7; m++) orba::narrow(o[m], out[m] + i);
    }
    for (int j = 0; j < kWeights / 2; j++) {
        k[2 * j] = glides[j].first();
        k[2 * j + 1] = glides[j].second();
    }
    for (; i < n; i++) {
        double o[7];
        feeds(k, orba::widen1(inW + i), orba::widen1(inX + i), orba::widen1(inY + i),
              orba::widen1(inZ + i), g, o);
        for (int m = 0; m < 7; m++) orba::narrow1(o[m], out[m] + i);
        for (int j = 0; j < kWeights; j++) k[j] = orba::glide(k[j], share[j]);
    }
    mic::keep(x->front, {k[0], k[1], k[2], k[3], k[4], k[5], k[6]});
    mic::keep(x->rear, {k[7], k[8], k[9], k[10], k[11], k[12], k[13]});
    mic::keep(x->center, {k[14], k[15], k[16], k[17], c.rx, c.ry, c.rz});
    mic::keep(x->rearcenter, {k[18], k[19], k[20], k[21], sc.rx, sc.ry, sc.rz});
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
         {"verbose", orba::method(orba2s_tilde_verbose)}});
}
}
