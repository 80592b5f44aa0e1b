// The shared constants under their exported C names, for other code loaded
// into Pd; the library's own code reads engine/constants.h.
#pragma once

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
