// The shape orbazoom~ and orbaplane~ share: turn the field so that one
// direction (azimuth A, elevation E) lies on +X, act on the turned field,
// turn it back. The two turns use eight glided coefficients, in the order of
// the records' `target` and `smooth` arrays:
//   onto X:  cos A, cos E, sin A, sin E
//   back:    cos A, cos E, sin(-A), sin(-E)
// With A = -phi and E = -psi the direction is (cos psi cos phi,
// cos psi sin phi, sin psi): phi from the front towards the left, psi up.
//
// While the coefficients glide, (cos E, sin E) is not a unit pair, so the
// field's X and Z shrink a little mid-glide; both turns use the same pair,
// so once settled the round trip is exact again.
#pragma once

#include <cmath>
#include <type_traits>

#include "../dsp/denormal.h"
#include "../dsp/glide.h"
#include "../dsp/lanes.h"
#include "../dsp/wide.h"
#include "../pd/frame.h"

namespace orba {
namespace axis {

// Offsets inside the turns. orbazoom~ has none there (its offsets sit on the
// targets and the inputs); orbaplane~ adds kAntiDenormal after every multiply-add,
// three times on the sideways component of the first turn.
enum class Offsets { none, everyStep };

// The eight targets of a block, each plus `offset` when one is asked for.
// The library sine is odd to the bit for every angle the messages and the
// start values give (checked against sin(-A) for every float 0..1 through
// both azimuth conversions and the elevation one), so sin(-A) is -sin A.
template <bool WithOffset>
inline void targets(double (&t)[8], double A, double E)
{
    const double cA = std::cos(A), cE = std::cos(E), sA = std::sin(A), sE = std::sin(E);
    const double sNegA = -sA, sNegE = -sE;
    if constexpr (WithOffset) {
        t[0] = cA + kAntiDenormal; t[1] = cE + kAntiDenormal; t[2] = sA + kAntiDenormal; t[3] = sE + kAntiDenormal;
        t[4] = cA + kAntiDenormal; t[5] = cE + kAntiDenormal; t[6] = sNegA + kAntiDenormal; t[7] = sNegE + kAntiDenormal;
    } else {
        t[0] = cA; t[1] = cE; t[2] = sA; t[3] = sE;
        t[4] = cA; t[5] = cE; t[6] = sNegA; t[7] = sNegE;
    }
}

// The nine working values of a block in locals (the eight coefficients and
// the amount), with their shares of the targets fixed for the block. One
// whose target is exactly 0 (an azimuth of 0 has sin A = 0 without an
// offset; "zoom" or "mirror" 0.5 has an amount of 0) is flushed when the
// block takes it and when it goes back to the record (dsp/denormal.h).
struct Glide {
    double c[8];
    double share[8];
    double amount;
    double amountShare;

    Glide(const double (&smooth)[8], const double (&target)[8], double working, double goal)
    {
        for (int k = 0; k < 8; k++) {
            c[k] = flushTiny(smooth[k]);
            share[k] = targetShare(target[k]);
        }
        amount = flushTiny(working);
        amountShare = targetShare(goal);
    }

    // After the sample's outputs are written.
    void step()
    {
#pragma GCC unroll 8
        for (int k = 0; k < 8; k++) c[k] = glide(c[k], share[k]);
        amount = glide(amount, amountShare);
    }

    void store(double (&smooth)[8], double& working) const
    {
        for (int k = 0; k < 8; k++) smooth[k] = flushTiny(c[k]);
        working = flushTiny(amount);
    }
};

// Two samples' working values side by side, lane 0 the earlier.
struct WorkingPair {
    Pair c[8];
    Pair amount;
};

template <class T>
struct Vec {
    T x, y, z;
};

// A sample's four outputs before their last rounding to float.
template <class T>
struct Quad {
    T w, x, y, z;
};

template <Offsets O, class T>
inline T pad(T v)
{
    if constexpr (O == Offsets::everyStep) return v + T(kAntiDenormal);
    else return v;
}

// The direction onto +X: first about Z (azimuth), then in the X-Z plane
// (elevation). Returns x along the direction, y and z across it.
template <Offsets O, class G, class T>
inline Vec<T> onto(const G& g, T x, T y, T z)
{
    const T cA = g.c[0], cE = g.c[1], sA = g.c[2], sE = g.c[3];
    const T x1 = pad<O>(x * cA - y * sA);
    const T y1 = pad<O>(pad<O>(pad<O>(x * sA + y * cA)));
    const T x2 = pad<O>(x1 * cE - z * sE);
    const T z2 = pad<O>(x1 * sE + z * cE);
    return {x2, y1, z2};
}

// Back again: the X-Z plane first, then about Z. `xz` is x after the first
// of the two, which the records keep.
template <Offsets O, class G, class T>
inline Vec<T> back(const G& g, const Vec<T>& v, T& xz)
{
    const T cA = g.c[4], cE = g.c[5], sA = g.c[6], sE = g.c[7];
    const T x4 = pad<O>(v.x * cE - v.z * sE);
    const T z4 = pad<O>(v.x * sE + v.z * cE);
    const T x5 = pad<O>(x4 * cA - v.y * sA);
    const T y5 = pad<O>(x4 * sA + v.y * cA);
    xz = x4;
    return {x5, y5, z4};
}

// One sample j through `act`, its outputs written: what both paths do with
// a block's last sample, whose intermediate values the record keeps.
template <class G, class A, class Act, class Keep>
inline void single(const G& g, const A& a, const t_sample* const* in, t_sample* const* out, int j,
                   Act& act, Keep keep)
{
    const Quad<double> o =
        act(g, a, widen1(in[0] + j), widen1(in[1] + j), widen1(in[2] + j), widen1(in[3] + j), keep);
    narrow1(o.w, out[0] + j);
    narrow1(o.x, out[1] + j);
    narrow1(o.y, out[2] + j);
    narrow1(o.z, out[3] + j);
}

// Samples a resting block is taken in: few enough for the chunk's values to
// stay in the first cache level, many enough to fill vector lanes.
constexpr int kChunk = 64;

// A block whose nine working values are all at rest: they are held, the
// amount's terms are computed once, and each sample's operations run across
// a chunk of samples in vector lanes (an AVX2 clone where the processor has
// it), every lane in the order of the sample-by-sample code: the same
// samples. All of a chunk's inputs are read before any of its outputs is
// written (Pd may hand an inlet and an outlet the same buffer).
template <class Terms, class Act>
ORBA_WIDE void held(const Glide& g, const t_sample* const* in,
          t_sample* const* out, int n,
          Terms& terms, Act& act)
{
    const auto a = terms(g.amount);
    for (int at = 0, len = 0; at < n - 1; at += len) {
        len = n - 1 - at < kChunk ? n - 1 - at : kChunk;
        double v[4][kChunk], o[4][kChunk];
        for (int c = 0; c < 4; c++)
            for (int i = 0; i < len; i++) v[c][i] = in[c][at + i];
        for (int i = 0; i < len; i++) {
            const Quad<double> q = act(g, a, v[0][i], v[1][i], v[2][i], v[3][i], std::false_type{});
            o[0][i] = q.w, o[1][i] = q.x, o[2][i] = q.y, o[3][i] = q.z;
        }
        for (int c = 0; c < 4; c++)
            for (int i = 0; i < len; i++) out[c][at + i] = static_cast<t_sample>(o[c][i]);
    }
    single(g, a, in, out, n - 1, act, std::true_type{});
}

// The perform routine of both classes: w[1] the instance, w[2..5] the W, X,
// Y, Z inputs, w[6..9] the outputs, w[10] the block size. The targets are
// computed once, unless `current` says the stored ones are still the block's.
// `terms(u)` gives what a sample's amount u makes of it, `act(g, terms, W, X,
// Y, Z, keep)` one sample's outputs from its inputs, for a single sample
// (double) or two at once (Pair); `keep` is true only for the block's last
// sample, whose intermediate values the record keeps. All inputs of a sample
// are read before any of its outputs is written (Pd may hand an inlet and an
// outlet the same buffer); then every working value glides one step, unless
// all of them are at rest.
template <bool TargetOffset, class Terms, class Act>
inline t_int* perform(t_int* w, double (&target)[8], bool current, double (&smooth)[8], double A,
                      double E, double& working, double goal, Terms&& terms, Act&& act)
{
    const t_sample* in[4] = {vectorArg(w, 2), vectorArg(w, 3), vectorArg(w, 4), vectorArg(w, 5)};
    t_sample* out[4] = {vectorArg(w, 6), vectorArg(w, 7), vectorArg(w, 8), vectorArg(w, 9)};
    const int n = blockArg(w, 10);
    if (!current) targets<TargetOffset>(target, A, E);
    Glide g(smooth, target, working, goal);
    if (n > 0 && atRest(smooth, target, 8) && atRest(working, goal)) {
        held(g, in, out, n, terms, act);
        g.store(smooth, working);
        return w + 11;
    }
    // Pairs up to the last sample or two, which go singly.
    const int paired = n > 1 ? (n - 1) / 2 * 2 : 0;
    int i = 0;
    for (; i < paired; i += 2) {
        // The two samples' working values: the glide goes on one sample
        // at a time, the coefficients in pairs as they lie in the record.
        WorkingPair p;
        double now[8];
        for (int k = 0; k < 8; k++) now[k] = g.c[k];
        const double amountNow = g.amount;
        g.step();
        for (int k = 0; k < 8; k++) p.c[k] = Pair(now[k], g.c[k]);
        p.amount = Pair(amountNow, g.amount);
        g.step();
        const Quad<Pair> o = act(p, terms(p.amount), widen(in[0] + i), widen(in[1] + i),
                                 widen(in[2] + i), widen(in[3] + i), std::false_type{});
        narrow(o.w, out[0] + i);
        narrow(o.x, out[1] + i);
        narrow(o.y, out[2] + i);
        narrow(o.z, out[3] + i);
    }
    for (; i < n - 1; i++) {
        single(g, terms(g.amount), in, out, i, act, std::false_type{});
        g.step();
    }
    if (n > 0) {
        single(g, terms(g.amount), in, out, n - 1, act, std::true_type{});
        g.step();
    }
    g.store(smooth, working);
    return w + 11;
}

// The direction and amount messages of both classes: 0..1, posted as
// clamped. The azimuth's sign is each class's own.
template <class Record>
inline void setAzimuth(Record* x, t_floatarg a, double (*toRad)(double))
{
    setParam(x, x->azimuth, a, kUnit, "Changed azimuth to %f\n",
             [x, toRad](double v) { x->azimuth_rad = toRad(v); });
}

template <class Record>
inline void setElevation(Record* x, t_floatarg a)
{
    setParam(x, x->elevation, a, kUnit, "Changed elevation to %f\n",
             [x](double v) { x->elevation_rad = elevationRad(v); });
}

template <class Record>
inline void setAmount(Record* x, t_float& field, double& amt, t_floatarg a, const char* text)
{
    setParam(x, field, a, kUnit, text, [&amt](double v) { amt = amount(v); });
}

}  // namespace axis
}  // namespace orba
