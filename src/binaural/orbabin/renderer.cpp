#include "renderer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace orba::bin {

void Renderer::prepare(const Setup& setup)
{
    const int n = setup.maxBlock;
    const bool pow2 = n > 0 && (n & (n - 1)) == 0;
    const int P = pow2 && n >= kMinPartition ? n : kMinPartition;
    const bool rebuild = P != partition_ || next_;
    if (P != partition_) {
        partition_ = P;
        conv_.prepare(P, design_ ? (design_->taps + P - 1) / P : 1);
        fill_ = 0;
        std::memset(inFrame_, 0, sizeof inFrame_);
        std::memset(outFrame_, 0, sizeof outFrame_);
    }
    buffered_ = P != n;
    rate_ = setup.sampleRate;
    scratch_.assign(6 * static_cast<size_t>(std::max(n, 1)), 0.0f);
    if constexpr (!std::is_same_v<HostSample, float>) edge_.assign(scratch_.size(), 0.0f);
    sharpRetired_.reset();
    if (design_ && design_->sharp != sharpCurrent_) {
        sharpNext_.reset();
        sharpCurrent_ = design_->sharp;
    }
    if (rebuild) {
        next_.reset();
        retired_.reset();
        current_.reset();
        if (design_) {
            current_ = makeKernel(*design_, P);
            conv_.reserve(current_->parts);
        }
    }
    fitSharp();
}

// The sizes of the parametric spectra to play next (another rate's differ).
SharpSizes Renderer::sharpSizesNext() const
{
    const SharpDesign* d = sharpNext_ ? sharpNext_.get() : sharpCurrent_.get();
    return d ? d->size : sharpSizes(rate_ > 0 ? rate_ : 44100);
}

// The parametric renderer sized for them, outside process: a new size
// starts it afresh, as a new rate restarts the DSP.
void Renderer::fitSharp()
{
    if (sharp_ && sharpSizesNext() != sharp_->size()) sharp_->prepare(sharpSizesNext());
}

void Renderer::take(std::shared_ptr<const Design> d)
{
    design_ = std::move(d);
    sharpRetired_.reset();
    sharpNext_ = design_->sharp;
    if (partition_ > 0) {
        auto k = makeKernel(*design_, partition_);
        conv_.reserve(k->parts);
        retired_.reset();
        next_ = std::move(k);
    }
    fitSharp();
}

void Renderer::setMode(bool sharp)
{
    if (sharp && !sharp_) {
        sharp_ = std::make_unique<SharpRenderer>();
        sharp_->prepare(sharpSizesNext());
    }
    sharpWanted_ = sharp;
    if (!played_) mode_.start(sharp);
    else mode_.want(sharp);
}

void Renderer::collect()
{
    retired_.reset();
    sharpRetired_.reset();
}

void Renderer::reset()
{
    conv_.clear();
    fill_ = 0;
    std::memset(inFrame_, 0, sizeof inFrame_);
    std::memset(outFrame_, 0, sizeof outFrame_);
    if (sharp_) sharp_->reset();
    mode_.start(sharpWanted_);
    played_ = false;
}

void Renderer::process(const Sample* const* in, Sample* const* out, int n)
{
    played_ = true;
    const float* const ins[4] = {in[0], in[1], in[2], in[3]};
    if (mode_.linearOnly()) renderLinear(ins, out[0], out[1], n);
    else renderBoth(ins, out[0], out[1], n);
}

void Renderer::process(const double* const* in, double* const* out, int n)
{
    if (n <= 0) return;
    if (edge_.size() < 6 * static_cast<size_t>(n)) {
        for (int e = 0; e < 2; e++) std::fill_n(out[e], n, 0.0);
        return;
    }
    // Every input is read before an output is written: an outlet may share
    // an inlet's buffer.
    float* s = edge_.data();
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < n; i++) s[c * n + i] = static_cast<float>(in[c][i]);
    const float* const ins[4] = {s, s + n, s + 2 * n, s + 3 * n};
    float* const outs[2] = {s + 4 * n, s + 5 * n};
    process(ins, outs, n);
    for (int e = 0; e < 2; e++)
        for (int i = 0; i < n; i++) out[e][i] = outs[e][i];
}

// The kernels' take-over at a partition boundary, then one partition.
void Renderer::convolvePartition(const float* const in[4], float* outL, float* outR)
{
    if (next_) {
        conv_.process(in, outL, outR, current_.get(), next_.get());
        retired_ = std::move(current_);
        current_ = std::move(next_);
        handedOver();
    } else {
        conv_.process(in, outL, outR, current_.get(), nullptr);
    }
}

// The linear rendering of one block.
void Renderer::renderLinear(const float* const in[4], float* outL, float* outR, int n)
{
    if (!buffered_) {
        convolvePartition(in, outL, outR);
        return;
    }
    // Gathered into partitions of 64: each sample's inputs are read before
    // its outputs are written (an outlet may share an inlet's buffer).
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < 4; c++) inFrame_[c][fill_] = in[c][i];
        outL[i] = outFrame_[0][fill_];
        outR[i] = outFrame_[1][fill_];
        if (++fill_ == kMinPartition) {
            const float* const frame[4] = {inFrame_[0], inFrame_[1], inFrame_[2], inFrame_[3]};
            convolvePartition(frame, outFrame_[0], outFrame_[1]);
            fill_ = 0;
        }
    }
}

// A block while the parametric mode plays or fades: the inputs copied
// first (both renderers read them, and an outlet may share an inlet's
// buffer), each renderer that runs, then their mix.
void Renderer::renderBoth(const float* const in[4], float* outL, float* outR, int n)
{
    float* s = scratch_.data();
    for (int c = 0; c < 4; c++) std::memcpy(s + c * n, in[c], sizeof(float) * n);
    const float* const copy[4] = {s, s + n, s + 2 * n, s + 3 * n};
    float* sharpL = s + 4 * n;
    float* sharpR = s + 5 * n;
    if (mode_.begin()) sharp_->reset();
    if (mode_.linearOn()) renderLinear(copy, outL, outR, n);
    if (mode_.sharpOn()) {
        if (sharpNext_) {
            sharpRetired_ = std::move(sharpCurrent_);
            sharpCurrent_ = std::move(sharpNext_);
            handedOver();
        }
        sharp_->process(copy, sharpL, sharpR, n, sharpCurrent_.get());
    }
    // The convolution is whole once every partition of its delay line and
    // its gathering frame have been filled again.
    const long warm = static_cast<long>((current_ ? current_->parts : 1) + 2) * partition_;
    mode_.mix(outL, outR, sharpL, sharpR, n, warm, sharp_->size().warmUp());
}

}  // namespace orba::bin
