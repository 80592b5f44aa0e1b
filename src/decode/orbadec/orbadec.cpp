// ------------------------ orbadec~ -----------------------------
// B-format to fixed loudspeaker layouts. X points to the front, Y to the left,
// Z up; a loudspeaker's azimuth counts from straight ahead towards the left.
// Layouts 0 to 5 share one rule: W raised by 3 dB and shared among the N
// loudspeakers (10^(3/20)/N), X, Y, Z weighted by the loudspeaker's direction
// over N, all times an overall gain. Nothing glides: the matrices never change.
#include "orbadec.h"

#include <cstddef>
#include <utility>

#include "engine/chunks.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbadec_tilde_class;

namespace {

using orba::kChunk;

// One loudspeaker feed. A weight of 0 means the input does not enter the
// feed at all: no term is computed, so an infinite Z cannot reach a
// horizontal layout as NaN.
struct Feed {
    double w, x, y, z;
};

template <std::size_t N>
struct Matrix {
    double gain;
    Feed feeds[N];
};

constexpr double cW8 = 0.1765671930778443;  // 10^(3/20)/8
constexpr double cW4 = 0.3531343861556886;  // 10^(3/20)/4
constexpr double cW6 = 0.2354229241037924;  // 10^(3/20)/6

// 0: cube, lower ring then upper ring, each front left, front right, back right, back left.
constexpr double d0 = 0.075;
constexpr Matrix<8> cube{6.025595860743578,
                         {{cW8, +d0, +d0, -d0}, {cW8, +d0, -d0, -d0},
                          {cW8, -d0, -d0, -d0}, {cW8, -d0, +d0, -d0},
                          {cW8, +d0, +d0, +d0}, {cW8, +d0, -d0, +d0},
                          {cW8, -d0, -d0, +d0}, {cW8, -d0, +d0, +d0}}};

// 1: square at 45, 315, 225, 135 degrees.
constexpr double d1 = 0.17698644609603448;  // 10^(-3/20)/4
constexpr Matrix<4> square{2.9853826189179595,
                           {{cW4, +d1, +d1, 0}, {cW4, +d1, -d1, 0},
                            {cW4, -d1, -d1, 0}, {cW4, -d1, +d1, 0}}};

// 2: rectangle, wider than deep: front left, front right, back right, back left.
constexpr double dy2 = 0.125;
constexpr Matrix<4> rectangle{2.9853826189179595,
                              {{cW4, +d1, +dy2, 0}, {cW4, +d1, -dy2, 0},
                               {cW4, -d1, -dy2, 0}, {cW4, -d1, +dy2, 0}}};

// 3: hexagon at 30, 90, 150, 210, 270, 330 degrees.
constexpr double a3 = 0.14433333333333334, b3 = 0.08333333333333333, c3 = 0.16666666666666666;
constexpr Matrix<6> hexagon{4.623810213992603,
                            {{cW6, +a3, +b3, 0}, {cW6, 0, +c3, 0}, {cW6, -a3, +b3, 0},
                             {cW6, -a3, -b3, 0}, {cW6, 0, -c3, 0}, {cW6, +a3, -b3, 0}}};

// 4: octagon at 22.5 + k × 45 degrees, the first left of straight ahead.
constexpr double a4 = 0.1154875, b4 = 0.0478375;
constexpr Matrix<8> octagon1{6.165950018614821,
                             {{cW8, +a4, +b4, 0}, {cW8, +b4, +a4, 0},
                              {cW8, -b4, +a4, 0}, {cW8, -a4, +b4, 0},
                              {cW8, -a4, -b4, 0}, {cW8, -b4, -a4, 0},
                              {cW8, +b4, -a4, 0}, {cW8, +a4, -b4, 0}}};

// 5: octagon at k × 45 degrees, the first straight ahead.
constexpr double c5 = 0.125, e5 = 0.08849322304801724;
constexpr Matrix<8> octagon2{6.025595860743578,
                             {{cW8, +c5, 0, 0}, {cW8, +e5, +e5, 0},
                              {cW8, 0, +c5, 0}, {cW8, -e5, +e5, 0},
                              {cW8, -c5, 0, 0}, {cW8, -e5, -e5, 0},
                              {cW8, 0, -c5, 0}, {cW8, +e5, -e5, 0}}};

// 6: stereo pair, left and right; not the 1/N rule.
constexpr Matrix<2> stereo{1.5488166189124812,
                           {{0.7079457843841379, 0, +0.5, 0}, {0.7079457843841379, 0, -0.5, 0}}};

// Sum in the order W, X, Y, Z, then the overall gain, then round to float.
template <const auto& M, std::size_t K>
inline t_sample feed(double W, double X, double Y, double Z)
{
    constexpr Feed f = M.feeds[K];
    double sum = f.w * W;
    if constexpr (f.x != 0) sum += f.x * X;
    if constexpr (f.y != 0) sum += f.y * Y;
    if constexpr (f.z != 0) sum += f.z * Z;
    return static_cast<t_sample>(M.gain * sum);
}

// The inputs are copied a chunk at a time before any feed is written, so an
// outlet that shares its buffer with an inlet (Pd does this) cannot change
// what the later feeds read; each feed is then one straight loop.

template <const auto& M, std::size_t K, class Len>
inline ORBA_INLINE void feedChunk(const double (&in)[4][kChunk], t_sample* out, Len n)
{
    for (int i = 0; i < n; i++) out[i] = feed<M, K>(in[0][i], in[1][i], in[2][i], in[3][i]);
}

template <const auto& M, std::size_t... K>
inline ORBA_INLINE t_int* decode(t_int* w, std::index_sequence<K...>)
{
    constexpr int N = sizeof...(K);
    t_orbadec_tilde* x = orba::instanceArg<t_orbadec_tilde>(w);
    const t_sample* inW = orba::vectorArg(w, 2);
    const t_sample* inX = orba::vectorArg(w, 3);
    const t_sample* inY = orba::vectorArg(w, 4);
    const t_sample* inZ = orba::vectorArg(w, 5);
    t_sample* out[N] = {orba::vectorArg(w, 6 + static_cast<int>(K))...};
    const int n = orba::blockArg(w, 6 + N);

    double in[4][kChunk];  // widened once, read by every feed
    orba::inChunks<kChunk>(n, [&](int start, auto len) ORBA_INLINE {
        for (int i = 0; i < len; i++) {
            in[0][i] = inW[start + i];
            in[1][i] = inX[start + i];
            in[2][i] = inY[start + i];
            in[3][i] = inZ[start + i];
        }
        (feedChunk<M, K>(in, out[K] + start, len), ...);
    });
    // The routine's working fields keep the last sample, as if written per sample.
    if (n > 0) {
        x->gain = M.gain;
        x->inw = in[0][(n - 1) % kChunk];
        x->inx = in[1][(n - 1) % kChunk];
        x->iny = in[2][(n - 1) % kChunk];
        x->inz = in[3][(n - 1) % kChunk];
    }
    return w + N + 7;
}

template <const auto& M>
inline ORBA_INLINE t_int* decode(t_int* w)
{
    constexpr std::size_t N = sizeof(M.feeds) / sizeof(M.feeds[0]);
    return decode<M>(w, std::make_index_sequence<N>{});
}

struct Layout {
    const char* name;
    int outlets;
    t_perfroutine perform;
};

const Layout layouts[8] = {
    {"Cubic Decoder\n", 8, orbadec_tilde_perform0},
    {"Square Decoder\n", 4, orbadec_tilde_perform1},
    {"Rectangular Decoder\n", 4, orbadec_tilde_perform2},
    {"Hexagonal Decoder\n", 6, orbadec_tilde_perform3},
    {"Octagonal (type 1) Decoder\n", 8, orbadec_tilde_perform4},
    {"Octagonal (type 2) Decoder\n", 8, orbadec_tilde_perform5},
    {"Stereo Decoder\n", 2, orbadec_tilde_perform6},
    {"Mono Decoder\n", 2, orbadec_tilde_perform7},
};

inline void scheduleLayout(const Layout& l, t_orbadec_tilde* x, t_signal** sp)
{
    switch (l.outlets) {
    case 2: orba::schedule<6>(l.perform, x, sp); break;
    case 4: orba::schedule<8>(l.perform, x, sp); break;
    case 6: orba::schedule<10>(l.perform, x, sp); break;
    case 8: orba::schedule<12>(l.perform, x, sp); break;
    }
}

}  // namespace

extern "C" {

ORBA_WIDE t_int* orbadec_tilde_perform0(t_int* w) { return decode<cube>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform1(t_int* w) { return decode<square>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform2(t_int* w) { return decode<rectangle>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform3(t_int* w) { return decode<hexagon>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform4(t_int* w) { return decode<octagon1>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform5(t_int* w) { return decode<octagon2>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform6(t_int* w) { return decode<stereo>(w); }

// Mono: W on both outlets, the same 32 bits, no gain.
t_int* orbadec_tilde_perform7(t_int* w)
{
    t_orbadec_tilde* x = orba::instanceArg<t_orbadec_tilde>(w);
    const t_sample* inW = orba::vectorArg(w, 2);
    const t_sample* inX = orba::vectorArg(w, 3);
    const t_sample* inY = orba::vectorArg(w, 4);
    const t_sample* inZ = orba::vectorArg(w, 5);
    t_sample* out1 = orba::vectorArg(w, 6);
    t_sample* out2 = orba::vectorArg(w, 7);
    const int n = orba::blockArg(w, 8);
    for (int i = 0; i < n; i++) {
        const t_sample W = inW[i];
        x->inx = inX[i];
        x->iny = inY[i];
        x->inz = inZ[i];
        x->inw = W;
        out1[i] = W;
        out2[i] = W;
    }
    return w + 9;
}

void orbadec_tilde_dsp(t_orbadec_tilde* x, t_signal** sp)
{
    for (int k = 0; k < 8; k++)
        if (x->layout == k) scheduleLayout(layouts[k], x, sp);
}

// The layout is the whole part of the clamped argument: 2.5 decodes as the
// rectangle rather than leaving an object without outlets.
void* orbadec_tilde_new(t_floatarg arg)
{
    t_orbadec_tilde* x = reinterpret_cast<t_orbadec_tilde*>(pd_new(orbadec_tilde_class));
    x->layout = std::trunc(orba::clampChoice(arg, 7));
    orba::addSignalInlets(&x->x_obj, 3);
    for (int k = 0; k < 8; k++) {
        if (x->layout != k) continue;
        post("%s", layouts[k].name);
        for (x->outlets = 0; x->outlets < layouts[k].outlets; x->outlets++)
            orba::addSignalOutlets(&x->x_obj, 1);
    }
    return x;
}

void orbadec_tilde_setup(void)
{
    orbadec_tilde_class =
        orba::registerClass<t_orbadec_tilde>("orbadec~", orbadec_tilde_new, orbadec_tilde_dsp, {});
}
}
