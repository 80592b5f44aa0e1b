/*
 * Defines the orba::value constants under unmangled C names, so that other loaded code can look
 * them up as symbols.
 */
#include "exported.h"

#include "engine/constants.h"

using namespace orba::value;

extern "C" {
// A namespace-scope const has internal linkage in C++, even inside extern "C" braces, so each name
// needs an earlier extern declaration to be exported.
const double kAntiDenorm = antiDenorm;
const double kDtoR = dToR;
const double kRtoD = rToD;
const double kLog2 = distanceDivisor;
const double kdBFactor = dBFactor;
const float k6dBPoint = sixDBPoint;
const double kAvCoef1 = avCoef1;
const double kAvCoef2 = avCoef2;
const double kAzimuthFront = azimuthFront;
const double kAzimuthCenter = azimuthCenter;
const double kAzimuthRear = azimuthRear;
const double kAzimuthRearCenter = azimuthRearCenter;
const double kElevation = elevation;
const double kAngleCenter = angleCenter;
const double kAngleRearCenter = angleRearCenter;
}
