#include "presets.h"

#include <cstring>

namespace orba::froma {

namespace {

// docs/microphones.md's table of presets says where each number comes from and
// which could not be checked against the maker's manual.
constexpr Preset kPresets[] = {
    {"ambeo", "Sennheiser AMBEO VR Mic", {FLU, FRD, BLD, BRU}, 14},
    {"tetramic", "Core Sound TetraMic", {FLU, FRD, BLD, BRU}, 14},
    {"ntsf1", "RODE NT-SF1", {FLU, FRD, BLD, BRU}, 14},
    {"sps200", "SoundField SPS200", {FLU, FRD, BLD, BRU}, 14},
};

}  // namespace

const Preset* presets(int& count)
{
    count = static_cast<int>(sizeof kPresets / sizeof kPresets[0]);
    return kPresets;
}

const Preset* findPreset(const char* name)
{
    for (const Preset& p : kPresets)
        if (!std::strcmp(p.name, name)) return &p;
    return nullptr;
}

Config configOf(const Preset& p)
{
    const Config corners = tetrahedron(p.radiusMm);
    Config c = corners;
    for (int q = 0; q < kCapsules; q++) c.capsule[q] = corners.capsule[p.order[q]];
    return c;
}

}  // namespace orba::froma
