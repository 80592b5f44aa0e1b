// orbabin~'s parametric ("sharp") mode, apart from Pd. Per time-frequency
// tile of the B-format (a short-time Fourier transform), a direction of
// arrival from the active intensity and a diffuseness from the intensity
// and the energy, each frame's own averaged over a band of bins. The tile
// is rendered by a prototype, the linear filters (design.h) moving towards
// a diffuse mix of the same four channels as the tile is diffuse (which
// gives diffuse sound the set's own interaural coherence with no
// decorrelator and no delay); then the share of the tile that one plane
// wave from the estimated direction explains is moved from the prototype's
// rendering of that plane wave to the set's own HRTF of the measurement
// nearest the direction. What one plane wave does not explain (a second
// source, the diffuse field) stays as the prototype renders it.
//
// The transform: a Hann window of `frame` samples every `hop`, zero-padded
// to `fft`, each frame's product with the filters added back whole
// (overlap-add with no synthesis window). The windows sum to a constant and
// the filters are at most fft - frame taps, so a source whose direction
// holds still is rendered exactly as convolution with its HRIR, `frame`
// samples late. The sizes follow the rate (SharpSizes): the frame and the
// filters keep their length in time, not in samples.
//
// Each renderer computes its frames at a phase of its own within the hop,
// taken when it is made (SharpSlot), so that the objects of a patch do not all compute
// theirs in the same block.
//
// For a plane wave s from u, W = 0.707 s and (X, Y, Z) = u s: with
// w = sqrt 2 W, the intensity Re(conj(w) (X, Y, Z)) is |s|^2 u and the
// energy (|w|^2 + |X|^2 + |Y|^2 + |Z|^2) / 2 is |s|^2; in a diffuse field
// the intensity averages to nothing. The diffuseness is 1 - |I| / E.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "design.h"
#include "fft.h"

namespace orba::bin {

// The frame at 44.1 and 48 kHz, and so the latency there.
constexpr int kSharpFrame = 512;
constexpr int kSharpLatency = kSharpFrame;

// The transform's sizes at a rate: the frame the smallest power of two
// that lasts as long as 512 samples at 48 kHz (10.7 ms; 512 at 44.1 kHz
// too, 11.6 ms), a hop of a quarter of it, the transform twice it.
struct SharpSizes {
    int frame = kSharpFrame;
    int hop = kSharpFrame / 4;
    int fft = 2 * kSharpFrame;
    int bins() const { return fft / 2 + 1; }
    int taps() const { return fft - frame; }  // the longest filter without wrap-round
    int latency() const { return frame; }     // input to output, whatever the block size
    // After a reset, the output is whole (no frame missing) this many samples on.
    int warmUp() const { return frame + fft; }
    bool operator==(const SharpSizes& o) const { return frame == o.frame; }
    bool operator!=(const SharpSizes& o) const { return frame != o.frame; }
};
SharpSizes sharpSizes(double rate);

// The spectra the parametric mode renders with, at the transform's
// resolution, scaled for the inverse transform (1 / size.fft).
struct SharpDesign {
    double rate = 0;
    int measurements = 0;
    SharpSizes size;
    // Direct part: measurement m, bin k at [4 (m bins + k)], the left
    // ear's real and imaginary parts, then the right's (one cache line for
    // a bin, whose measurement changes from bin to bin).
    std::vector<float> hrtf;
    // The linear filters: ear e, channel c (W X Y Z) at [(4e + c) bins + k].
    std::vector<float> linRe, linIm;
    // The diffuse mix: ear e, channel c at [(4e + c) bins + k]. A
    // diffuse field's W X Y Z are uncorrelated (powers 1/2, 1/3, 1/3, 1/3),
    // so a mix of them alone can give the ears the set's own interaural
    // coherence at the linear rendering's ear levels, with no decorrelator
    // and no delay; of all such mixes, the one whose output is nearest the
    // linear rendering's (optimal mixing, Vilkamo, Baeckstroem and Kuntz 2013).
    std::vector<float> mixRe, mixIm;
    // Per bin, the set's own diffuse-field interaural coherence (real part),
    // and that of the linear filters, for the tests.
    std::vector<double> setCoherence, linearCoherence;
    // Nearest measurement per cell of a cube map of directions: face f
    // (+x -x +y -y +z -z), cell (i, j) at [(f kCells + i) kCells + j].
    static constexpr int kCells = 128;
    std::vector<int32_t> nearest;
    int lookup(double x, double y, double z) const;
};

// The parametric spectra from a set and the linear design made from it;
// false if `abort` became true on the way.
bool designSharp(const HrirSet& set, const Design& linear, SharpDesign& out, const std::atomic<bool>* abort);

// The phase of a renderer's frames, as a fraction of the hop in units of
// 1/65536, from the lowest slot no living renderer of this process holds:
// slots 0, 1, 2, 3, 4 ... give 0, 1/2, 1/4, 3/4, 1/8 ... (the slot's bits
// reversed), so that any 2^k renderers alive at once in slots 0 .. 2^k - 1
// spread their frames evenly over 2^k parts of the hop, and a renderer made
// after another is gone plays as that one did.
class SharpSlot {
public:
    SharpSlot();
    ~SharpSlot();
    SharpSlot(const SharpSlot&) = delete;
    SharpSlot& operator=(const SharpSlot&) = delete;
    uint32_t phase() const;

private:
    int slot_;
};

// The renderer: any block size, size.latency() samples of latency.
class SharpRenderer {
public:
    SharpRenderer() : phase_(slot_.phase()) {}
    // Allocates (outside the audio path) for the sizes and clears.
    void prepare(const SharpSizes& size = SharpSizes{});
    const SharpSizes& size() const { return size_; }
    // Clears the history and the estimates; allocates nothing. The first
    // frame comes (1 - phase) of a hop after it.
    void reset();
    // n samples of W X Y Z in, n per ear out (the outputs may be the inputs'
    // buffers). A null design, or one of other sizes, renders silence.
    // Allocates nothing.
    void process(const float* const in[4], float* outL, float* outR, int n, const SharpDesign* d);

    // The phase, in 1/65536 of the hop (its slot's, unless set); set, it
    // takes effect at the next reset.
    uint32_t phase() const { return phase_; }
    void setPhase(uint32_t p) { phase_ = p & 0xffff; }
    // Frames computed since the renderer was made: the work, counted.
    int64_t frames() const { return frames_; }

private:
    void frame(const SharpDesign& d);

    SharpSizes size_;
    SharpSlot slot_;
    uint32_t phase_ = 0;
    int64_t frames_ = 0;
    int fill_ = 0;                      // samples of the hop gathered
    RealFft<float> fft_;
    std::vector<float> input_[4];   // the last frame's samples per channel
    std::vector<float> window_;
    std::vector<float> spec_[4][2];  // per channel, re and im
    std::vector<float> ear_[2][2];   // per ear, re and im
    std::vector<float> acc_[2];      // overlap-add, fft samples per ear
    std::vector<float> ready_[2];    // the finished hop, played out over the next one
    std::vector<float> work_;
    // Per bin: the running sums over the bins of the frame's energy and
    // intensity x y z (a band's estimate, the difference of two). Nothing of
    // the estimates is kept from one frame to the next.
    static constexpr int kMoments = 4;
    std::vector<double> sum_[kMoments];
};

// Which renderer plays, block by block: `mode sharp` starts the parametric
// renderer (from a reset, so it plays only once its output is whole) and
// then fades over to it; `mode linear` restarts the convolution (its
// history stale after a stop) and fades back once that is whole. Each stops
// once faded out. Both outputs are continuous, and so is a linear fade
// between them: no step at a switch.
class ModeSwitch {
public:
    static constexpr int kFade = 512;  // samples (8 blocks of 64)

    void want(bool sharp) { want_ = sharp; }
    // Before anything has played, a mode starts as if the object had been
    // created in it: no fade, the parametric mode from its first sample.
    void start(bool sharp) { *this = sharp ? startedSharp() : ModeSwitch{}; }
    // Nothing but the linear renderer plays or is about to.
    bool linearOnly() const { return !want_ && share_ == 0 && !sharpOn_; }

    // At a block's start: which renderers run in it. Returns true when the
    // parametric one starts (and must be reset first).
    bool begin()
    {
        const bool sharp = want_ || share_ > 0, linear = !want_ || share_ < 1;
        const bool starts = sharp && !sharpOn_;
        if (starts) sharpRun_ = 0;
        if (linear && !linearOn_) linearRun_ = 0;
        sharpOn_ = sharp;
        linearOn_ = linear;
        return starts;
    }
    bool sharpOn() const { return sharpOn_; }
    bool linearOn() const { return linearOn_; }

    // The block's output from the renderers that ran (the linear one's in
    // out, the parametric one's in sharp); `linearWarmUp` samples after a
    // restart the convolution's output is whole, `sharpWarmUp` samples after
    // its start the parametric one's.
    void mix(float* outL, float* outR, const float* sharpL, const float* sharpR, int n, long linearWarmUp,
             long sharpWarmUp)
    {
        constexpr double step = 1.0 / kFade;
        for (int i = 0; i < n; i++) {
            if (want_ && sharpRun_ + i >= sharpWarmUp) share_ = std::min(1.0, share_ + step);
            else if (!want_ && linearRun_ + i >= linearWarmUp) share_ = std::max(0.0, share_ - step);
            const float g = static_cast<float>(share_);
            const float l = linearOn_ ? outL[i] : 0.0f, r = linearOn_ ? outR[i] : 0.0f;
            const float sl = sharpOn_ ? sharpL[i] : 0.0f, sr = sharpOn_ ? sharpR[i] : 0.0f;
            outL[i] = l + (sl - l) * g;
            outR[i] = r + (sr - r) * g;
        }
        sharpRun_ += n;
        linearRun_ += n;
    }

private:
    static ModeSwitch startedSharp()
    {
        ModeSwitch m;
        m.want_ = true;
        m.share_ = 1;
        m.linearOn_ = false;
        return m;
    }

    bool want_ = false, sharpOn_ = false, linearOn_ = true;
    double share_ = 0;  // of the parametric renderer in the output
    int64_t sharpRun_ = 0, linearRun_ = int64_t{1} << 40;
};

}  // namespace orba::bin
