/*
 * Convolves four input channels with filters held as spectra, using a ring of past input spectra
 * per channel. makeKernel does the filter side ahead of time; prepare must run before process, and
 * reserve before a kernel longer than the ring. process puts the new block into the ring, then
 * calls render for each kernel it is given. Both kernels read that same history, so a kernel
 * brought in by a fade already has its full past input.
 */
#include "convolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/wide.h"

namespace orba::bin {

namespace {

// acc += a b over `bins` complex values, split arrays.
ORBA_WIDE void multiplyAdd(float* __restrict accRe, float* __restrict accIm, const float* __restrict aRe,
                           const float* __restrict aIm, const float* __restrict bRe,
                           const float* __restrict bIm, int bins)
{
    for (int k = 0; k < bins; k++) {
        accRe[k] += aRe[k] * bRe[k] - aIm[k] * bIm[k];
        accIm[k] += aRe[k] * bIm[k] + aIm[k] * bRe[k];
    }
}

}  // namespace

std::unique_ptr<Kernel> makeKernel(const Design& d, int partition)
{
    auto k = std::make_unique<Kernel>();
    k->partition = partition;
    // Rounded up, so a partial last partition counts: 300 taps at 64 give 363 / 64 = 5. At least
    // 1, even for no taps.
    k->parts = std::max(1, (d.taps + partition - 1) / partition);
    k->bins = partition + 1;
    k->mirror = d.mirror;
    k->filters = d.mirror ? 4 : 8;
    const size_t size = static_cast<size_t>(k->filters) * k->parts * k->bins;
    k->re.assign(size, 0.0f);
    k->im.assign(size, 0.0f);
    RealFft<double> fft(2 * partition);
    std::vector<double> buf(2 * partition), re(k->bins), im(k->bins);
    // The inverse transform does not divide by its length, so the factor is folded in here and
    // render need not apply it.
    const double scale = 1.0 / (2 * partition);
    for (int f = 0; f < k->filters; f++) {
        // Filter 6 is ear 1, channel 2. A mirrored design has filters for ear 0 alone, hence the
        // count of 4.
        const std::vector<double>& taps = d.filter[f / 4][f % 4];
        for (int p = 0; p < k->parts; p++) {
            std::fill(buf.begin(), buf.end(), 0.0);
            // The taps fill at most the first half; the zeros after them keep the second half of
            // the product free of wrap-around. With 300 taps at 64, partition 4 copies 44.
            for (int t = 0; t < partition && p * partition + t < d.taps; t++) buf[t] = taps[p * partition + t];
            fft.forward(buf.data(), re.data(), im.data());
            float* r = k->re.data() + (static_cast<size_t>(f) * k->parts + p) * k->bins;
            float* i = k->im.data() + (static_cast<size_t>(f) * k->parts + p) * k->bins;
            for (int b = 0; b < k->bins; b++) {
                r[b] = static_cast<float>(re[b] * scale);
                i[b] = static_cast<float>(im[b] * scale);
            }
        }
    }
    return k;
}

void Convolver::prepare(int partition, int parts)
{
    P_ = partition;
    bins_ = partition + 1;
    cap_ = std::max(1, parts);
    head_ = 0;
    fft_.init(2 * partition);
    for (auto& t : time_) t.assign(2 * partition, 0.0f);
    fdlRe_.assign(static_cast<size_t>(4) * cap_ * bins_, 0.0f);
    fdlIm_.assign(fdlRe_.size(), 0.0f);
    accRe_.assign(bins_, 0.0f);
    accIm_.assign(bins_, 0.0f);
    work_.assign(2 * partition, 0.0f);
    for (int e = 0; e < 2; e++) {
        a_[e].assign(partition, 0.0f);
        b_[e].assign(partition, 0.0f);
    }
}

void Convolver::reserve(int parts)
{
    if (parts <= cap_) return;
    // The slots in age order, newest first, into the larger ring.
    std::vector<float> re(static_cast<size_t>(4) * parts * bins_, 0.0f), im(re.size(), 0.0f);
    for (int ch = 0; ch < 4; ch++)
        for (int age = 0; age < cap_; age++) {
            // Adding cap_ keeps the remainder from going negative. From 3 slots with head_ 1 to 5
            // slots, ages 0, 1, 2 move from slots 1, 0, 2 to 0, 4, 3; slots 1 and 2 stay zero, as
            // silence older than the history.
            const int from = (head_ - age + cap_) % cap_;
            const int to = (parts - age) % parts;  // the new head is slot 0
            std::copy_n(slotRe(ch, from), bins_, re.data() + (static_cast<size_t>(ch) * parts + to) * bins_);
            std::copy_n(slotIm(ch, from), bins_, im.data() + (static_cast<size_t>(ch) * parts + to) * bins_);
        }
    fdlRe_.swap(re);
    fdlIm_.swap(im);
    // Changed after the copying, because slotRe and slotIm use cap_ to find the old slots.
    cap_ = parts;
    head_ = 0;
}

void Convolver::clear()
{
    head_ = 0;
    for (auto& t : time_) std::fill(t.begin(), t.end(), 0.0f);
    std::fill(fdlRe_.begin(), fdlRe_.end(), 0.0f);
    std::fill(fdlIm_.begin(), fdlIm_.end(), 0.0f);
}

void Convolver::render(const Kernel& k, float* mid, float* side)
{
    // A kernel longer than the ring loses its tail instead of meeting the same slot twice. The
    // kernel's partition must equal P_, since bins_ is used for both operands.
    const int parts = std::min(k.parts, cap_);
    const int P = P_;
    for (int out = 0; out < 2; out++) {
        std::fill(accRe_.begin(), accRe_.end(), 0.0f);
        std::fill(accIm_.begin(), accIm_.end(), 0.0f);
        for (int p = 0; p < parts; p++) {
            // Filter partition p meets the input of p blocks ago.
            const int slot = (head_ - p + cap_) % cap_;
            for (int ch = 0; ch < 4; ch++) {
                int f;
                // Each channel passes the test below for one output, so a mirrored kernel takes
                // four products per partition instead of eight.
                if (k.mirror) {
                    // Mid takes W X Z, side takes Y.
                    if ((ch == 2) != (out == 1)) continue;
                    f = ch;
                } else {
                    f = 4 * out + ch;
                }
                multiplyAdd(accRe_.data(), accIm_.data(), k.reAt(f, p), k.imAt(f, p), slotRe(ch, slot),
                            slotIm(ch, slot), bins_);
            }
        }
        fft_.inverse(accRe_.data(), accIm_.data(), work_.data());
        // The first half holds the circular wrap-around and is dropped.
        std::memcpy(out == 0 ? mid : side, work_.data() + P, sizeof(float) * P);
    }
    if (k.mirror)
        for (int i = 0; i < P; i++) {
            // Both values are read first, as the sums overwrite them in place.
            const float m = mid[i], s = side[i];
            mid[i] = m + s;
            side[i] = m - s;
        }
}

void Convolver::process(const float* const in[4], float* outL, float* outR, const Kernel* cur, const Kernel* next)
{
    const int P = P_;
    // The slot after the newest is the oldest, which the new spectra replace.
    head_ = (head_ + 1) % cap_;
    for (int ch = 0; ch < 4; ch++) {
        float* t = time_[ch].data();
        std::memcpy(t, t + P, sizeof(float) * P);
        // Cleaned before the transform, as one bad sample would spread to all bins of its
        // spectrum.
        for (int i = 0; i < P; i++) t[P + i] = cleanInput(in[ch][i]);
        fft_.forward(t, slotRe(ch, head_), slotIm(ch, head_));
    }
    // The inputs have been copied by now, which is why the outputs may share their buffers.
    if (cur) render(*cur, a_[0].data(), a_[1].data());
    else {
        std::fill(a_[0].begin(), a_[0].end(), 0.0f);
        std::fill(a_[1].begin(), a_[1].end(), 0.0f);
    }
    if (next) {
        render(*next, b_[0].data(), b_[1].data());
        for (int i = 0; i < P; i++) {
            // Runs from 1 / P to exactly 1, so the last sample is already next's and the following
            // block can take that kernel as cur without a step.
            const float g = static_cast<float>(i + 1) / static_cast<float>(P);
            for (int e = 0; e < 2; e++) a_[e][i] += (b_[e][i] - a_[e][i]) * g;
        }
    }
    for (int i = 0; i < P; i++) {
        outL[i] = zeroBelowFloor(a_[0][i]);
        outR[i] = zeroBelowFloor(a_[1][i]);
    }
}

}  // namespace orba::bin
