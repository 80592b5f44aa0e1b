// The signal path of orbaspk~, Pd-free: B-format through an optional
// near-field compensation, split into two bands by a phase-matched crossover
// (or left whole), one matrix per band, an optional delay per loudspeaker,
// and an optional low-passed W for a subwoofer.
//
// The decoder is a plain record with fixed arrays; only its delay lines live
// elsewhere, allocated by the Dsp outside the audio path.
#pragma once

#include "design.h"
#include "engine/processor.h"

namespace orba::spk {

// One second-order section, transposed direct form II, in doubles.
struct Section {
    double b0, b1, b2, a1, a2;
};
struct SectionState {
    double s1, s2;
};

// A crossover whose high band is the all-pass `all` less the low pass `lo`,
// the low pass the decoder's `lowSections` times `lo`.
// - designLr4: 4th-order Linkwitz-Riley, the Butterworth section twice; the
//   bands sum to a second-order all-pass. For decoders designed here: 24 dB
//   an octave keeps the basic band's wide lobes out of the max-rE band.
// - designAmbdec: AmbDec's, 2nd-order Linkwitz-Riley (a first-order low pass
//   squared, one section) with the high band inverted, so that both bands
//   are in phase and sum to a first-order all-pass. For presets: they were
//   tuned by ear through it.
struct Crossover {
    Section lo, all;
};
Crossover designLr4(double hz, double sampleRate);
Crossover designAmbdec(double hz, double sampleRate);
constexpr int kLr4Sections = 2, kAmbdecSections = 1;

// One first-order section: y = b0 x + s, s = b1 x - a1 y.
struct FirstOrder {
    double b0, b1, a1;
};
// Near-field compensation of a loudspeaker at `metres`: the first-order
// parts high-passed as s / (s + c / r), c the speed of sound.
FirstOrder designNearField(double metres, double sampleRate);

constexpr int kInputs = 4;  // W, X, Y, Z

enum NearFieldAt { kNoNearField = 0, kNearFieldInputs = 1, kNearFieldFeeds = 2 };

struct Decoder {
    int speakers;
    int bands;       // 1: matrix[0] on the whole signal; 2: matrix[0] below, [1] above
    int useZ;        // 0 when no loudspeaker takes Z (a horizontal layout)
    int lfe;         // 1: one more output, W through `lfeFilter`
    int nearField;   // NearFieldAt
    int lowSections; // of the crossover's low pass
    double matrix[2][kMaxSpeakers][kInputs];
    double columns[2][kInputs][kMaxSpeakers];  // the same, transposed
    Crossover crossover;
    Section lfeFilter;
    // Filter states: the low pass's two sections then the all-pass, s1 and
    // s2, each across the four inputs (so that one sample of all four runs
    // in vector lanes); then the subwoofer's two sections.
    double bandState[3][2][kInputs];
    SectionState lfeState[2];
    // Near-field compensation on the inputs: b0, b1, a1 per input (W's
    // passes it), its states beside. Or on each feed's first-order part,
    // per loudspeaker (across loudspeakers, for vector lanes), as
    // y[n] = b0 (x[n] - x[n-1]) + p y[n-1]: b0 and the powers p, p^2, p^3,
    // p^4 (four samples are taken at once), then the last x and y.
    double inputFilter[3][kInputs];
    double inputState[kInputs];
    double feedFilter[5][kMaxSpeakers];
    double feedState[2][kMaxSpeakers];
    // Delay lines: `delayLength` samples each (a power of two at least a
    // chunk longer than the longest delay), one after another; `delay[k]`
    // samples for loudspeaker k; none when null. They hold output samples.
    HostSample* delayLines;
    int delayLength;
    int delayPos;
    int delay[kMaxSpeakers];
};

// Puts a matrix into a band's slot; rows beyond it are cleared.
void setMatrix(Decoder& d, int band, const Matrix& m);
// Z is used when any loudspeaker weighs it in a band in use.
void updateUseZ(Decoder& d);
// Near-field compensation for the given distances (metres, one per
// loudspeaker): none, on the inputs at the largest, or on each feed.
void setNearField(Decoder& d, int at, const double* distances, double sampleRate);

// One block of a decoder of one shape: `Bands` 1 or 2, `Channels` 3 (no Z)
// or 4, `LowSections` the crossover's (1 with one band), `NearField` a
// NearFieldAt. Inputs are read a chunk ahead of the outputs, so an output
// may share an input's buffer. An input no loudspeaker weighs (Z of a
// horizontal layout) never enters a feed, not even as infinity times 0.
// Each shape is built with its vector clones apart from the others
// (variants.h): all of them inlined into one routine took half a minute to
// compile, and a block runs one of them only.
template <int Bands, int Channels, int LowSections, int NearField, class Sample>
void processAs(Decoder& d, const Sample* const* in, Sample* const* out, int n);

// The shapes are built (variants.h) for the host's sample type.
using ShapeBlock = void (*)(Decoder& d, const HostSample* const* in, HostSample* const* out, int n);

// The block of the decoder's shape as it stands.
ShapeBlock shapeOf(const Decoder& d);

// orbaspk~'s DSP: the decoder, its delay lines and the block of its shape.
// Its owner sets the decoder's matrices and filters (on Pd's thread,
// outside the audio path) and then calls `configured`.
class Dsp {
public:
    Decoder dec{};
    double delaySeconds[kMaxSpeakers] = {};  // each loudspeaker's, as the owner sets them

    Dsp() = default;
    Dsp(const Dsp&) = delete;
    Dsp& operator=(const Dsp&) = delete;
    ~Dsp() { freeDelays(); }

    // The decoder's shape changed (bands, crossover, Z, near field).
    void configured() { block = shapeOf(dec); }

    // The delays in whole samples at the rate (within half a sample, 4 mm at
    // 44.1 kHz), their lines allocated here.
    void prepare(const Setup& setup);

    // `in` the four inputs, `out` the loudspeakers' feeds then (with lfe)
    // the subwoofer's.
    void process(const HostSample* const* in, HostSample* const* out, int n) { block(dec, in, out, n); }

    // Every filter silent, every delay line empty.
    void reset();

    template <class Visit>
    void forEachState(Visit&& visit)
    {
        for (auto& section : dec.bandState)
            for (auto& s : section)
                for (double& v : s) visit(v);
        for (SectionState& s : dec.lfeState) {
            visit(s.s1);
            visit(s.s2);
        }
        for (double& v : dec.inputState) visit(v);
        for (auto& s : dec.feedState)
            for (double& v : s) visit(v);
    }

private:
    ShapeBlock block = shapeOf(dec);
    void freeDelays();
};

}  // namespace orba::spk
