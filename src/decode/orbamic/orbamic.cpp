// ------------------------ orbamic~ -----------------------------
// A stereo pair of virtual microphones. X points to the front, Y to the left,
// Z up; the left microphone sits `angle` radians to the left of the pair's
// azimuth, the right one as far to the right. Every weight glides, so turning
// or narrowing the pair never clicks.
//
// A new object starts with all X and Y weights at 1 and W at 1: its first
// samples are W + X + Y on both outlets, fading to the default pair over a
// few thousand samples.
#include "orbamic.h"

#include <cmath>
#include <cstddef>

#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"
#include "decode/virtualmic.h"

t_class* orbamic_tilde_class;

namespace {

using orba::kChunk;

// An outlet sample: the sum as a float, lifted off zero by the offset and
// rounded again, so that silence leaves 1e-20 rather than a denormal tail.
inline t_sample outlet(double v)
{
    return static_cast<t_sample>(static_cast<double>(static_cast<t_sample>(v)) + orba::kAntiDenormal);
}


// Its fields from wtarget on lie as a surround pair's do.
static_assert(offsetof(t_orbamic_tilde, rzcoef) - offsetof(t_orbamic_tilde, wtarget) ==
              offsetof(t_micpair, rzcoef) - offsetof(t_micpair, wtarget));
constexpr orba::Slots<7> kWeights = orba::mic::pairSlots(offsetof(t_orbamic_tilde, wtarget));

}  // namespace

extern "C" {

void orbamicProgram(t_orbamic_tilde* x)
{
    // Internal values as they stand, not through the messages: 0.25 rad is
    // about 14 degrees up, and 1/6 as a float is about 9.5 degrees each side.
    x->azimuth_rad = 0;
    x->elevation_rad = 0.25;
    x->angle = 0.1666666716337204;
    x->pattern = 0.5;
    x->wtarget = 1;
    x->dirgain = 1;
    x->lxtarget = 1;
    x->lytarget = 1;
    x->lztarget = 0;
    x->rxtarget = 1;
    x->rytarget = 1;
    x->rztarget = 0;
    x->wcoef = 1;
    x->lxcoef = 1;
    x->lycoef = 1;
    x->lzcoef = 0;
    x->rxcoef = 1;
    x->rycoef = 1;
    x->rzcoef = 0;
}

ORBA_WIDE t_int* orbamic_tilde_perform(t_int* w)
{
    t_orbamic_tilde* x = orba::instanceArg<t_orbamic_tilde>(w);
    const t_sample* inW = orba::vectorArg(w, 2);
    const t_sample* inX = orba::vectorArg(w, 3);
    const t_sample* inY = orba::vectorArg(w, 4);
    const t_sample* inZ = orba::vectorArg(w, 5);
    t_sample* outL = orba::vectorArg(w, 6);
    t_sample* outR = orba::vectorArg(w, 7);
    const int n = orba::blockArg(w, 8);

    // Targets first, even for an empty block, once a handler changed what
    // they come from.
    orba::Motion& m = orba::dspOf(x);
    if (m.takeStale()) {
        const double aL = x->azimuth_rad + x->angle;
        const double aR = x->azimuth_rad - x->angle;
        const double cosel = std::cos(x->elevation_rad), sinel = std::sin(x->elevation_rad);
        orba::mic::aim(*x, x->pattern, {std::cos(aL), cosel, std::sin(aL), sinel},
                       {std::cos(aR), cosel, std::sin(aR), sinel});
    }

    // A chunk's inputs are read before an outlet (which may share an
    // inlet's buffer) is written.
    orba::glideBlock<kChunk>(x, kWeights, m, n, [&](const auto& c, int start, auto len) ORBA_INLINE {
        double in[4][kChunk];
        for (int i = 0; i < len; i++) in[0][i] = inW[start + i];
        for (int i = 0; i < len; i++) in[1][i] = inX[start + i];
        for (int i = 0; i < len; i++) in[2][i] = inY[start + i];
        for (int i = 0; i < len; i++) in[3][i] = inZ[start + i];
        for (int i = 0; i < len; i++) {
            using orba::kAntiDenormal;
            // W is offset after its weight, X, Y, Z before.
            const double W = in[0][i] * c(orba::mic::wRow, i) + kAntiDenormal;
            const double X = in[1][i] + kAntiDenormal;
            const double Y = in[2][i] + kAntiDenormal;
            const double Z = in[3][i] + kAntiDenormal;
            outL[start + i] = outlet(orba::mic::left(c, 0, i, W, X, Y, Z));
            outR[start + i] = outlet(orba::mic::right(c, 0, i, W, X, Y, Z));
        }
    });
    return w + 9;
}

void orbamic_tilde_dsp(t_orbamic_tilde* x, t_signal** sp)
{
    orba::schedule<6>(orbamic_tilde_perform, x, sp);
}

// 0 and 1 are straight ahead; 0.25 turns the pair to the right.
void orbamic_tilde_azimuth(t_orbamic_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->azimuth, a, orba::kUnit, "Changed azimuth to %f\n",
                   [x](double v) { x->azimuth_rad = orba::azimuthRad(v); });
}

// 0 straight down, 0.5 level, 1 straight up.
void orbamic_tilde_elevation(t_orbamic_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->elevation, a, orba::kUnit, "Changed elevation to %f\n",
                   [x](double v) { x->elevation_rad = orba::elevationRad(v); });
}

// Radians as they come: at most 1 rad (57 degrees) to each side.
void orbamic_tilde_angle(t_orbamic_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->angle, a, orba::kUnit, "Changed angle to %f\n");
}

void orbamic_tilde_pattern(t_orbamic_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->pattern, a, orba::kUnit, "Changed pattern to %f\n");
}

void orbamic_tilde_verbose(t_orbamic_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

void* orbamic_tilde_new(t_floatarg)
{
    return orba::create<t_orbamic_tilde>(orbamic_tilde_class, orbamicProgram, 3, 2);
}

void orbamic_tilde_setup(void)
{
    orbamic_tilde_class = orba::registerClass<t_orbamic_tilde>(
        "orbamic~", orbamic_tilde_new, orbamic_tilde_dsp,
        {{"azimuth", orba::method(orbamic_tilde_azimuth)},
         {"elevation", orba::method(orbamic_tilde_elevation)},
         {"angle", orba::method(orbamic_tilde_angle)},
         {"pattern", orba::method(orbamic_tilde_pattern)},
         {"verbose", orba::method(orbamic_tilde_verbose)},
         {"glide", orba::method(orba::setGlide<t_orbamic_tilde>)}});
}
}
