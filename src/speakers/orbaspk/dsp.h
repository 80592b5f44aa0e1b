// The signal path of orbaspk~, Pd-free: B-format split into two bands by a
// phase-matched crossover (or left whole), one matrix per band, an optional
// delay per loudspeaker, and an optional low-passed W for a subwoofer.
//
// A plain record with fixed arrays, zero-filled by its owner; only the delay
// lines live elsewhere, allocated by the owner outside the audio path.
#pragma once

#include "design.h"

namespace orba::spk {

// One second-order section, transposed direct form II, in doubles.
struct Section {
    double b0, b1, b2, a1, a2;
};
struct SectionState {
    double s1, s2;
};

// A 4th-order Linkwitz-Riley crossover: the low pass is the same Butterworth
// section twice; the low and high passes at one frequency sum to an all-pass
// of second order, `all`, so the high pass is taken as that all-pass less the
// low pass.
struct Lr4 {
    Section lo, all;
};
Lr4 designLr4(double hz, double sampleRate);

constexpr int kInputs = 4;  // W, X, Y, Z

struct Decoder {
    int speakers;
    int bands;       // 1: matrix[0] on the whole signal; 2: matrix[0] below, [1] above
    int useZ;        // 0 when no loudspeaker takes Z (a horizontal layout)
    int lfe;         // 1: one more output, W through `lfeFilter`
    double matrix[2][kMaxSpeakers][kInputs];
    Lr4 crossover;
    Section lfeFilter;
    // Filter states: the low pass's two sections then the all-pass, s1 and
    // s2, each across the four inputs (so that one sample of all four runs
    // in vector lanes); then the subwoofer's two sections.
    double bandState[3][2][kInputs];
    SectionState lfeState[2];
    // Delay lines: `delayLength` samples each (a power of two), one after
    // another; `delay[k]` samples for loudspeaker k; none when null.
    float* delayLines;
    int delayLength;
    int delayPos;
    int delay[kMaxSpeakers];
};

// Puts a matrix into a band's slot; rows beyond it are cleared.
void setMatrix(Decoder& d, int band, const Matrix& m);
// Z is used when any loudspeaker weighs it in a band in use.
void updateUseZ(Decoder& d);
// Clears every filter state and delay line.
void clearState(Decoder& d);

}  // namespace orba::spk

// process(): the block routine, in a header of its own so that it compiles
// inside the perform routine's vector clones.
#include "process.h"
