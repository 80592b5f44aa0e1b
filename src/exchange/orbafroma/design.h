// A tetrahedral microphone's four capsule signals (A-format) to this
// library's B-format (W X Y Z, W at 0.707 of a source, X front, Y left,
// Z up): the array's model, its matrix and its spacing-correction filters.
//
// The model is an open array of four first-order capsules of one pattern
// P (0 omni, 0.5 cardioid, 1 figure of eight) on a sphere of radius r,
// capsule q pointing along u_q. A plane wave from direction s reaches
// capsule q with the gain (1 - P) + P u_q·s, r u_q·s / c seconds ahead of
// the centre. At low frequencies that is a 4 x 4 linear map of (W, X, Y, Z),
// and its inverse is the matrix. Higher up the capsules are no longer
// coincident: X Y Z fall against W and the level depends on the direction.
// Two linear-phase filters of one length, one for W and one for X Y Z,
// follow the matrix; their phases are equal, so they turn no intensity
// vector. Below the aliasing limit c / (2 pi r) each puts the model's
// plane-wave level half way between its highest and lowest over the
// directions; from the limit up it sets the diffuse-field level (the mean
// power over directions) to the ideal one; half an octave below the limit
// the two blend. No filter gains more than `limitDb`.
#pragma once

#include <string>

namespace orba::froma {

constexpr int kCapsules = 4;
constexpr double kSpeedOfSound = 343.0;  // m/s, air at about 20 °C
constexpr double kOmni = 0.707;          // W of a source, as orbapan~'s

// Filter length: 2 kHalf + 1 taps, kHalf the samples in 0.2 ms (about
// ten times the largest capsule-to-centre delay), at least kMinHalf.
constexpr int kMinHalf = 7;
constexpr int kMaxHalf = 63;
constexpr int kMaxTaps = 2 * kMaxHalf + 1;

// The largest calibration delay, and the longest delay line it needs.
constexpr double kMaxDelayUs = 1000;
constexpr int kLine = 1024;  // a power of two above 1 ms at 384 kHz plus the interpolator

// The ranges check() holds a configuration to. A radius of 0 or below, or
// of more than 100 mm, is no microphone; one of a fraction of a millimetre
// is capsules as good as coincident (the filters then pass all but
// unchanged). Patterns of 0 (omni) and 1 (figure of eight) cannot give both
// W and X Y Z.
constexpr float kSmallestRadius = 0.01f, kLargestRadius = 100;  // mm
constexpr float kSmallestPattern = 0.05f, kLargestPattern = 0.95f;
constexpr float kLargestLimit = 40;  // dB
constexpr float kLargestGain = 20;   // dB either way

enum class Mount { Upright, UpsideDown, EndFire };

struct Direction {
    double azimuth = 0;    // degrees, anticlockwise from the front
    double elevation = 0;  // degrees, up
};

// Everything the object is told. Capsule directions are the microphone's
// own (upright); the mounting turns them into the room's.
struct Config {
    double radiusMm = 14;
    Direction capsule[kCapsules];
    double pattern = 0.5;
    Mount mount = Mount::Upright;
    bool invert[3] = {false, false, false};  // X, Y, Z
    double gainDb[kCapsules] = {0, 0, 0, 0};
    double delayUs[kCapsules] = {0, 0, 0, 0};
    double limitDb = 15;
    bool correction = true;  // false: the matrix alone (the filters a delay)
};

// The four corners of the tetrahedron, in the order front-left-up,
// front-right-down, back-left-down, back-right-up.
Config tetrahedron(double radiusMm);

// Why a configuration cannot be designed ("" if it can): the numbers'
// ranges, and four directions that leave W and X Y Z apart.
std::string check(const Config& c);

// The room's unit vector of capsule q (after the mounting).
void capsuleAxis(const Config& c, int q, double (&u)[3]);

// The aliasing limit c / (2 pi r) in Hz.
double aliasingLimit(double radiusMm);

// What the audio path runs: the matrix (capsule gains in it, axis inversion
// on its rows), the two filters, and the capsules' delays in samples.
struct Setting {
    double matrix[4][kCapsules] = {};  // rows W X Y Z
    int taps = 1;
    double w[kMaxTaps] = {1};
    double xyz[kMaxTaps] = {1};
    bool delays = false;       // any capsule delayed
    int delayWhole[kCapsules] = {};
    double delayTap[kCapsules][4] = {};  // 4-point Lagrange interpolator
};

// The design for a rate. check(c) must be "".
Setting design(const Config& c, double sampleRate);

// The taps of the filters at a rate.
int tapsAt(double sampleRate);

}  // namespace orba::froma
