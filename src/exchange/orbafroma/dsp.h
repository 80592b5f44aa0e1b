// orbafroma~'s signal processing, free of Pd: four capsule signals in, W X Y
// Z out. Per sample: each capsule's calibration delay (when any is set), the
// matrix, then one linear-phase filter on W and one on X Y Z (design.h).
// Designs run on the caller's thread (Pd's, in the DSP method or a message),
// never in process; a new design waits in `pending_` and takes over at the
// start of the next block.
#pragma once

#include "design.h"
#include "engine/constants.h"
#include "engine/processor.h"

namespace orba::froma {

// An input sample beyond this (120 dB over full scale), an infinity or a
// NaN: the block's filters and delays start again from silence after it.
constexpr double kWildInput = 1e6;

class Processor {
public:
    Processor() : config_(tetrahedron(14)) {}

    // A new configuration (check(c) == ""), designed now if the rate is known.
    void configure(const Config& c);
    const Config& config() const { return config_; }

    void prepare(const Setup& setup);
    // A field of the record changed (orba::setParam's step): the record
    // holds nothing the design reads.
    void touch() {}
    // Built (dsp.cpp) for the host's sample type.
    template <class Sample>
    ORBA_WIDE void process(const Sample* const* in, Sample* const* out, int n);
    void reset();

    template <class Visit>
    void forEachState(Visit&& visit)
    {
        for (auto& row : fir_)
            for (double& v : row) visit(v);
        for (auto& row : line_)
            for (double& v : row) visit(v);
    }

    // The design the next block runs, and the rate it is for (0 before prepare).
    const Setting& setting() const { return hasPending_ ? pending_ : active_; }
    double rate() const { return rate_; }
    // The delay of the filters, in samples (the calibration delays add theirs).
    int latency() const { return (setting().taps - 1) / 2; }

private:
    void takeOver();

    Config config_;
    double rate_ = 0;
    Setting active_, pending_;
    bool hasPending_ = false;
    // Each filter's input: its last taps - 1 samples, then a chunk.
    double fir_[4][kMaxTaps - 1 + kChunk] = {};
    double line_[kCapsules][kLine] = {};
    unsigned pos_ = 0;
};

static_assert(kIsProcessor<Processor, HostSample>);

}  // namespace orba::froma
