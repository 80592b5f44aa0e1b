// AmbDec presets (the text format of the established Linux decoder,
// versions 2 and 3): the layout and its first-order decoder, converted to this
// library's B-format. Pd-free.
#pragma once

#include <string>
#include <vector>

#include "design.h"

namespace orba::spk {

// /opt/nfeff_comp: none (AmbDec's own word, or off), on the inputs at the
// farthest loudspeaker's distance, or on each feed at its own.
enum class NearField { None, Input, Output };

struct Preset {
    std::vector<std::string> names;
    std::vector<Direction> directions;
    std::vector<double> distances;  // metres
    int bands = 1;
    double xover = 0;               // Hz, two bands only
    // Per band, the rows with order_gain, level compensation and the
    // preset's coefficient scaling folded in: weights on W, X, Y, Z.
    Matrix lf, hf;                  // one band: lf only
    std::vector<double> delays;     // seconds per loudspeaker (all 0 unless /opt/delay_comp on)
    NearField nearField = NearField::None;
};

// The line for a preset of second order or higher, naming its order
// ("third-order preset: orbalib~ is first order"), and whether a reason is one.
std::string higherOrder(int order);
bool isHigherOrder(const std::string& why);

// AmbDec's speed of sound, for its delays and near-field filters: a
// preset's distances were tuned by ear through AmbDec.
constexpr double kSpeedOfSound = 340.0;  // m/s

// What a preset may say, beyond which no decoder means anything: a matrix
// coefficient or order gain above 100 (40 dB, Debian's largest is 3),
// /opt/xover_ratio beyond 40 dB either way, loudspeakers more than 34 m
// (0.1 s) nearer than the farthest with delay compensation: that holds any
// hall's array, and keeps a delay line at 192 kHz within 32768 samples.
constexpr double kMaxCoefficient = 100;
constexpr double kMaxXoverRatio = 40;  // dB
constexpr double kMaxDelay = 0.1;      // seconds
constexpr int kMaxOrder = 10;

// Parses a preset's text. False with one line of reason in `why` (a second
// or higher order gives exactly higherOrder's line).
bool parsePreset(const std::string& text, Preset& out, std::string& why);
// Reads and parses a file.
bool readPreset(const std::string& path, Preset& out, std::string& why);

}  // namespace orba::spk
