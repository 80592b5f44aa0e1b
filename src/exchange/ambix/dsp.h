// Between this library's B-format (W X Y Z, W at 0.707 of a source) and
// ambiX (channels in ACN order W Y Z X, SN3D, W at the full level of a
// source). With N3D the three first-order channels are √3 larger.
// No state: the same samples whatever the block.
#pragma once

#include "engine/constants.h"
#include "engine/processor.h"

namespace orba::ambix {

enum class Norm { SN3D, N3D };

// Gain of ACN1..3 over Y, Z, X.
constexpr double firstOrderGain(Norm n) { return n == Norm::N3D ? kSqrt3 : 1.0; }

// in: W X Y Z; out: ACN0..3. An outlet may be an inlet's buffer. Built
// (dsp.cpp) for the host's sample type.
template <class Sample>
void toAmbix(const Sample* const in[4], Sample* const out[4], int n, Norm norm);
// in: ACN0..3; out: W X Y Z.
template <class Sample>
void fromAmbix(const Sample* const in[4], Sample* const out[4], int n, Norm norm);

// The two objects' DSP, one a direction (to ambiX or from it): the
// normalisation is the creation's; nothing is kept from block to block.
template <bool ToAmbix>
struct Converter {
    Norm norm = Norm::SN3D;

    void prepare(const Setup&) {}
    template <class Sample>
    void process(const Sample* const* in, Sample* const* out, int n)
    {
        if constexpr (ToAmbix) toAmbix(in, out, n, norm);
        else fromAmbix(in, out, n, norm);
    }
    void reset() {}
    template <class Visit>
    void forEachState(Visit&&) {}
};

using ToAmbix = Converter<true>;
using FromAmbix = Converter<false>;

}  // namespace orba::ambix
