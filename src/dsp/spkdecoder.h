// The signal path of orbaspk~, Pd-free: B-format split into two bands by a
// phase-matched crossover (or left whole), one matrix per band, an optional
// delay per loudspeaker, and an optional low-passed W for a subwoofer.
//
// A plain record with fixed arrays, zero-filled by its owner; only the delay
// lines live elsewhere, allocated by the owner outside the audio path.
#pragma once

#include "spkdesign.h"

namespace orba::spk {

// One second-order section, transposed direct form II, in doubles.
struct Section {
    double b0, b1, b2, a1, a2;
};
struct SectionState {
    double s1, s2;
};

// A 4th-order Linkwitz-Riley low or high pass: the same Butterworth section
// twice. The two halves at one frequency sum to an all-pass.
struct Lr4 {
    Section lo, hi;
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
    // Filter states: per input, the low pass's two sections then the high
    // pass's two; then the subwoofer's two.
    SectionState bandState[kInputs][4];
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

// One block: `in` the four inputs, `out` the speakers' feeds then (with lfe)
// the subwoofer's. Inputs are read a chunk ahead of the outputs, so an output
// may share an input's buffer.
void process(Decoder& d, const float* const* in, float* const* out, int n);

}  // namespace orba::spk
