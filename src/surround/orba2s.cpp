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

#include "../frame/frame.h"
#include "../frame/virtualmic.h"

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
    using orba::kEps;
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
    const int n = orba::blockArg(w, 13);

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
    const double gL = x->leftgain, gR = x->rightgain, gC = x->centergain, gLFE = x->lfegain;
    const double gSL = x->sleftgain, gSR = x->srightgain, gSC = x->scentergain;

    mic::Weights f = mic::working(x->front), r = mic::working(x->rear);
    mic::Weights c = mic::working(x->center), sc = mic::working(x->rearcenter);
    const mic::Weights fs = mic::shares(x->front), rs = mic::shares(x->rear);
    const mic::Weights cs = mic::shares(x->center), scs = mic::shares(x->rearcenter);
    for (int i = 0; i < n; i++) {
        // Every input is read before an outlet (which may share an inlet's
        // buffer) is written.
        const double W = inW[i] + kEps;
        const double X = inX[i] + kEps;
        const double Y = inY[i] + kEps;
        const double Z = inZ[i] + kEps;
        // Each pair's W term with 2e-20, and 1e-20 more where it enters a microphone.
        const double fW = f.w * W + 2 * kEps + kEps;
        const double rW = r.w * W + 2 * kEps + kEps;
        const double cW = c.w * W + 2 * kEps + kEps;
        const double scW = sc.w * W + 2 * kEps + kEps;
        const double mL = mic::left(f, fW, X, Y, Z);
        const double mR = mic::right(f, fW, X, Y, Z);
        const double mC = mic::left(c, cW, X, Y, Z);
        const double mSL = mic::left(r, rW, X, Y, Z);
        const double mSR = mic::right(r, rW, X, Y, Z);
        const double mSC = mic::left(sc, scW, X, Y, Z);
        outL[i] = static_cast<t_sample>(gL * mL);
        outR[i] = static_cast<t_sample>(gR * mR);
        outC[i] = static_cast<t_sample>(gC * mC);
        outLFE[i] = static_cast<t_sample>(
            gLFE * (mL / 6 + mR / 6 + mC / 6 + mSL / 6 + mSR / 6 + mSC / 6));
        outSL[i] = static_cast<t_sample>(gSL * mSL);
        outSR[i] = static_cast<t_sample>(gSR * mSR);
        outSC[i] = static_cast<t_sample>(gSC * mSC);
        mic::step(f, fs);
        mic::step(r, rs);
        // The centre pairs' right microphones feed nothing: left as they are.
        mic::step<false>(c, cs);
        mic::step<false>(sc, scs);
    }
    mic::keep(x->front, f);
    mic::keep(x->rear, r);
    mic::keep(x->center, c);
    mic::keep(x->rearcenter, sc);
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
    t_orba2s_tilde* x = reinterpret_cast<t_orba2s_tilde*>(pd_new(orba2s_tilde_class));
    orba2sProgram(x);
    orba::addSignalInlets(&x->x_obj, 3);
    orba::addSignalOutlets(&x->x_obj, 7);
    return x;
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
