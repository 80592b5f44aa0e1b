// The microphones orbafroma~ knows by name: the order of their capsules on
// the four inputs and the radius of the array.
#pragma once

#include "design.h"

namespace orba::froma {

// The corners of the tetrahedron (design.h's tetrahedron(), in this order).
enum Corner { FLU, FRD, BLD, BRU };

struct Preset {
    const char* name;
    const char* microphone;
    Corner order[kCapsules];  // the corner on inputs 1..4
    double radiusMm;
};

// nullptr if there is none of that name.
const Preset* findPreset(const char* name);
const Preset* presets(int& count);

// The preset's configuration: its corners in its order, its radius.
Config configOf(const Preset& p);

}  // namespace orba::froma
