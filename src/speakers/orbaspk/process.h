// The block routine of orbaspk~'s signal path (see dsp.h), one variant
// for each shape of decoder. Forced inline, every part of it, into the
// variant's block (variants.h), so that each of that block's vector clones
// gets its own copy.
#pragma once

#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/chunks.h"
#include "engine/constants.h"
#include "dsp.h"

#define ORBA_SPK_INLINE inline __attribute__((always_inline))

namespace orba::spk {

namespace detail {

ORBA_SPK_INLINE double run(const Section& c, SectionState& s, double x)
{
    const double y = c.b0 * x + s.s1;
    s.s1 = (c.b1 * x + s.s2) - c.a1 * y;  // as run4 below
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

// Once a state is not finite (an infinite or NaN input went through) it would
// stay so for ever, and one far beyond any signal (120 dB over full scale)
// would ring for seconds in a 20 Hz section: either starts again from silence.
constexpr double kStateLimit = 1e6;

inline bool wild(double v) { return !(std::fabs(v) < kStateLimit); }

inline void heal(SectionState& s)
{
    if (wild(s.s1) || wild(s.s2)) s = {0, 0};
}

inline void heal(double (&s)[3][2][kInputs])
{
    for (int c = 0; c < kInputs; c++) {
        bool bad = false;
        for (int k = 0; k < 3; k++) bad = bad || wild(s[k][0][c]) || wild(s[k][1][c]);
        if (bad)
            for (int k = 0; k < 3; k++) s[k][0][c] = s[k][1][c] = 0;
    }
}

template <int N>
inline void heal(double (&s)[N])
{
    for (double& v : s)
        if (wild(v)) v = 0;
}

// The four inputs side by side, one lane each: every lane takes the same
// IEEE double operations in the same order as it would alone, in vector
// registers whatever the compiler's unrolling made of a loop over four.
using Lanes = double __attribute__((vector_size(4 * sizeof(double))));

// One second-order section on all four inputs at once.
ORBA_SPK_INLINE void run4(const Section& f, Lanes (&s)[2], Lanes& x)
{
    // s1's chain from one sample to the next is add, multiply, subtract:
    // the input's terms are summed off it.
    const Lanes y = f.b0 * x + s[0];
    s[0] = (f.b1 * x + s[1]) - f.a1 * y;
    s[1] = f.b2 * x - f.a2 * y;
    x = y;
}

// First-order sections side by side, coefficients b0, b1, a1 per lane.
ORBA_SPK_INLINE void runFirst(const Lanes (&f)[3], Lanes& s, Lanes& x)
{
    const Lanes y = f[0] * x + s;
    s = f[1] * x - f[2] * y;
    x = y;
}

// The anti-denormal offset enters every section, so that no state decays
// into the denormal range in silence; it leaves about 1e-20 of DC.
template <int Bands, int Channels, int LowSections, int NearField, class Sample>
ORBA_SPK_INLINE void decodeBlock(Decoder& d, const Sample* const* in, Sample* const* out, int n)
{
    const double eps = value::antiDenorm;
    const int L = d.speakers;
    double band[Bands][kInputs][kChunk];
    double sub[kChunk];
    double feed[kChunk];
    // With compensation on the feeds: each feed's first-order part, a
    // sample's loudspeakers side by side, in fours (the rows past the last
    // loudspeaker are zero, their filters pass).
    const int stride = (L + 3) & ~3;
    double first[NearField == kNearFieldFeeds ? kChunk * kMaxSpeakers : 1];
    inChunks<kChunk>(n, [&](int start, auto len) __attribute__((always_inline)) {
        for (int c = 0; c < Channels; c++)
            for (int i = 0; i < len; i++) band[0][c][i] = in[c][start + i];
        if (d.lfe)
            for (int i = 0; i < len; i++) {
                const double w = run(d.lfeFilter, d.lfeState[0], band[0][0][i] + eps);
                sub[i] = run(d.lfeFilter, d.lfeState[1], w + eps);
            }
        if constexpr (Bands == 2 || NearField == kNearFieldInputs) {
            // The upper band is the all-pass the two bands sum to, less the
            // lower: one section fewer. States and coefficients are copied
            // aside, so that they stay in registers rather than being
            // reloaded after every store to `band`.
            const Section lowPass = d.crossover.lo, allPass = d.crossover.all;
            static_assert(sizeof(Lanes) == sizeof(double[kInputs]), "a lane per input");
            Lanes st[3][2], nf, nfFilter[3];
            std::memcpy(st, d.bandState, sizeof st);
            std::memcpy(&nf, d.inputState, sizeof nf);
            std::memcpy(nfFilter, d.inputFilter, sizeof nfFilter);
            for (int i = 0; i < len; i++) {
                Lanes x = {band[0][0][i], band[0][1][i], band[0][2][i], Channels == 4 ? band[0][3][i] : 0};
                x += eps;
                if constexpr (NearField == kNearFieldInputs) runFirst(nfFilter, nf, x);
                if constexpr (Bands == 2) {
                    Lanes lo = x, all = x;
                    run4(lowPass, st[0], lo);
                    run4(allPass, st[2], all);
                    if constexpr (LowSections == 2) {
                        lo += eps;
                        run4(lowPass, st[1], lo);
                    }
                    const Lanes hi = all - lo;
                    for (int c = 0; c < Channels; c++) {
                        band[0][c][i] = lo[c];
                        band[1][c][i] = hi[c];
                    }
                } else {
                    for (int c = 0; c < Channels; c++) band[0][c][i] = x[c];
                }
            }
            std::memcpy(d.bandState, st, sizeof st);
            std::memcpy(d.inputState, &nf, sizeof nf);
        }
        if constexpr (NearField == kNearFieldFeeds) {
            // Four loudspeakers side by side (the matrix's transposed copy
            // gives their first-order columns in a row), four samples at a
            // time: y[n + t] = w[t] + p^(t+1) y[n - 1], w the filtered
            // differences within the four, so that the chain carried from
            // one four to the next is one multiply and one add. A block's
            // last samples short of four go one at a time.
            for (int k = 0; k < stride; k += 4) {
                double g[Bands][Channels][4], b0[4], p[4][4], px[4], py[4];
                for (int j = 0; j < 4; j++) {
                    for (int b = 0; b < Bands; b++)
                        for (int c = 1; c < Channels; c++) g[b][c][j] = d.columns[b][c][k + j];
                    b0[j] = d.feedFilter[0][k + j];
                    for (int t = 0; t < 4; t++) p[t][j] = d.feedFilter[1 + t][k + j];
                    px[j] = d.feedState[0][k + j];
                    py[j] = d.feedState[1][k + j];
                }
                auto sum = [&](int i, int j) __attribute__((always_inline)) {
                    double acc = 0;
                    for (int b = 0; b < Bands; b++)
                        for (int c = 1; c < Channels; c++) acc += g[b][c][j] * band[b][c][i];
                    return acc;
                };
                // The loops over the four loudspeakers stay loops (unroll 1),
                // so that they are vectorised across them: unrolled first,
                // they were left scalar.
                int i = 0;
                for (; i + 4 <= len; i += 4) {
                    double x[4][4], w[4], y[4][4];
                    for (int t = 0; t < 4; t++)
#pragma GCC unroll 1
                        for (int j = 0; j < 4; j++) x[t][j] = sum(i + t, j);
                    for (int t = 0; t < 4; t++)
                        for (int j = 0; j < 4; j++) {
                            const double u = b0[j] * (x[t][j] - (t ? x[t - 1][j] : px[j])) + eps;
                            w[j] = t ? u + p[0][j] * w[j] : u;
                            y[t][j] = w[j] + p[t][j] * py[j];
                        }
                    for (int j = 0; j < 4; j++) {
                        px[j] = x[3][j];
                        py[j] = y[3][j];
                    }
                    for (int t = 0; t < 4; t++)
                        for (int j = 0; j < 4; j++) first[(i + t) * stride + k + j] = y[t][j];
                }
                for (; i < len; i++)
#pragma GCC unroll 1
                    for (int j = 0; j < 4; j++) {
                        const double x = sum(i, j);
                        py[j] = b0[j] * (x - px[j]) + eps + p[0][j] * py[j];
                        px[j] = x;
                        first[i * stride + k + j] = py[j];
                    }
                for (int j = 0; j < 4; j++) {
                    d.feedState[0][k + j] = px[j];
                    d.feedState[1][k + j] = py[j];
                }
            }
        }
        for (int k = 0; k < L; k++) {
            // With compensation on the feeds, W here and the rest filtered above.
            constexpr int Summed = NearField == kNearFieldFeeds ? 1 : Channels;
            double g[Bands][Summed];
            for (int b = 0; b < Bands; b++)
                for (int c = 0; c < Summed; c++) g[b][c] = d.matrix[b][k][c];
            for (int i = 0; i < len; i++) {
                double acc = 0;
                for (int b = 0; b < Bands; b++)
                    for (int c = 0; c < Summed; c++) acc += g[b][c] * band[b][c][i];
                if constexpr (NearField == kNearFieldFeeds) acc += first[i * stride + k];
                feed[i] = acc;
            }
            if (d.delayLines && d.delay[k] > 0) {
                // The chunk into the line, then the delayed chunk out of it,
                // each in at most two runs without a wrap; the line is a
                // chunk longer than the delay, so nothing is read after
                // being overwritten.
                static_assert(std::is_same_v<Sample, HostSample>, "the lines hold the host's samples");
                Sample* line = d.delayLines + static_cast<size_t>(k) * d.delayLength;
                const int size = d.delayLength, mask = size - 1;
                for (int i = 0, at = d.delayPos; i < len;) {
                    const int run = len - i < size - at ? len - i : size - at;
                    for (int j = 0; j < run; j++) line[at + j] = static_cast<Sample>(feed[i + j]);
                    i += run;
                    at = (at + run) & mask;
                }
                for (int i = 0, at = (d.delayPos - d.delay[k]) & mask; i < len;) {
                    const int run = len - i < size - at ? len - i : size - at;
                    for (int j = 0; j < run; j++) out[k][start + i + j] = line[at + j];
                    i += run;
                    at = (at + run) & mask;
                }
            } else {
                for (int i = 0; i < len; i++) out[k][start + i] = static_cast<Sample>(feed[i]);
            }
        }
        if (d.lfe)
            for (int i = 0; i < len; i++) out[L][start + i] = static_cast<Sample>(sub[i]);
        if (d.delayLines) d.delayPos = (d.delayPos + len) & (d.delayLength - 1);
    });
    heal(d.bandState);
    heal(d.inputState);
    heal(d.feedState[0]);
    heal(d.feedState[1]);
    for (SectionState& s : d.lfeState) heal(s);
}

}  // namespace detail

}  // namespace orba::spk
