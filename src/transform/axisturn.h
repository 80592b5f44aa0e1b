// The DSP orbazoom~ and orbaplane~ share, free of Pd: turn the field so that one
// direction (azimuth A, elevation E) lies on +X, act on the turned field,
// turn it back. The two turns use eight glided coefficients, in the order of
// the records' `target` and `smooth` arrays:
//   onto X:  cos A, cos E, sin A, sin E
//   back:    cos A, cos E, sin(-A), sin(-E)
// With A = -phi and E = -psi the direction is (cos psi cos phi,
// cos psi sin phi, sin psi): phi from the front towards the left, psi up.
// The ninth working value is the object's amount (the zoom's u, the mirror's m).
//
// A and E glide along their arcs (engine/arc.h), so the two turns stay turns
// throughout a glide and the round trip keeps the field as it is.
#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "engine/arc.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/motion.h"
#include "engine/processor.h"
#include "engine/wide.h"

namespace orba {
namespace axis {

// Offsets inside the turns. orbazoom~ has none there (its offsets sit on the
// targets and the inputs); orbaplane~ adds the offset after every
// multiply-add, three times on the sideways component of the first turn.
enum class Offsets { none, everyStep };

// The eight targets of a block, each plus `offset` when one is asked for.
// The library sine is odd to the bit for every angle the messages and the
// start values give (checked against sin(-A) for every float 0..1 through
// both azimuth conversions and the elevation one), so sin(-A) is -sin A.
template <bool WithOffset>
inline void targets(double (&t)[8], double A, double E)
{
    const double e = WithOffset ? kAntiDenormal : 0;
    const double cA = std::cos(A), cE = std::cos(E), sA = std::sin(A), sE = std::sin(E);
    const double sNegA = -sA, sNegE = -sE;
    if constexpr (WithOffset) {
        t[0] = cA + e; t[1] = cE + e; t[2] = sA + e; t[3] = sE + e;
        t[4] = cA + e; t[5] = cE + e; t[6] = sNegA + e; t[7] = sNegE + e;
    } else {
        t[0] = cA; t[1] = cE; t[2] = sA; t[3] = sE;
        t[4] = cA; t[5] = cE; t[6] = sNegA; t[7] = sNegE;
    }
}

// The nine working values in the engine's bank: the eight coefficients, then
// the amount. One whose target is exactly 0 (an azimuth of 0 has sin A = 0
// without an offset; "zoom" or "mirror" 0.5 has an amount of 0) is flushed
// by the bank (engine/denormal.h).
constexpr std::size_t kAmount = 8;

template <class Record>
constexpr Slots<9> slots(std::size_t working, std::size_t goal)
{
    Slots<9> s{};
    for (std::size_t k = 0; k < 8; k++) {
        s.working[k] = offsetof(Record, smooth) + k * sizeof(double);
        s.target[k] = offsetof(Record, target) + k * sizeof(double);
    }
    s.working[kAmount] = working;
    s.target[kAmount] = goal;
    return s;
}

// What both classes' kernels keep beyond their record: the glide state and
// the look's two angles along their arcs; and the nine working values, at
// the offsets `Amount::of<Fields>()` gives.
template <class Amount>
struct Kernel : Motion {
    Arcs arcs;

    template <class Fields, class Visit>
    void forEachState(Fields& x, Visit& visit)
    {
        forEachSlot(x, Amount::template of<Fields>(), visit);
        forEachArcState(arcs, visit);
    }
};

// A sample's eight coefficients.
struct Turns {
    double c[8];
};

template <class Rows>
inline Turns turnsAt(const Rows& r, int i)
{
    return {{r(0, i), r(1, i), r(2, i), r(3, i), r(4, i), r(5, i), r(6, i), r(7, i)}};
}

struct Vec {
    double x, y, z;
};

// A sample's four outputs before their last rounding to the sample type.
struct Outputs {
    double w, x, y, z;
};

template <Offsets O>
inline double pad(double v)
{
    if constexpr (O == Offsets::everyStep) return v + kAntiDenormal;
    else return v;
}

// The direction onto +X: first about Z (azimuth), then in the X-Z plane
// (elevation). Returns x along the direction, y and z across it.
template <Offsets O>
inline Vec onto(const Turns& g, double x, double y, double z)
{
    const double cA = g.c[0], cE = g.c[1], sA = g.c[2], sE = g.c[3];
    const double x1 = pad<O>(x * cA - y * sA);
    const double y1 = pad<O>(pad<O>(pad<O>(x * sA + y * cA)));
    const double x2 = pad<O>(x1 * cE - z * sE);
    const double z2 = pad<O>(x1 * sE + z * cE);
    return {x2, y1, z2};
}

// Back again: the X-Z plane first, then about Z. `xz` is x after the first
// of the two, which the records keep.
template <Offsets O>
inline Vec back(const Turns& g, const Vec& v, double& xz)
{
    const double cA = g.c[4], cE = g.c[5], sA = g.c[6], sE = g.c[7];
    const double x4 = pad<O>(v.x * cE - v.z * sE);
    const double z4 = pad<O>(v.x * sE + v.z * cE);
    const double x5 = pad<O>(x4 * cA - v.y * sA);
    const double y5 = pad<O>(x4 * sA + v.y * cA);
    xz = x4;
    return {x5, y5, z4};
}


// Each angle's rows: its cosine and sine for the turn onto X, its cosine and
// minus its sine for the turn back.
constexpr ArcPair kAnglePairs[2][2] = {{{0, 2, 1}, {4, 6, -1}}, {{1, 3, 1}, {5, 7, -1}}};

// What both classes hand the block: where their amount glides, `terms(u)`
// (what a sample's amount makes of it) and `act(x, turns, terms, W, X, Y, Z,
// keep)`, one sample's outputs from its inputs; `keep` is true only for the
// block's last sample, whose intermediate values the record x keeps.
// TargetOffset: the targets carry the offset; `inside`: the coefficients'
// pairs may lie inside the unit circle (engine/arc.h).
template <bool TargetOffset, class Terms, class Act>
struct Transform {
    Slots<9> slots;
    Terms terms;
    Act act;
    bool inside;
};

template <bool TargetOffset, class Terms, class Act>
constexpr Transform<TargetOffset, Terms, Act> transform(const Slots<9>& s, Terms terms, Act act,
                                                        bool inside = false)
{
    return {s, terms, act, inside};
}

// The block of both classes: in W, X, Y, Z, out the same. The targets are
// computed from A and E once a handler changed what they come from; then
// the block goes through the glide engine chunk by chunk, all of a chunk's
// inputs read before any of its outputs is written (Pd may hand an inlet and
// an outlet the same buffer), and the last sample once more for what the
// record keeps of it.
template <bool TargetOffset, class Fields, class Terms, class Act, class Sample>
ORBA_INLINE inline void process(Fields& x, Motion& m, Arcs& arcs, double A, double E,
                                const Transform<TargetOffset, Terms, Act>& t, const Sample* const in[4],
                                Sample* const out[4], int n)
{
    const double offset = TargetOffset ? kAntiDenormal : 0;
    if (m.takeStale()) {
        targets<TargetOffset>(x.target, A, E);
        for (int j = 0; j < 2; j++)
            begin(arcs.arc[j], x.smooth[kAnglePairs[j][0].s] - offset, x.smooth[kAnglePairs[j][0].c] - offset,
                  t.inside);
    }
    const double set[2] = {A, E};
    // At rest nothing steers (nothing was steering when it came to rest, and
    // a handler since would have woken it): the arcs are left unasked.
    glideBlock<kChunk>(&x, t.slots, m, n, [&](const auto& c, int start, auto len) ORBA_INLINE {
        double v[4][kChunk], o[4][kChunk];
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < len; i++) v[j][i] = in[j][start + i];
        for (int i = 0; i < len; i++) {
            const Outputs q = t.act(x, turnsAt(c, i), t.terms(c(kAmount, i)), v[0][i], v[1][i],
                                    v[2][i], v[3][i], std::false_type{});
            o[0][i] = q.w, o[1][i] = q.x, o[2][i] = q.y, o[3][i] = q.z;
        }
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < len; i++) out[j][start + i] = static_cast<Sample>(o[j][i]);
        // The block's last sample once more, for what the record keeps of it:
        // from the chunk's own rows and inputs, while they are at hand.
        if (start + len == n) {
            const int i = len - 1;
            t.act(x, turnsAt(c, i), t.terms(c(kAmount, i)), v[0][i], v[1][i], v[2][i], v[3][i],
                  std::true_type{});
        }
    }, [&](Bank<9>& b, int most) ORBA_INLINE {
        return steer(b, arcs, set, kAnglePairs, x.target, m.pace, most);
    }, !m.resting && steering<2>(arcs));
}

}  // namespace axis
}  // namespace orba
