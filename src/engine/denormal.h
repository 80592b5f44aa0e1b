// The guards against denormals: the offset the objects add, and the one
// guard against working values that glide towards an exact-0 target.
//
// Such a value decays by 0.999 a sample and never arrives: after some 230 000
// samples it is below 1e-100, after some 700 000 it is denormal, and 0.999
// times a few hundred of the smallest steps rounds back to itself, so it stays
// there. Long before that, its products with small signals (0.5 u, a weight
// times an input near the 1e-20 offset) are denormal, and every operation on
// a denormal costs a hundred times more on a host that does not flush them
// (Pd sets flush-to-zero; a test host or another embedding may not).
//
// Below kFlushBelow a value is taken as 0. That cannot change a float output:
// the value times any float input (at most 3.4e38) is under 3.4e-62, some
// forty orders below the 1e-20 offsets and below the smallest float
// (1.4e-45), so it is lost in the rounding of any sum it enters. (An infinite
// input sample times the flushed 0 gives NaN where it gave an infinity.)
#pragma once

#include <cmath>

#include "constants.h"

namespace orba {

// The 1e-20 the objects add to their sums and targets so that silence never
// decays into denormals.
constexpr double kAntiDenormal = value::antiDenorm;

constexpr double kFlushBelow = 1e-100;

inline double flushTiny(double v) { return std::fabs(v) < kFlushBelow ? 0.0 : v; }

}  // namespace orba
