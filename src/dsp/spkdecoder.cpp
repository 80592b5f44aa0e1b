#include "spkdecoder.h"

#include <cmath>
#include <cstring>

#include "../frame/chunks.h"
#include "../frame/constants.h"

namespace orba::spk {

namespace {

// Bilinear transform of a Butterworth second-order section, the frequency
// prewarped so that -3 dB falls exactly at `hz`.
struct Warp {
    double k2, norm, a1, a2;
};

Warp warp(double hz, double sampleRate)
{
    const double nyquistSafe = 0.45 * sampleRate;
    const double f = hz > nyquistSafe ? nyquistSafe : hz;
    const double k = std::tan(kPi * f / sampleRate);
    const double r2 = 1.4142135623730951 * k;
    const double norm = 1 / (1 + r2 + k * k);
    return {k * k, norm, 2 * (k * k - 1) * norm, (1 - r2 + k * k) * norm};
}

inline double run(const Section& c, SectionState& s, double x)
{
    const double y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

// Once a state is not finite (an infinite or NaN input went through) it would
// stay so for ever, and one far beyond any signal (120 dB over full scale)
// would ring for seconds in a 20 Hz section: either starts again from silence.
constexpr double kStateLimit = 1e6;

inline void heal(SectionState& s)
{
    if (!(std::fabs(s.s1) < kStateLimit) || !(std::fabs(s.s2) < kStateLimit)) s = {0, 0};
}

constexpr int kChunk = 64;

}  // namespace

Lr4 designLr4(double hz, double sampleRate)
{
    const Warp w = warp(hz, sampleRate);
    Lr4 f;
    f.lo = {w.k2 * w.norm, 2 * w.k2 * w.norm, w.k2 * w.norm, w.a1, w.a2};
    f.hi = {w.norm, -2 * w.norm, w.norm, w.a1, w.a2};
    return f;
}

void setMatrix(Decoder& d, int band, const Matrix& m)
{
    for (int k = 0; k < kMaxSpeakers; k++) {
        const Row r = k < static_cast<int>(m.size()) ? m[k] : Row{0, 0, 0, 0};
        d.matrix[band][k][0] = r.w;
        d.matrix[band][k][1] = r.x;
        d.matrix[band][k][2] = r.y;
        d.matrix[band][k][3] = r.z;
    }
}

void updateUseZ(Decoder& d)
{
    d.useZ = 0;
    for (int b = 0; b < d.bands; b++)
        for (int k = 0; k < d.speakers; k++)
            if (d.matrix[b][k][3] != 0) d.useZ = 1;
}

void clearState(Decoder& d)
{
    std::memset(d.bandState, 0, sizeof d.bandState);
    std::memset(d.lfeState, 0, sizeof d.lfeState);
    if (d.delayLines)
        std::memset(d.delayLines, 0, sizeof(float) * static_cast<size_t>(d.delayLength) * d.speakers);
    d.delayPos = 0;
}

void process(Decoder& d, const float* const* in, float* const* out, int n)
{
    const int channels = d.useZ ? 4 : 3;
    const int L = d.speakers;
    // The anti-denormal offset enters every section, so that no state decays
    // into the denormal range in silence; it leaves about 1e-20 of DC.
    const double eps = value::antiDenorm;
    double band[2][kInputs][kChunk];
    double sub[kChunk];
    double feed[kChunk];
    inChunks<kChunk>(n, [&](int start, auto len) {
        for (int c = 0; c < channels; c++)
            for (int i = 0; i < len; i++) band[0][c][i] = in[c][start + i];
        if (d.lfe)
            for (int i = 0; i < len; i++) {
                const double w = run(d.lfeFilter, d.lfeState[0], band[0][0][i] + eps);
                sub[i] = run(d.lfeFilter, d.lfeState[1], w + eps);
            }
        if (d.bands == 2)
            for (int c = 0; c < channels; c++) {
                SectionState* s = d.bandState[c];
                for (int i = 0; i < len; i++) {
                    const double x = band[0][c][i];
                    const double lo = run(d.crossover.lo, s[1], run(d.crossover.lo, s[0], x + eps) + eps);
                    const double hi = run(d.crossover.hi, s[3], run(d.crossover.hi, s[2], x + eps) + eps);
                    band[0][c][i] = lo;
                    band[1][c][i] = hi;
                }
            }
        for (int k = 0; k < L; k++) {
            for (int i = 0; i < len; i++) feed[i] = 0;
            for (int b = 0; b < d.bands; b++)
                for (int c = 0; c < channels; c++) {
                    const double g = d.matrix[b][k][c];
                    if (g == 0) continue;  // an unused input never enters, not even as inf x 0
                    const double* x = band[b][c];
                    for (int i = 0; i < len; i++) feed[i] += g * x[i];
                }
            if (d.delayLines && d.delay[k] > 0) {
                float* line = d.delayLines + static_cast<size_t>(k) * d.delayLength;
                const int mask = d.delayLength - 1;
                for (int i = 0; i < len; i++) {
                    const int at = (d.delayPos + i) & mask;
                    line[at] = static_cast<float>(feed[i]);
                    out[k][start + i] = line[(at - d.delay[k]) & mask];
                }
            } else {
                for (int i = 0; i < len; i++) out[k][start + i] = static_cast<float>(feed[i]);
            }
        }
        if (d.lfe)
            for (int i = 0; i < len; i++) out[L][start + i] = static_cast<float>(sub[i]);
        if (d.delayLines) d.delayPos = (d.delayPos + len) & (d.delayLength - 1);
    });
    for (auto& perInput : d.bandState)
        for (SectionState& s : perInput) heal(s);
    for (SectionState& s : d.lfeState) heal(s);
}

}  // namespace orba::spk
