#include "dsp.h"

#include "engine/chunks.h"
#include "engine/wide.h"

namespace orba::ambix {

namespace {

// src and dst never overlap: distinct buffers, or a chunk copied aside.
inline void scale(const float* __restrict src, float* __restrict dst, int len, double gain)
{
    if (gain == 1.0) {
        for (int i = 0; i < len; i++) dst[i] = src[i];
    } else {
        for (int i = 0; i < len; i++) dst[i] = static_cast<float>(gain * src[i]);
    }
}

bool sharesABuffer(const float* const in[4], float* const out[4])
{
    for (int k = 0; k < 4; k++)
        for (int c = 0; c < 4; c++)
            if (out[k] == in[c]) return true;
    return false;
}

// out[k] = in[from[k]] × gain[k]; a gain of 1 copies the float as it is.
// Where an outlet is an inlet's buffer (Pd may arrange that), a chunk of
// every input is copied aside before any output of it is written.
ORBA_WIDE void mapChannels(const float* const in[4], float* const out[4], int n,
                           const int (&from)[4], const double (&gain)[4])
{
    if (!sharesABuffer(in, out)) {
        for (int k = 0; k < 4; k++) scale(in[from[k]], out[k], n, gain[k]);
        return;
    }
    inChunks<kChunk>(n, [&](int start, auto len) {
        float chunk[4][kChunk];
        for (int c = 0; c < 4; c++)
            for (int i = 0; i < len; i++) chunk[c][i] = in[c][start + i];
        for (int k = 0; k < 4; k++) scale(chunk[from[k]], out[k] + start, len, gain[k]);
    });
}

}  // namespace

void toAmbix(const float* const in[4], float* const out[4], int n, Norm norm)
{
    const double g = firstOrderGain(norm);
    // ACN0 = √2 W, ACN1 = Y, ACN2 = Z, ACN3 = X.
    mapChannels(in, out, n, {0, 2, 3, 1}, {kSqrt2, g, g, g});
}

void fromAmbix(const float* const in[4], float* const out[4], int n, Norm norm)
{
    const double g = 1 / firstOrderGain(norm);
    // W = ACN0 / √2, X = ACN3, Y = ACN1, Z = ACN2.
    mapChannels(in, out, n, {0, 3, 1, 2}, {1 / kSqrt2, g, g, g});
}

}  // namespace orba::ambix
