// orbabin~'s rendering of B-format into two ears, apart from Pd: the two
// renderers of a design (the linear one, a partitioned convolution; the
// parametric one, sharp.h), which of them plays (ModeSwitch), and the
// hand-over of a new design at a block boundary. It keeps the contract of
// engine/processor.h: 4 inputs (W X Y Z), 2 outputs (left, right ear).
//
// Threads: everything here runs on the host's side. `take`, `setMode`,
// `collect` and `prepare` run outside `process` (in Pd: messages, the clock
// and the DSP method, serialised with perform), allocate there, and leave
// `process` only to swap pointers. What `process` swaps out it keeps as
// retired until `collect` frees it; it says so through the hand-over
// notice (in Pd: a clock), which must not block.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "convolver.h"
#include "design.h"
#include "engine/processor.h"
#include "sharp.h"

namespace orba::bin {

// Below this block size (or for one that is not a power of two) the input
// is gathered into partitions of this size: that much latency.
constexpr int kMinPartition = 64;

namespace detail {

template <class T, class Visit, class = void>
struct NamesStates : std::false_type {};
template <class T, class Visit>
struct NamesStates<T, Visit, std::void_t<decltype(std::declval<T&>().forEachState(std::declval<Visit&>()))>>
    : std::true_type {};

// The states of `part` where its type names them.
template <class T, class Visit>
void visitStates(T& part, Visit& visit)
{
    if constexpr (NamesStates<T, Visit>::value) part.forEachState(visit);
}

}  // namespace detail

class Renderer {
public:
    // The kernels and the parametric renderer work in float, the sample of
    // Pd's usual build. In the double-precision build a block is rounded to
    // float on its way in and widened on its way out (the second process):
    // the one object whose samples are float inside that build.
    using Sample = float;

    // ------------------------------------------------ the contract

    // The partition for the block size (the DSP's history cleared when it
    // changes), the kernel of the design in use cut for it, and room for a
    // block of both renderers' signals. A design taken before prepare plays
    // from the first block, with no fade from the one before.
    void prepare(const Setup& setup);
    // n samples of W X Y Z in, n per ear out; an output may be an input's
    // buffer. Takes a design handed over at its next partition boundary,
    // crossfading over one partition. Allocates nothing.
    void process(const Sample* const* in, Sample* const* out, int n);
    // The same block of doubles, through the float rendering; room for it
    // is made by prepare in the double-precision build only (elsewhere it
    // gives silence).
    void process(const double* const* in, double* const* out, int n);
    // Back to a fresh object's state with the design in use: silent
    // histories, the mode as if created in it. Allocates nothing.
    void reset();
    // The doubles carried between blocks: those of the mode switch (the
    // parametric share of the output) and of the parametric renderer,
    // visited through their own forEachState where sharp.h names them (the
    // parametric renderer keeps none: its estimates are each frame's own).
    // Everything else here is float: forEachFloatState.
    template <class Visit>
    void forEachState(Visit&& visit)
    {
        detail::visitStates(mode_, visit);
        if (sharp_) detail::visitStates(*sharp_, visit);
    }
    // The floats carried between blocks: the convolution's history and the
    // frames that gather partitions below 64 samples.
    template <class Visit>
    void forEachFloatState(Visit&& visit)
    {
        conv_.forEachState(visit);
        for (auto& c : inFrame_)
            for (float& v : c) visit(v);
        for (auto& c : outFrame_)
            for (float& v : c) visit(v);
    }

    // ---------------------------------- the host's side, outside process

    // A handler changed a field of the record (verbose): nothing here reads it.
    void touch() {}

    // A design takes over: at the next block when prepared, else from the
    // first block after prepare. Cuts its kernel (allocates).
    void take(std::shared_ptr<const Design> d);
    // The newest design taken, or null.
    const Design* design() const { return design_.get(); }
    // The parametric mode or the linear one: before anything has played it
    // starts as if the object had been created in it, after that it fades.
    void setMode(bool sharp);
    // The parametric renderer's phase within its hop (sharp.h), taken when
    // the mode is first asked for; a test sets it to compare two objects
    // (it takes effect when the parametric renderer next starts).
    uint32_t sharpPhase() const { return sharp_ ? sharp_->phase() : 0; }
    void setSharpPhase(uint32_t p)
    {
        if (sharp_) sharp_->setPhase(p);
    }
    // The parametric frames computed so far: the work, counted.
    int64_t sharpFrames() const { return sharp_ ? sharp_->frames() : 0; }
    // Frees the kernel and spectra that process has swapped out.
    void collect();
    // Called from process when it has swapped a design in, so that collect
    // runs soon; must not block (in Pd it sets a clock).
    void onHandOver(void (*notice)(void*), void* context)
    {
        notice_ = notice;
        context_ = context;
    }

private:
    void handedOver()
    {
        if (notice_) notice_(context_);
    }
    void convolvePartition(const float* const in[4], float* outL, float* outR);
    void renderLinear(const float* const in[4], float* outL, float* outR, int n);
    void renderBoth(const float* const in[4], float* outL, float* outR, int n);
    SharpSizes sharpSizesNext() const;
    void fitSharp();

    std::shared_ptr<const Design> design_;  // the newest taken
    std::unique_ptr<Kernel> current_, next_, retired_;
    Convolver conv_;
    int partition_ = 0;
    bool buffered_ = false;
    int fill_ = 0;
    float inFrame_[4][kMinPartition] = {};
    float outFrame_[2][kMinPartition] = {};

    // The parametric mode: its spectra in use, next and retired as the
    // kernels are, its renderer (made when first asked for), and the
    // block's inputs and parametric outputs while both modes may play.
    ModeSwitch mode_;
    std::shared_ptr<const SharpDesign> sharpCurrent_, sharpNext_, sharpRetired_;
    std::unique_ptr<SharpRenderer> sharp_;
    std::vector<float> scratch_;  // 4 inputs, then 2 outputs, of a block
    std::vector<float> edge_;     // the same, a block of doubles rounded to float
    bool sharpWanted_ = false;    // the mode last asked for
    bool played_ = false;         // a block has been rendered since creation or reset
    double rate_ = 0;             // the DSP's, once prepared

    void (*notice_)(void*) = nullptr;
    void* context_ = nullptr;
};

}  // namespace orba::bin
