#include "dsp.h"

#include <cmath>
#include <cstring>

#include "engine/constants.h"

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

}  // namespace

Lr4 designLr4(double hz, double sampleRate)
{
    const Warp w = warp(hz, sampleRate);
    Lr4 f;
    f.lo = {w.k2 * w.norm, 2 * w.k2 * w.norm, w.k2 * w.norm, w.a1, w.a2};
    // (s^2 - sqrt2 s + 1) / (s^2 + sqrt2 s + 1): the denominator reversed.
    f.all = {w.a2, w.a1, 1, w.a1, w.a2};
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

}  // namespace orba::spk
