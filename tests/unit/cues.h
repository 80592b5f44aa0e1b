// The binaural cues orbabin~'s tests compare a rendering with the measured
// set by: level in frequency bands, interaural level differences, the
// interaural time difference (the peak of the ears' cross-correlation below
// 1.5 kHz) and percentiles of the errors; on spectra of kN points, exact
// (filters) or averaged over a signal (Welch's method, for renderings that
// depend on the signal).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "binaural/orbabin/design.h"
#include "binaural/orbabin/fft.h"
#include "binrig.h"

namespace cues {

using cplx = std::complex<double>;
using binrig::kSet;
constexpr double kRate = 44100;
constexpr double kPi = 3.141592653589793;
constexpr int kN = 2048;  // the spectra's length: set and filters with room for both
constexpr int kBins = kN / 2 + 1;
constexpr int kUp = 4;  // cross-correlations interpolated to a quarter sample

inline void spectrum(const double* taps, int count, std::vector<cplx>& out)
{
    static orba::bin::RealFft<double> fft(kN);
    std::vector<double> buf(kN, 0.0), re(kBins), im(kBins);
    std::copy_n(taps, std::min(count, kN), buf.begin());
    fft.forward(buf.data(), re.data(), im.data());
    out.resize(kBins);
    for (int k = 0; k < kBins; k++) out[k] = {re[k], im[k]};
}

inline int bin(double hz, double rate) { return static_cast<int>(std::lround(hz * kN / rate)); }

// Sum of a power spectrum over the band [lo, hi) Hz.
inline double bandSum(const std::vector<double>& psd, double lo, double hi, double rate)
{
    double p = 0;
    for (int k = std::max(1, bin(lo, rate)); k < std::min(kBins, bin(hi, rate)); k++) p += psd[k];
    return p;
}

inline std::vector<double> norms(const std::vector<cplx>& x)
{
    std::vector<double> p(x.size());
    for (size_t k = 0; k < x.size(); k++) p[k] = std::norm(x[k]);
    return p;
}

// Power of x in the band [lo, hi) Hz.
inline double power(const std::vector<cplx>& x, double lo, double hi, double rate)
{
    return bandSum(norms(x), lo, hi, rate);
}

inline double db(double p) { return 10 * std::log10(std::max(p, 1e-300)); }

// Left ear ahead of the right, seconds, from the cross-spectrum r conj(l):
// the peak of the cross-correlation below 1.5 kHz within +-1 ms.
inline double itdOfCross(const std::vector<cplx>& cross, double rate)
{
    const int n = kN * kUp;
    static orba::bin::RealFft<double> fft(n);
    std::vector<double> re(n / 2 + 1, 0.0), im(n / 2 + 1, 0.0), c(n);
    for (int k = 1; k < bin(1500, rate); k++) {
        re[k] = cross[k].real();
        im[k] = cross[k].imag();
    }
    fft.inverse(re.data(), im.data(), c.data());
    const int reach = static_cast<int>(1e-3 * rate * kUp);
    auto at = [&](int lag) { return c[(lag + n) % n]; };
    int best = 0;
    for (int lag = -reach; lag <= reach; lag++)
        if (at(lag) > at(best)) best = lag;
    const double a = at(best - 1), b = at(best), d = at(best + 1);
    const double den = a - 2 * b + d;
    const double frac = den < 0 ? 0.5 * (a - d) / den : 0;
    return (best + frac) / (kUp * rate);
}

inline double itd(const std::vector<cplx>& l, const std::vector<cplx>& r, double rate)
{
    std::vector<cplx> cross(kBins);
    for (int k = 0; k < kBins; k++) cross[k] = r[k] * std::conj(l[k]);
    return itdOfCross(cross, rate);
}

inline double ild(const std::vector<cplx>* ears, double lo, double hi, double rate)
{
    return db(power(ears[0], lo, hi, rate)) - db(power(ears[1], lo, hi, rate));
}

inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(std::floor(p * (v.size() - 1) + 0.5)))];
}

// The measurement nearest to azimuth `az` (degrees, to the left) on the horizon.
inline int horizontal(const orba::bin::HrirSet& s, double az)
{
    const double a = az * kPi / 180;
    int best = 0;
    double d = -2;
    for (int m = 0; m < s.measurements; m++) {
        const double c = s.dir[3 * m] * std::cos(a) + s.dir[3 * m + 1] * std::sin(a);
        if (c > d) {
            d = c;
            best = m;
        }
    }
    return best;
}

// Debian's default set at kRate and its linear filters, read and designed
// once for the whole test program.
struct Designed {
    orba::bin::HrirSet set;
    orba::bin::Design design;
};

inline const Designed& designedSet()
{
    static const Designed d = [] {
        Designed d;
        EXPECT_EQ(orba::bin::readSofa(kSet, kRate, d.set, nullptr), "");
        EXPECT_TRUE(orba::bin::design(d.set, orba::bin::Method::MagLS, d.design));
        return d;
    }();
    return d;
}

// The two ears of a signal, averaged over Hann-windowed frames of kN
// overlapping by half: each ear's power spectrum and the cross-spectrum
// r conj(l).
struct Averaged {
    std::vector<double> psd[2];
    std::vector<cplx> cross;
};

// Sums for Averaged, one Hann-windowed frame of kN samples at a time.
class Averager {
public:
    Averager()
    {
        for (auto& p : a_.psd) p.assign(kBins, 0.0);
        a_.cross.assign(kBins, 0.0);
        buf_.resize(kN);
        for (int e = 0; e < 2; e++) re_[e].resize(kBins), im_[e].resize(kBins);
    }

    // The frame whose ear e's sample t is sample(e, t).
    template <class Sample>
    void add(Sample sample)
    {
        static orba::bin::RealFft<double> fft(kN);
        for (int e = 0; e < 2; e++) {
            for (int t = 0; t < kN; t++) buf_[t] = sample(e, t) * (0.5 - 0.5 * std::cos(2 * kPi * t / kN));
            fft.forward(buf_.data(), re_[e].data(), im_[e].data());
        }
        for (int k = 0; k < kBins; k++) {
            const cplx L(re_[0][k], im_[0][k]), R(re_[1][k], im_[1][k]);
            a_.psd[0][k] += std::norm(L);
            a_.psd[1][k] += std::norm(R);
            a_.cross[k] += R * std::conj(L);
        }
    }

    const Averaged& averaged() const { return a_; }

private:
    Averaged a_;
    std::vector<double> buf_, re_[2], im_[2];
};

inline Averaged welch(const float* l, const float* r, size_t n)
{
    Averager a;
    for (size_t start = 0; start + kN <= n; start += kN / 2)
        a.add([&](int e, int t) { return static_cast<double>((e == 0 ? l : r)[start + t]); });
    return a.averaged();
}

inline double ild(const Averaged& a, double lo, double hi, double rate)
{
    return db(bandSum(a.psd[0], lo, hi, rate)) - db(bandSum(a.psd[1], lo, hi, rate));
}

// The real part of the interaural coherence in the band [lo, hi) Hz.
inline double coherence(const Averaged& a, double lo, double hi, double rate)
{
    double cross = 0;
    for (int k = std::max(1, bin(lo, rate)); k < std::min(kBins, bin(hi, rate)); k++) cross += a.cross[k].real();
    return cross / std::sqrt(bandSum(a.psd[0], lo, hi, rate) * bandSum(a.psd[1], lo, hi, rate));
}

}  // namespace cues
