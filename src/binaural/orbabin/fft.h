// A small radix-2 FFT of our own, in double for filter design and in float for
// the binaural convolution. Pd's mayer_realfft keeps its tables in globals,
// so a worker thread cannot share it; this one keeps its tables per instance
// (built once, on Pd's thread or the worker's, never in a perform routine).
//
// Spectra are split: re[0..n/2], im[0..n/2] for a real transform of size n.
// Neither direction scales; a forward then an inverse transform gives n times
// the input.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace orba::bin {

template <class T>
class ComplexFft {
public:
    ComplexFft() = default;
    explicit ComplexFft(int n) { init(n); }

    void init(int n)
    {
        n_ = n;
        rev_.assign(n, 0);
        int bits = 0;
        while ((1 << bits) < n) bits++;
        for (int i = 0; i < n; i++) {
            int r = 0;
            for (int b = 0; b < bits; b++)
                if (i & (1 << b)) r |= 1 << (bits - 1 - b);
            rev_[i] = r;
        }
        // One contiguous run of twiddles per stage, so that each stage's inner
        // loop reads its table in order.
        twRe_.clear();
        twIm_.clear();
        twImInv_.clear();
        for (int half = 1; half < n; half *= 2)
            for (int j = 0; j < half; j++) {
                const double a = -3.141592653589793 * j / half;
                twRe_.push_back(static_cast<T>(std::cos(a)));
                twIm_.push_back(static_cast<T>(std::sin(a)));
                twImInv_.push_back(static_cast<T>(-std::sin(a)));
            }
    }
    int size() const { return n_; }

    // In place; `inverse` conjugates the twiddles (no scaling).
    void transform(T* re, T* im, bool inverse) const
    {
        const int n = n_;
        for (int i = 0; i < n; i++) {
            const int r = rev_[i];
            if (r > i) {
                T t = re[i]; re[i] = re[r]; re[r] = t;
                t = im[i]; im[i] = im[r]; im[r] = t;
            }
        }
        int half = 1;
        if (n >= 4) {
            // The first two stages at once: twiddles 1 and -i (or +i), no
            // multiplications.
            for (int s = 0; s < n; s += 4) {
                const T ar = re[s] + re[s + 1], ai = im[s] + im[s + 1];
                const T br = re[s] - re[s + 1], bi = im[s] - im[s + 1];
                const T cr = re[s + 2] + re[s + 3], ci = im[s + 2] + im[s + 3];
                T dr = re[s + 2] - re[s + 3], di = im[s + 2] - im[s + 3];
                // d times -i forward, +i inverse.
                const T tr = inverse ? -di : di, ti = inverse ? dr : -dr;
                re[s] = ar + cr; im[s] = ai + ci;
                re[s + 2] = ar - cr; im[s + 2] = ai - ci;
                re[s + 1] = br + tr; im[s + 1] = bi + ti;
                re[s + 3] = br - tr; im[s + 3] = bi - ti;
            }
            half = 4;
        }
        const T* wr = twRe_.data() + (half - 1);
        const T* wi = (inverse ? twImInv_ : twIm_).data() + (half - 1);
        for (; half < n; half *= 2) {
            for (int start = 0; start < n; start += 2 * half)
                butterflies(re + start, im + start, wr, wi, half);
            wr += half;
            wi += half;
        }
    }

private:
    static void butterflies(T* __restrict ar, T* __restrict ai, const T* __restrict wr, const T* __restrict wi,
                            int half)
    {
        T* __restrict br = ar + half;
        T* __restrict bi = ai + half;
        for (int j = 0; j < half; j++) {
            const T tr = br[j] * wr[j] - bi[j] * wi[j];
            const T ti = br[j] * wi[j] + bi[j] * wr[j];
            br[j] = ar[j] - tr;
            bi[j] = ai[j] - ti;
            ar[j] = ar[j] + tr;
            ai[j] = ai[j] + ti;
        }
    }

private:
    int n_ = 0;
    std::vector<int> rev_;
    std::vector<T> twRe_, twIm_, twImInv_;
};

// A real transform of size n (a power of two, at least 2) through a complex
// one of size n/2 on the even and odd samples.
template <class T>
class RealFft {
public:
    RealFft() = default;
    explicit RealFft(int n) { init(n); }

    void init(int n)
    {
        n_ = n;
        const int h = n / 2;
        half_.init(h);
        zr_.assign(h, T(0));
        zi_.assign(h, T(0));
        cosK_.resize(h + 1);
        sinK_.resize(h + 1);
        for (int k = 0; k <= h; k++) {
            const double a = -2 * 3.141592653589793 * k / n;
            cosK_[k] = static_cast<T>(std::cos(a));
            sinK_[k] = static_cast<T>(std::sin(a));
        }
    }
    int size() const { return n_; }
    int bins() const { return n_ / 2 + 1; }

    // n samples in, n/2 + 1 bins out.
    void forward(const T* __restrict in, T* __restrict re, T* __restrict im)
    {
        const int h = n_ / 2;
        T* __restrict zr = zr_.data();
        T* __restrict zi = zi_.data();
        const T* __restrict c = cosK_.data();
        const T* __restrict s = sinK_.data();
        for (int k = 0; k < h; k++) {
            zr[k] = in[2 * k];
            zi[k] = in[2 * k + 1];
        }
        half_.transform(zr, zi, false);
        // Bins 0 and n/2: the even part plus or minus the odd one, both real.
        re[0] = zr[0] + zi[0];
        im[0] = 0;
        re[h] = zr[0] - zi[0];
        im[h] = 0;
        for (int k = 1; k < h; k++) {
            const int b = h - k;
            // Even part E = (Z[k] + conj Z[h-k]) / 2, odd part O = (Z[k] - conj Z[h-k]) / 2i.
            const T er = (zr[k] + zr[b]) * T(0.5), ei = (zi[k] - zi[b]) * T(0.5);
            const T or_ = (zi[k] + zi[b]) * T(0.5), oi = (zr[b] - zr[k]) * T(0.5);
            re[k] = er + or_ * c[k] - oi * s[k];
            im[k] = ei + or_ * s[k] + oi * c[k];
        }
    }

    // n/2 + 1 bins in (the imaginary parts of bins 0 and n/2 are ignored),
    // n samples out, n times the signal.
    void inverse(const T* __restrict re, const T* __restrict im, T* __restrict out)
    {
        const int h = n_ / 2;
        T* __restrict zr = zr_.data();
        T* __restrict zi = zi_.data();
        const T* __restrict c = cosK_.data();
        const T* __restrict s = sinK_.data();
        for (int k = 0; k < h; k++) {
            const int m = h - k;
            // E = (X[k] + conj X[h-k]) / 2, O = (X[k] - conj X[h-k]) / 2 times e^{+i 2 pi k / n}.
            const T er = re[k] + re[m], ei = im[k] - im[m];
            const T dr = re[k] - re[m], di = im[k] + im[m];
            const T orr = dr * c[k] + di * s[k];
            const T oii = di * c[k] - dr * s[k];
            // Z = E + i O
            zr[k] = er - oii;
            zi[k] = ei + orr;
        }
        half_.transform(zr, zi, true);
        for (int k = 0; k < h; k++) {
            out[2 * k] = zr[k];
            out[2 * k + 1] = zi[k];
        }
    }

private:
    int n_ = 0;
    ComplexFft<T> half_;
    std::vector<T> zr_, zi_, cosK_, sinK_;
};

}  // namespace orba::bin
