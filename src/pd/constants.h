// Numbers every orbalib~ object shares. The values live here once, as
// constexpr for the code; constants.cpp exports each under its C name so that
// other code loaded into Pd can read them.
#pragma once

namespace orba {
// pi and 2 pi at full double precision, as every conversion uses them.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

namespace value {
constexpr double antiDenorm = 1e-20;           // added, never substituted: 0 becomes 1e-20
constexpr double dToR = 0.017453292519943295;
constexpr double rToD = 57.29577951308232;
constexpr double log2 = 0.6;                   // the distance law's divisor: 0.6, not ln 2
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

extern "C" {
extern const double kAntiDenorm;
extern const double kDtoR;
extern const double kRtoD;
extern const double kLog2;
extern const double kdBFactor;
extern const float k6dBPoint;
extern const double kAvCoef1;
extern const double kAvCoef2;
extern const double kAzimuthFront;
extern const double kAzimuthCenter;
extern const double kAzimuthRear;
extern const double kAzimuthRearCenter;
extern const double kElevation;
extern const double kAngleCenter;
extern const double kAngleRearCenter;
}
