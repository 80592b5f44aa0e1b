// orbadec~'s signal processing, free of Pd: B-format to fixed loudspeaker
// layouts. X points to the front, Y to the left, Z up; a loudspeaker's
// azimuth counts from straight ahead towards the left. Layouts 0 to 5 share
// one rule: W raised by 3 dB and shared among the N loudspeakers
// (10^(3/20)/N), X, Y, Z weighted by the loudspeaker's direction over N, all
// times an overall gain. Nothing glides and nothing is kept between blocks
// but the last sample, in the record (`Fields`, t_orbadec_tilde).
#pragma once

#include <cstddef>
#include <utility>

#include "engine/chunks.h"
#include "engine/constants.h"
#include "engine/processor.h"
#include "engine/wide.h"

namespace orba::dec {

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
inline constexpr Matrix<8> cube{6.025595860743578,
                         {{cW8, +d0, +d0, -d0}, {cW8, +d0, -d0, -d0},
                          {cW8, -d0, -d0, -d0}, {cW8, -d0, +d0, -d0},
                          {cW8, +d0, +d0, +d0}, {cW8, +d0, -d0, +d0},
                          {cW8, -d0, -d0, +d0}, {cW8, -d0, +d0, +d0}}};

// 1: square at 45, 315, 225, 135 degrees.
constexpr double d1 = 0.17698644609603448;  // 10^(-3/20)/4
inline constexpr Matrix<4> square{2.9853826189179595,
                           {{cW4, +d1, +d1, 0}, {cW4, +d1, -d1, 0},
                            {cW4, -d1, -d1, 0}, {cW4, -d1, +d1, 0}}};

// 2: rectangle, wider than deep: front left, front right, back right, back left.
constexpr double dy2 = 0.125;
inline constexpr Matrix<4> rectangle{2.9853826189179595,
                              {{cW4, +d1, +dy2, 0}, {cW4, +d1, -dy2, 0},
                               {cW4, -d1, -dy2, 0}, {cW4, -d1, +dy2, 0}}};

// 3: hexagon at 30, 90, 150, 210, 270, 330 degrees.
constexpr double a3 = 0.14433333333333334, b3 = 0.08333333333333333, c3 = 0.16666666666666666;
inline constexpr Matrix<6> hexagon{4.623810213992603,
                            {{cW6, +a3, +b3, 0}, {cW6, 0, +c3, 0}, {cW6, -a3, +b3, 0},
                             {cW6, -a3, -b3, 0}, {cW6, 0, -c3, 0}, {cW6, +a3, -b3, 0}}};

// 4: octagon at 22.5 + k × 45 degrees, the first left of straight ahead.
constexpr double a4 = 0.1154875, b4 = 0.0478375;
inline constexpr Matrix<8> octagon1{6.165950018614821,
                             {{cW8, +a4, +b4, 0}, {cW8, +b4, +a4, 0},
                              {cW8, -b4, +a4, 0}, {cW8, -a4, +b4, 0},
                              {cW8, -a4, -b4, 0}, {cW8, -b4, -a4, 0},
                              {cW8, +b4, -a4, 0}, {cW8, +a4, -b4, 0}}};

// 5: octagon at k × 45 degrees, the first straight ahead.
constexpr double c5 = 0.125, e5 = 0.08849322304801724;
inline constexpr Matrix<8> octagon2{6.025595860743578,
                             {{cW8, +c5, 0, 0}, {cW8, +e5, +e5, 0},
                              {cW8, 0, +c5, 0}, {cW8, -e5, +e5, 0},
                              {cW8, -c5, 0, 0}, {cW8, -e5, -e5, 0},
                              {cW8, 0, -c5, 0}, {cW8, +e5, -e5, 0}}};

// 6: stereo pair, left and right; not the 1/N rule.
inline constexpr Matrix<2> stereo{1.5488166189124812,
                           {{0.7079457843841379, 0, +0.5, 0}, {0.7079457843841379, 0, -0.5, 0}}};

// Sum in the order W, X, Y, Z, then the overall gain, then round to the
// sample type.
template <const auto& M, std::size_t K, class Sample>
inline Sample feed(double W, double X, double Y, double Z)
{
    constexpr Feed f = M.feeds[K];
    double sum = f.w * W;
    if constexpr (f.x != 0) sum += f.x * X;
    if constexpr (f.y != 0) sum += f.y * Y;
    if constexpr (f.z != 0) sum += f.z * Z;
    return static_cast<Sample>(M.gain * sum);
}

// The inputs are copied a chunk at a time before any feed is written, so an
// outlet that shares its buffer with an inlet (Pd does this) cannot change
// what the later feeds read; each feed is then one straight loop.
template <const auto& M, std::size_t K, class Sample, class Len>
ORBA_INLINE inline void feedChunk(const double (&in)[4][kChunk], Sample* out, Len n)
{
    for (int i = 0; i < n; i++) out[i] = feed<M, K, Sample>(in[0][i], in[1][i], in[2][i], in[3][i]);
}

template <const auto& M, class Fields, class Sample, std::size_t... K>
ORBA_INLINE inline void decode(Fields& x, const Sample* const* in, Sample* const* out, int n,
                               std::index_sequence<K...>)
{
    const Sample *inW = in[0], *inX = in[1], *inY = in[2], *inZ = in[3];
    double v[4][kChunk];  // widened once, read by every feed
    inChunks<kChunk>(n, [&](int start, auto len) ORBA_INLINE {
        for (int i = 0; i < len; i++) {
            v[0][i] = inW[start + i];
            v[1][i] = inX[start + i];
            v[2][i] = inY[start + i];
            v[3][i] = inZ[start + i];
        }
        (feedChunk<M, K>(v, out[K] + start, len), ...);
    });
    // The record's working fields keep the last sample, as if written per sample.
    if (n > 0) {
        x.gain = M.gain;
        x.inw = v[0][(n - 1) % kChunk];
        x.inx = v[1][(n - 1) % kChunk];
        x.iny = v[2][(n - 1) % kChunk];
        x.inz = v[3][(n - 1) % kChunk];
    }
}

// The feeds of layout M: in W, X, Y, Z, out one per loudspeaker.
template <const auto& M>
constexpr std::size_t kFeeds = sizeof(M.feeds) / sizeof(M.feeds[0]);

template <const auto& M, class Fields, class Sample>
ORBA_INLINE inline void decode(Fields& x, const Sample* const* in, Sample* const* out, int n)
{
    decode<M>(x, in, out, n, std::make_index_sequence<kFeeds<M>>{});
}

// Mono: W on both outlets, the same sample, bit for bit, no gain.
template <class Fields, class Sample>
inline void mono(Fields& x, const Sample* const* in, Sample* const* out, int n)
{
    for (int i = 0; i < n; i++) {
        const Sample W = in[0][i];
        x.inx = in[1][i];
        x.iny = in[2][i];
        x.inz = in[3][i];
        x.inw = W;
        out[0][i] = W;
        out[1][i] = W;
    }
}

// The DSP of every layout: the record's working fields keep the last
// sample. Each layout's perform routine runs its own `processAs`; `process`
// picks the record's layout.
template <class Fields>
struct Dsp {
    explicit Dsp(Fields& record) : fields(&record) {}

    void prepare(const Setup&) {}

    template <const auto& M, class Sample>
    ORBA_INLINE void processAs(const Sample* const* in, Sample* const* out, int n)
    {
        decode<M>(*fields, in, out, n);
    }

    template <class Sample>
    void processMono(const Sample* const* in, Sample* const* out, int n)
    {
        mono(*fields, in, out, n);
    }

    template <class Sample>
    void process(const Sample* const* in, Sample* const* out, int n)
    {
        switch (static_cast<int>(fields->layout)) {
        case 0: processAs<cube>(in, out, n); break;
        case 1: processAs<square>(in, out, n); break;
        case 2: processAs<rectangle>(in, out, n); break;
        case 3: processAs<hexagon>(in, out, n); break;
        case 4: processAs<octagon1>(in, out, n); break;
        case 5: processAs<octagon2>(in, out, n); break;
        case 6: processAs<stereo>(in, out, n); break;
        default: processMono(in, out, n); break;
        }
    }

    // Nothing of the sound is kept: only what the record shows of the last sample.
    void reset()
    {
        Fields& x = *fields;
        x.gain = x.inw = x.inx = x.iny = x.inz = 0;
    }

    template <class Visit>
    void forEachState(Visit&& visit)
    {
        Fields& x = *fields;
        for (double* v : {&x.gain, &x.inw, &x.inx, &x.iny, &x.inz}) visit(*v);
    }

    Fields* fields;
};

}  // namespace orba::dec
