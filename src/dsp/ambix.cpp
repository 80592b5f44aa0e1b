#include "ambix.h"

#include "../frame/chunks.h"
#include "../frame/frame.h"

namespace orba::ambix {

namespace {

constexpr int kChunk = 16;

// out[k] = in[from[k]] × gain[k], a chunk of every input copied aside first
// (an outlet may be an inlet's buffer). A gain of 1 copies the float as it is.
ORBA_WIDE void mapChannels(const float* const in[4], float* const out[4], int n,
                           const int (&from)[4], const double (&gain)[4])
{
    inChunks<kChunk>(n, [&](int start, auto len) {
        float chunk[4][kChunk];
        for (int c = 0; c < 4; c++)
            for (int i = 0; i < len; i++) chunk[c][i] = in[c][start + i];
        for (int k = 0; k < 4; k++) {
            const float* src = chunk[from[k]];
            float* dst = out[k] + start;
            if (gain[k] == 1.0) {
                for (int i = 0; i < len; i++) dst[i] = src[i];
            } else {
                const double g = gain[k];
                for (int i = 0; i < len; i++) dst[i] = static_cast<float>(g * src[i]);
            }
        }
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
