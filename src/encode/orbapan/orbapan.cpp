// ------------------------ orbapan~ -----------------------------
// Encodes two mono sources into first-order B-format. X points to the front,
// Y to the left, Z up; an azimuth counts from the front towards the left, and
// the messages negate it, so "azl" 0.25 puts the left source to the right.
// Each source has its own eight parameters; per block they become four target
// gains (W, X, Y, Z) that the working gains glide towards sample by sample,
// so no message ever steps the output. The working gains start at 0: a new
// object fades in over a few thousand samples.
#include "orbapan.h"

#include <cmath>
#include <cstddef>

#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbapan_tilde_class;

namespace {

using orba::kChunk;

constexpr orba::Bounds kDistance{0.01f, 1.0f};
constexpr orba::Bounds kCentre{0.0001f, 1.0f};

struct SourceGains {
    double w, x, y, z;
};

// One source's block targets. Beyond the centre radius the distance law
// lowers all four gains together; inside it the source spreads into W (up
// to twice its level at the very centre) while its direction fades out, so
// a source moved through the listener's place never jumps from one side to
// the other. Both agree at the edge of the zone.
SourceGains targets(double level, double az, double el, double zt, double fi, double dis, double cen,
              double distanceGain)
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
    using orba::kAntiDenormal;
    return {omni + kAntiDenormal, dir * dx + kAntiDenormal, dir * dy + kAntiDenormal, dir * dz + kAntiDenormal};
}

// With the factor -0.3 every doubling of the distance beyond the centre
// radius costs dfac × 6.93 dB; at the centre radius itself the gain is 1.
double distancing(double dfac, double factor, double dis, double cen)
{
    return std::pow(10.0, dfac * factor * std::log(dis / cen) / kLog2);
}


// The eight targets from the parameters: the sines, cosines, powers and
// logarithms of the block.
void updateTargets(t_orbapan_tilde* x)
{
    const double disl = x->disl, cenl = x->cenl, disr = x->disr, cenr = x->cenr;
    const double dl = disl >= cenl ? distancingLeft(x, kdBFactor) : 1;
    const double dr = disr >= cenr ? distancingRight(x, kdBFactor) : 1;
    const SourceGains l = targets(gainLaw(x, x->voll), x->azlrad, x->ellrad, x->ztl, x->fil, disl, cenl, dl);
    const SourceGains r = targets(gainLaw(x, x->volr), x->azrrad, x->elrrad, x->ztr, x->fir, disr, cenr, dr);
    x->wl_target = l.w;
    x->xl_target = l.x;
    x->yl_target = l.y;
    x->zl_target = l.z;
    x->wr_target = r.w;
    x->xr_target = r.x;
    x->yr_target = r.y;
    x->zr_target = r.z;
}

// A direction message: the 0..1 value and its angle in radians.
void setAngle(t_orbapan_tilde* x, t_float& field, double& rad, t_floatarg a, const char* text,
              double (*toRadians)(double))
{
    orba::setParam(x, field, a, orba::kUnit, text, [&rad, toRadians](double v) { rad = toRadians(v); });
}

// Each of the eight contributions is rounded to float on its own, then the
// two sources are added as floats.
inline t_sample mix(double gainL, double L, double gainR, double R)
{
    using orba::kAntiDenormal;
    return static_cast<float>(gainL * L + kAntiDenormal) + static_cast<float>(gainR * R + kAntiDenormal);
}

// The eight gains as they glide: left W, X, Y, Z, then right W, X, Y, Z.
#define GAIN(f) offsetof(t_orbapan_tilde, f)
constexpr orba::Slots<8> kGains = {
    {GAIN(wl_gain), GAIN(xl_gain), GAIN(yl_gain), GAIN(zl_gain),
     GAIN(wr_gain), GAIN(xr_gain), GAIN(yr_gain), GAIN(zr_gain)},
    {GAIN(wl_target), GAIN(xl_target), GAIN(yl_target), GAIN(zl_target),
     GAIN(wr_target), GAIN(xr_target), GAIN(yr_target), GAIN(zr_target)}};
#undef GAIN


}  // namespace

extern "C" {

// Volume 0..1 to gain: 0 dB at 1, -20 dB at 0.5, -68 dB at 0.2, -116 dB at 0,
// steeper towards the bottom; never silent.
double gainLaw(t_orbapan_tilde*, double v)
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

double distancingLeft(t_orbapan_tilde* x, double factor)
{
    return distancing(x->dfacl, factor, x->disl, x->cenl);
}

double distancingRight(t_orbapan_tilde* x, double factor)
{
    return distancing(x->dfacr, factor, x->disr, x->cenr);
}

t_int* orbapan_tilde_perform4(t_int* w)
{
    t_orbapan_tilde* x = orba::instanceArg<t_orbapan_tilde>(w);
    const t_sample* inL = orba::vectorArg(w, 2);
    const t_sample* inR = orba::vectorArg(w, 3);
    t_sample* const out[4] = {orba::vectorArg(w, 4), orba::vectorArg(w, 5), orba::vectorArg(w, 6),
                              orba::vectorArg(w, 7)};
    const int n = orba::blockArg(w, 8);

    orba::Motion& m = orba::dspOf(x);
    if (m.takeStale()) updateTargets(x);
    auto gains = orba::bankOf(x, kGains, m);
    // Both inputs of a chunk are read before any of its outputs is written:
    // Pd may hand an outlet the buffer of an inlet.
    orba::walk<kChunk>(gains, n, [&](const auto& g, int start, auto len) ORBA_INLINE {
        t_sample L[kChunk], R[kChunk];
        for (int i = 0; i < len; i++) {
            L[i] = inL[start + i];
            R[i] = inR[start + i];
        }
        for (int c = 0; c < 4; c++) {
            t_sample* o = out[c] + start;
            for (int i = 0; i < len; i++) o[i] = mix(g(c, i), L[i], g(4 + c, i), R[i]);
        }
    });
    orba::giveBack(x, gains, kGains, m);
    return w + 9;
}

void orbapan_tilde_dsp(t_orbapan_tilde* x, t_signal** sp)
{
    orba::schedule<6>(orbapan_tilde_perform4, x, sp);
}

// Straight into the fields, not through the messages: the radian fields
// start at 0 (ahead, level), which is also where azl 1 and ell 0.5 point.
t_orbapan_tilde* orbapanProgram(t_orbapan_tilde* x)
{
    x->azl = x->azr = 1;
    x->ell = x->elr = 0.5f;
    x->ztl = x->ztr = 0.707f;
    x->fil = x->fir = 1;
    x->voll = x->volr = k6dBPoint;
    x->disl = x->disr = 0.1f;
    x->dfacl = x->dfacr = 0.75f;
    x->cenl = x->cenr = 0.1f;
    x->azlrad = x->ellrad = x->azrrad = x->elrrad = 0;
    x->wl_target = x->xl_target = x->yl_target = x->zl_target = 0;
    x->wr_target = x->xr_target = x->yr_target = x->zr_target = 0;
    x->wl_gain = x->xl_gain = x->yl_gain = x->zl_gain = 0;
    x->wr_gain = x->xr_gain = x->yr_gain = x->zr_gain = 0;
    return x;
}

void* orbapan_tilde_new(t_floatarg)
{
    return orba::create<t_orbapan_tilde>(orbapan_tilde_class, orbapanProgram, 1, 4);
}

// The message handlers. Left and right only ever touch their own fields.
void orbapan_tilde_azl(t_orbapan_tilde* x, t_floatarg a) { setAngle(x, x->azl, x->azlrad, a, "Changed azl to %f\n", orba::azimuthRad); }
void orbapan_tilde_azr(t_orbapan_tilde* x, t_floatarg a) { setAngle(x, x->azr, x->azrrad, a, "Changed azr to %f\n", orba::azimuthRad); }
void orbapan_tilde_ell(t_orbapan_tilde* x, t_floatarg a) { setAngle(x, x->ell, x->ellrad, a, "Changed ell to %f\n", orba::elevationRad); }
void orbapan_tilde_elr(t_orbapan_tilde* x, t_floatarg a) { setAngle(x, x->elr, x->elrrad, a, "Changed elr to %f\n", orba::elevationRad); }
void orbapan_tilde_ztl(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->ztl, a, orba::kUnit, "Changed ztl to %f\n"); }
void orbapan_tilde_ztr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->ztr, a, orba::kUnit, "Changed ztr to %f\n"); }
void orbapan_tilde_fil(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->fil, a, orba::kUnit, "Changed fil to %f\n"); }
void orbapan_tilde_fir(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->fir, a, orba::kUnit, "Changed fir to %f\n"); }
void orbapan_tilde_disl(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->disl, a, kDistance, "Changed disl to %f\n"); }
void orbapan_tilde_disr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->disr, a, kDistance, "Changed disr to %f\n"); }
void orbapan_tilde_cenl(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->cenl, a, kCentre, "Changed cenl to %f\n"); }
void orbapan_tilde_cenr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->cenr, a, kCentre, "Changed cenr to %f\n"); }
void orbapan_tilde_dfacl(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->dfacl, a, orba::kUnit, "Changed dfacl to %f\n"); }
void orbapan_tilde_dfacr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->dfacr, a, orba::kUnit, "Changed dfacr to %f\n"); }
void orbapan_tilde_voll(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->voll, a, orba::kUnit, "Changed voll to %f\n"); }
void orbapan_tilde_volr(t_orbapan_tilde* x, t_floatarg a) { orba::setParam(x, x->volr, a, orba::kUnit, "Changed volr to %f\n"); }

// Unclamped, as it comes: 2 is stored as 2 and, not being 1, keeps the object silent.
void orbapan_tilde_APverbose(t_orbapan_tilde* x, t_floatarg a) { x->verbose = a; }

void orbapan_tilde_setup(void)
{
    orbapan_tilde_class = orba::registerClass<t_orbapan_tilde>(
        "orbapan~", orbapan_tilde_new, orbapan_tilde_dsp,
        {{"azl", orba::method(orbapan_tilde_azl)},     {"azr", orba::method(orbapan_tilde_azr)},
         {"ell", orba::method(orbapan_tilde_ell)},     {"elr", orba::method(orbapan_tilde_elr)},
         {"ztl", orba::method(orbapan_tilde_ztl)},     {"ztr", orba::method(orbapan_tilde_ztr)},
         {"fil", orba::method(orbapan_tilde_fil)},     {"fir", orba::method(orbapan_tilde_fir)},
         {"disl", orba::method(orbapan_tilde_disl)},   {"disr", orba::method(orbapan_tilde_disr)},
         {"cenl", orba::method(orbapan_tilde_cenl)},   {"cenr", orba::method(orbapan_tilde_cenr)},
         {"dfacl", orba::method(orbapan_tilde_dfacl)}, {"dfacr", orba::method(orbapan_tilde_dfacr)},
         {"voll", orba::method(orbapan_tilde_voll)},   {"volr", orba::method(orbapan_tilde_volr)},
         {"verbose", orba::method(orbapan_tilde_APverbose)},
         {"glide", orba::method(orba::setGlide<t_orbapan_tilde>)}});
}
}
