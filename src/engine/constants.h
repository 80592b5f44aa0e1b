// Numbers every orbalib~ object shares, once, for the code. pd/exported.cpp
// exports the published ones under their C names for other code loaded into Pd.
#pragma once

namespace orba {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt3 = 1.7320508075688772;

// The samples a sample loop takes at a time: its inputs are copied aside
// first (an outlet may share an inlet's buffer), and its glide rows filled.
constexpr int kChunk = 64;

namespace value {
constexpr double antiDenorm = 1e-20;           // added, never substituted: 0 becomes 1e-20
constexpr double dToR = 0.017453292519943295;
constexpr double rToD = 57.29577951308232;
constexpr double distanceDivisor = 0.6;        // the distance law's divisor (exported as kLog2)
constexpr double dBFactor = -0.3;              // factor the panner hands its distance law
constexpr float sixDBPoint = 5.0f / 6.0f;      // default volume: gain 10^(-1/3)
constexpr double avCoef1 = 0.999;              // glide: weight of the working value
constexpr double avCoef2 = 0.001;              // glide: weight of the target
constexpr double azimuthFront = 0;
constexpr double azimuthCenter = 0;
constexpr double azimuthRear = kPi;
constexpr double azimuthRearCenter = kPi;
constexpr double elevation = 0;
constexpr double angleCenter = 0;
constexpr double angleRearCenter = 0;
}  // namespace value
}  // namespace orba
