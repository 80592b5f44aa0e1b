// Uniformly partitioned overlap-save convolution of B-format into two ears.
//
// Each partition of P input samples per channel is transformed once (size
// 2P) into a frequency-domain delay line; each ear's spectrum is the sum of
// the delay line's spectra times the kernel's partitions, transformed back,
// of which the second half is the output. With P equal to Pd's block no
// latency is added. A mirror-symmetric kernel holds the left ear's W X Y Z
// filters: mid = W X Z, side = Y, left = mid + side, right = mid - side.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "design.h"
#include "fft.h"

namespace orba::bin {

// Inputs and outputs below kFloor are taken as 0: without that a decaying
// input leaves denormal numbers in the delay line and the outlets on a host
// that does not flush them (Pd does), at a hundred times the cost each. Far
// below anything audible (-600 dB). (Not the engine's flushTiny: that one
// guards doubles, at 1e-100.)
constexpr float kFloor = 1e-30f;

inline float zeroBelowFloor(float v) { return std::fabs(v) < kFloor ? 0.0f : v; }

// An input sample that is not finite, or so large that sums over a partition
// could overflow a float, is taken as 0 as well: it would otherwise leave
// NaN in the delay line and at the outlets for the filters' whole length.
inline float cleanInput(float v)
{
    const float a = std::fabs(v);
    return a < kFloor || !(a <= 1e20f) ? 0.0f : v;
}

// A design cut into partitions of P taps, as spectra of 2P bins scaled for
// the inverse transform. Built on Pd's thread (outside perform).
struct Kernel {
    int partition = 0;
    int parts = 0;
    int bins = 0;
    int filters = 0;  // 4 when mirrored, else 8 (left ear's W X Y Z, then the right's)
    bool mirror = false;
    std::vector<float> re, im;  // [filter][part][bin]
    const float* reAt(int f, int p) const { return re.data() + (static_cast<size_t>(f) * parts + p) * bins; }
    const float* imAt(int f, int p) const { return im.data() + (static_cast<size_t>(f) * parts + p) * bins; }
};

std::unique_ptr<Kernel> makeKernel(const Design& d, int partition);

class Convolver {
public:
    // Allocates for partitions of P samples and kernels of up to `parts`
    // partitions; clears the history.
    void prepare(int partition, int parts);
    // Room for kernels of `parts` partitions, keeping the history.
    void reserve(int parts);
    // Forgets the history (as after prepare); allocates nothing.
    void clear();
    // Every float the history carries from one partition to the next: the
    // input's last partition and the spectra of the delay line.
    template <class Visit>
    void forEachState(Visit&& visit)
    {
        for (auto& t : time_)
            for (float& v : t) visit(v);
        for (float& v : fdlRe_) visit(v);
        for (float& v : fdlIm_) visit(v);
    }

    // One partition: P samples of W X Y Z in, P samples per ear out (the
    // outputs may be the inputs' buffers). With `next`, both kernels run and
    // the output fades linearly from `cur` to `next` across the partition.
    // A null `cur` renders silence. Allocates nothing.
    void process(const float* const in[4], float* outL, float* outR, const Kernel* cur, const Kernel* next);

private:
    void render(const Kernel& k, float* mid, float* side);
    int P_ = 0, cap_ = 0, head_ = 0, bins_ = 0;
    RealFft<float> fft_;
    std::vector<float> time_[4];
    std::vector<float> fdlRe_, fdlIm_;  // [channel][slot][bin]
    std::vector<float> accRe_, accIm_, work_;
    std::vector<float> a_[2], b_[2];    // P samples: mid/side or left/right
    float* slotRe(int ch, int slot) { return fdlRe_.data() + (static_cast<size_t>(ch) * cap_ + slot) * bins_; }
    float* slotIm(int ch, int slot) { return fdlIm_.data() + (static_cast<size_t>(ch) * cap_ + slot) * bins_; }
};

}  // namespace orba::bin
