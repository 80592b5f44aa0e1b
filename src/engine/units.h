// Message values 0..1 to the quantities the sample loops use.
#pragma once

#include "constants.h"

namespace orba {

// 0..1 to radians. Azimuths count from the front towards the left, so the
// negated form turns a source clockwise seen from above as the value grows
// (0.25 is to the right).
inline double azimuthRad(double a) { return -a * kTwoPi; }
inline double azimuthRadPositive(double a) { return a * kTwoPi; }
// 0 straight down, 0.5 level, 1 straight up.
inline double elevationRad(double a) { return (a - 0.5) * kPi; }
inline double halfAngleRad(double a) { return kPi * a * 0.5; }
// 1 down to -1; 0.5 gives 0.
inline double amount(double a) { return (0.5 - a) * 2; }

}  // namespace orba
