// AmbDec presets (the text format of the established Linux decoder,
// versions 2 and 3): the layout and its first-order decoder, converted to this
// library's B-format. Pd-free.
#pragma once

#include <string>
#include <vector>

#include "design.h"

namespace orba::spk {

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
    std::string nearField = "off";  // /opt/nfeff_comp as written
};

// The line for a preset of second order or higher.
constexpr const char* kSecondOrder = "second-order preset: orbalib~ is first order";

constexpr double kSpeedOfSound = 343.0;  // m/s

// Parses a preset's text. False with one line of reason in `why` (a second
// or higher order gives exactly kSecondOrder).
bool parsePreset(const std::string& text, Preset& out, std::string& why);
// Reads and parses a file.
bool readPreset(const std::string& path, Preset& out, std::string& why);

}  // namespace orba::spk
