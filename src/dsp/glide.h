// The one-pole glide every working value follows towards its target.
#pragma once

#include "../pd/constants.h"

namespace orba {

// One-pole glide of a working coefficient towards its block target, applied
// once per sample after the sample's outputs: time constant about 1000
// samples, 6 % of a step after one 64-sample block. `share` is target ×
// kAvCoef2, fixed for the block.
inline double targetShare(double target) { return target * value::avCoef2; }
inline double glide(double working, double share) { return working * value::avCoef1 + share; }

// True when one more glide step would leave the working value as it is. The
// glide comes to rest on a value, to the bit, some 35 000 to 80 000 samples
// after its target last changed; from then on a block whose working values
// are all at rest gives the same samples with the values held constant, and
// the sample loop no longer waits on the glide's chain of multiply-adds.
inline bool atRest(double working, double target) { return glide(working, targetShare(target)) == working; }

inline bool atRest(const double* working, const double* target, int count)
{
    for (int k = 0; k < count; k++)
        if (!atRest(working[k], target[k])) return false;
    return true;
}

}  // namespace orba
