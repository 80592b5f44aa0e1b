// orbagain~'s signal processing, free of Pd: one signal times a gain that
// glides to each new setting sample by sample, so no message steps the
// output. It keeps the DSP contract (engine/processor.h) on its own values:
// a new object has no published record to keep them in.
#pragma once

#include <cstddef>

#include "engine/constants.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/motion.h"
#include "engine/processor.h"
#include "engine/wide.h"

namespace orba::orbagain {

// What glides: the working gain, as the next sample uses it, and its target.
struct Values {
    double gain = 0;  // 0 in a fresh object: it fades in
    double target = 0;
};

constexpr Slots<1> kSlots = {{offsetof(Values, gain)}, {offsetof(Values, target)}};

// Motion is the one glide state: the "glide" message's pace, the stale
// targets a handler leaves (touch), the rest test of the glide engine.
struct Dsp : Motion {
    float setting = 1;  // the "gain" message's value, clamped to 0..1
    Values v;

    void prepare(const Setup& setup) { Motion::prepare(static_cast<float>(setup.sampleRate), setup.maxBlock); }

    void reset()
    {
        setting = 1;
        v = {};
        restart();
    }

    // Every double carried from block to block: the soak checks each for
    // denormals and NaN.
    template <class Visit>
    void forEachState(Visit&& visit)
    {
        visit(v.gain);
        visit(v.target);
    }

    // in[0] to out[0], which may be the same buffer: each sample is read
    // before it is written.
    template <class Sample>
    ORBA_INLINE void process(const Sample* const* in, Sample* const* out, int n)
    {
        if (takeStale()) v.target = setting;
        glideBlock<kChunk>(&v, kSlots, *this, n, [&](const auto& g, int start, auto len) ORBA_INLINE {
            const Sample* x = in[0] + start;
            Sample* y = out[0] + start;
            for (int i = 0; i < len; i++) y[i] = static_cast<Sample>(g(0, i) * x[i] + kAntiDenormal);
        });
    }
};

}  // namespace orba::orbagain
