// orbaproc~'s signal processing, free of Pd: turns of the whole field about
// the vertical axis (rotate, X-Y plane), the front-back axis (tilt, Y-Z
// plane) and the left-right axis (tumble, X-Z plane), in one of six fixed
// orders (turns about different axes do not commute). X points to the
// front, Y to the left, Z up. W is omnidirectional and passes as its own
// bits. The angles, the coefficients and what the record keeps of the last
// sample are fields of the published record (`Fields`, t_orbaproc_tilde);
// the glide state and the arcs are the Dsp's.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/arc.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/motion.h"
#include "engine/processor.h"
#include "engine/wide.h"

namespace orba::proc {

// Places in `smooth` and `target`: the three sines, then the three cosines.
enum Coef { sinRotate, sinTumble, sinTilt, cosRotate, cosTumble, cosTilt };

// A turn replaces two of x, y, z (a and b, indices into {x, y, z}) and leaves
// the third alone.
enum class Turn { rotate, tilt, tumble };

template <Turn T>
struct Plane;
template <>
struct Plane<Turn::rotate> {
    static constexpr int a = 0, b = 1, sin = sinRotate, cos = cosRotate;
};
template <>
struct Plane<Turn::tilt> {
    static constexpr int a = 1, b = 2, sin = sinTilt, cos = cosTilt;
};
template <>
struct Plane<Turn::tumble> {
    static constexpr int a = 0, b = 2, sin = sinTumble, cos = cosTumble;
};

// x, y, z of a chunk's samples, one row each.
using Components = double[3][kChunk];

// (a, b) of sample i turned by the angle with sine s and cosine c, both
// right-hand sides from before the turn; the offset follows each multiply-add.
template <Turn T>
inline void turn(Components& v, int i, double s, double c)
{
    constexpr int a = Plane<T>::a, b = Plane<T>::b;
    const double va = v[a][i], vb = v[b][i];
    v[a][i] = va * c - vb * s + kAntiDenormal;
    v[b][i] = va * s + vb * c + kAntiDenormal;
}

// The field functions' turn of x, y, z in place: no offset at all (not even
// + 0, which would turn -0 into +0).
template <Turn T>
inline void turnField(double* xyz, double angle)
{
    constexpr int a = Plane<T>::a, b = Plane<T>::b;
    const double s = std::sin(angle), c = std::cos(angle);
    const double va = xyz[a], vb = xyz[b];
    xyz[a] = va * c - vb * s;
    xyz[b] = va * s + vb * c;
}

// The six working values as they glide, in the order of `smooth`.
template <class Fields>
constexpr Slots<6> coefSlots()
{
    Slots<6> s{};
    for (std::size_t k = 0; k < 6; k++) {
        s.working[k] = offsetof(Fields, smooth) + k * sizeof(double);
        s.target[k] = offsetof(Fields, target) + k * sizeof(double);
    }
    return s;
}

// Each angle's rows in the bank: its cosine and its sine.
constexpr ArcPair kAnglePairs[3][1] = {
    {{cosRotate, sinRotate, 1}}, {{cosTilt, sinTilt, 1}}, {{cosTumble, sinTumble, 1}}};

// The row of the six orders: the whole part of the order by comparisons
// alone, so no value of the float ever goes through a conversion to int;
// anything below 1 is row 0.
inline int row(float order)
{
    int r = 0;
    for (int k = 1; k < 6; k++)
        if (order >= k) r = k;
    return r;
}

// The six orders, by row: the turns first to last.
constexpr Turn kOrders[6][3] = {
    {Turn::rotate, Turn::tilt, Turn::tumble}, {Turn::rotate, Turn::tumble, Turn::tilt},
    {Turn::tilt, Turn::rotate, Turn::tumble}, {Turn::tilt, Turn::tumble, Turn::rotate},
    {Turn::tumble, Turn::rotate, Turn::tilt}, {Turn::tumble, Turn::tilt, Turn::rotate}};

struct Kernel;

// One block of the turns in row R's order, built with its vector clones in
// a unit of its own (rows.h): the six orders inlined into one routine took
// half a minute to compile, and a block runs one of them only.
template <int R, class Fields, class Sample>
void turnedRow(Kernel& k, Fields& x, const Sample* const* in, Sample* const* out, int n);

template <class Fields, class Sample>
using RowBlock = void (*)(Kernel&, Fields&, const Sample* const*, Sample* const*, int);

// The six rows' blocks, by row.
template <class Fields, class Sample>
constexpr RowBlock<Fields, Sample> kRowBlocks[6] = {
    &turnedRow<0, Fields, Sample>, &turnedRow<1, Fields, Sample>, &turnedRow<2, Fields, Sample>,
    &turnedRow<3, Fields, Sample>, &turnedRow<4, Fields, Sample>, &turnedRow<5, Fields, Sample>};

struct Kernel : Motion {
    Arcs arcs;  // the three angles, gliding along their arcs

    // Sines 1 and cosines 0: a new object starts a quarter turn off in every
    // turn and glides to its angles over the first few thousand samples.
    template <class Fields>
    void reset(Fields& x)
    {
        x.rotate_rad = 0;
        x.tilt_rad = 0;
        x.tumble_rad = 0;
        const double start[6] = {1, 1, 1, 0, 0, 0};
        for (int k = 0; k < 6; k++) x.smooth[k] = start[k];
        order = -1;
        restart();
    }

    // A block: in W, X, Y, Z, out the same, the turns in the order the
    // record's `order` names (fixed at creation).
    template <class Fields, class Sample>
    void process(Fields& x, const Sample* const* in, Sample* const* out, int n)
    {
        if (order < 0) order = row(x.order);
        kRowBlocks<Fields, Sample>[order](*this, x, in, out, n);
    }

    // The six working values and their targets, and the arcs' angles, lengths
    // and steps within their segment.
    template <class Fields, class Visit>
    void forEachState(Fields& x, Visit& visit)
    {
        forEachSlot(x, coefSlots<Fields>(), visit);
        forEachArcState(arcs, visit);
    }

    // The block chunk by chunk: the chunk's inputs into locals (all of them
    // before any output is written: Pd may hand an outlet the buffer of an
    // inlet), each turn over the whole chunk with the working values' rows,
    // then the outputs. The record keeps the last input sample and its x, y,
    // z after the last turn.
    template <Turn A, Turn B, Turn C, class Fields, class Sample>
    ORBA_INLINE void turned(Fields& x, const Sample* const* in, Sample* const* out, int n)
    {
        if (takeStale()) aim(x);
        if (n <= 0) return;
        static constexpr Slots<6> kCoefs = coefSlots<Fields>();
        const Sample *inW = in[0], *inX = in[1], *inY = in[2], *inZ = in[3];
        Sample *outW = out[0], *outX = out[1], *outY = out[2], *outZ = out[3];
        decltype(x.cur) cur{};
        double step[3] = {0, 0, 0};
        glideBlock<kChunk>(&x, kCoefs, *this, n, [&](const auto& c, int at, auto len) ORBA_INLINE {
            Components v;
            SampleBits<Sample> w[kChunk];
            std::memcpy(w, inW + at, sizeof(Sample) * len);
            for (int i = 0; i < len; i++) v[0][i] = inX[at + i];
            for (int i = 0; i < len; i++) v[1][i] = inY[at + i];
            for (int i = 0; i < len; i++) v[2][i] = inZ[at + i];
            const int last = at + len - 1;
            static_assert(sizeof cur.w == sizeof(Sample));
            std::memcpy(&cur.w, &inW[last], sizeof cur.w);
            cur.x = inX[last];
            cur.y = inY[last];
            cur.z = inZ[last];
            for (int i = 0; i < len; i++) turn<A>(v, i, c(Plane<A>::sin, i), c(Plane<A>::cos, i));
            for (int i = 0; i < len; i++) turn<B>(v, i, c(Plane<B>::sin, i), c(Plane<B>::cos, i));
            for (int i = 0; i < len; i++) turn<C>(v, i, c(Plane<C>::sin, i), c(Plane<C>::cos, i));
            std::memcpy(outW + at, w, sizeof(Sample) * len);
            for (int i = 0; i < len; i++) outX[at + i] = static_cast<Sample>(v[0][i]);
            for (int i = 0; i < len; i++) outY[at + i] = static_cast<Sample>(v[1][i]);
            for (int i = 0; i < len; i++) outZ[at + i] = static_cast<Sample>(v[2][i]);
            for (int k = 0; k < 3; k++) step[k] = v[k][len - 1];
        }, [&](Bank<6>& b, int most) ORBA_INLINE {
            const double set[3] = {x.rotate_rad, x.tilt_rad, x.tumble_rad};
            return steer(b, arcs, set, kAnglePairs, x.target, pace, most);
        }, !resting && steering<3>(arcs));  // at rest nothing steers (axisturn.h)
        x.cur = cur;
        for (int k = 0; k < 3; k++) x.step[k] = step[k];
    }

private:
    int order = -1;  // the row of the record's order, fixed at creation, once read

    // The targets, once a handler changed an angle; each angle glides along
    // its arc from where it is (a fresh object's quarter turns too). Out of
    // the perform routine: kept in, its registers and stack would be set up
    // for every block.
    template <class Fields>
    __attribute__((noinline)) void aim(Fields& x)
    {
        x.target[sinRotate] = std::sin(x.rotate_rad) + kAntiDenormal;
        x.target[sinTumble] = std::sin(x.tumble_rad) + kAntiDenormal;
        x.target[sinTilt] = std::sin(x.tilt_rad) + kAntiDenormal;
        x.target[cosRotate] = std::cos(x.rotate_rad) + kAntiDenormal;
        x.target[cosTumble] = std::cos(x.tumble_rad) + kAntiDenormal;
        x.target[cosTilt] = std::cos(x.tilt_rad) + kAntiDenormal;
        for (int j = 0; j < 3; j++)
            begin(arcs.arc[j], x.smooth[kAnglePairs[j][0].s] - kAntiDenormal,
                  x.smooth[kAnglePairs[j][0].c] - kAntiDenormal);
    }
};

template <class Fields>
using Dsp = Bound<Kernel, Fields>;

}  // namespace orba::proc
