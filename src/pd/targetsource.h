// Block targets kept while what they were computed from stays the same.
//
// A perform routine evaluates its sines, cosines and powers once per block
// from a few parameter fields. While those fields are unchanged, to the bit,
// the targets it stored last time are exactly the ones it would compute
// again, so it may skip the evaluation: at 64-sample blocks that is a large
// share of the routine's cost, and parameters change rarely.
//
// The record keeps a TargetSource after its own fields; Pd's zero-filled
// record starts with nothing kept.
#pragma once

#include <cstddef>
#include <cstring>

namespace orba {

template <std::size_t N>
struct TargetSource {
    double value[N];  // what the stored targets were computed from
    int kept;         // 0 until the first block has stored targets
};

// True when `now` is what the stored targets came from, compared as bits (so
// -0 differs from 0, as it may in a sine). Otherwise `now` becomes the source
// and the caller computes and stores the targets.
template <std::size_t N>
inline bool unchanged(TargetSource<N>& source, const double (&now)[N])
{
    if (source.kept && std::memcmp(source.value, now, sizeof now) == 0) return true;
    std::memcpy(source.value, now, sizeof now);
    source.kept = 1;
    return false;
}

}  // namespace orba
