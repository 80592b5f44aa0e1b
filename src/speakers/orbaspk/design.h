// Loudspeaker layouts for orbaspk~ and the first-order decoders designed for
// them. Pd-free: directions in, a matrix on this library's B-format out.
//
// Directions in degrees: azimuth anticlockwise from the front, elevation up.
// A matrix row holds one loudspeaker's weights on W, X, Y, Z, where W is
// 0.707 of a source (FuMa's W) and X, Y, Z its direction cosines.
#pragma once

#include <string>
#include <vector>

namespace orba::spk {

constexpr int kMinSpeakers = 2;
constexpr int kMaxSpeakers = 64;

struct Direction {
    double az, el;  // degrees
};

struct Row {
    double w, x, y, z;
};
using Matrix = std::vector<Row>;

// Per-order weights of the one-band decoder (the two-band one is basic below
// its crossover and max-rE above).
enum class Weights { Basic, MaxRe, InPhase };

// Loudspeakers all within this many degrees of the horizontal are decoded as
// a horizontal layout: Z is not used.
constexpr double kHorizontalSpan = 10.0;

// Checks a layout: 2..64 loudspeakers, elevations within -90..90; for one to
// design a decoder for, also no two closer than a degree and at least 3 for a
// horizontal layout (a preset's own matrix may feed two outlets from one
// direction). Azimuths are wrapped into -180..180 in place. False with the
// reason in `why`.
bool checkLayout(std::vector<Direction>& layout, std::string& why, bool designing = true);

bool isHorizontal(const std::vector<Direction>& layout);

// The energy-preserving decoder of a checked layout with the given weights:
// the loudspeakers' harmonics orthonormalised (D = Y (Y'Y)^-1/2), so that the
// loudspeakers' summed energy is the same for every source direction the
// layout can reproduce, then the weights, then one gain that makes that
// energy 1 for a source of amplitude 1.
Matrix design(const std::vector<Direction>& layout, Weights weights);

// A plane wave of amplitude 1 from a direction, in this library's B-format.
Row planeWave(double azDeg, double elDeg);

}  // namespace orba::spk
