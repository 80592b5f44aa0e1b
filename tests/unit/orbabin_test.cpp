// orbabin~: binaural rendering from the SOFA set Debian installs
// (/usr/share/libmysofa/default.sofa, MIT KEMAR, 710 directions, 512 taps at
// 44.1 kHz). The tests skip when the set is missing.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "binaural/orbabin.h"
#include "dsp/bin_convolver.h"
#include "dsp/bin_design.h"
#include "dsp/bin_fft.h"
#include "support.h"

namespace {

const char* const kSet = "/usr/share/libmysofa/default.sofa";
constexpr double kRate = 44100;
constexpr double kPi = 3.141592653589793;

bool haveSet() { return access(kSet, R_OK) == 0; }

#define NEED_SET() \
    if (!haveSet()) GTEST_SKIP() << kSet << " is not installed"

// An orbabin~ with its DSP on buffers of `n` samples; waits for reports by
// running the host's clocks, as Pd's scheduler would between blocks.
struct Rig {
    host::Object o;
    int n;
    std::vector<std::vector<float>> buf;
    size_t seen = 0;

    explicit Rig(const std::string& args = "", int block = 64) : o("orbabin~", args), n(block)
    {
        buf.assign(6, std::vector<float>(n, 0.0f));
        schedule();
    }
    void schedule()
    {
        std::vector<t_sample*> v;
        for (auto& b : buf) v.push_back(b.data());
        o.dsp(v, n);
    }
    // The next "loaded ..." report, or "" after `seconds`.
    std::string report(double seconds = 30)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            host::runClocks();
            const auto s = o.sent();
            if (s.size() > seen) return s[seen++];
            if (std::chrono::steady_clock::now() > end) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Silence long enough for the last signal's tail to die away.
    void flush()
    {
        for (int c = 0; c < 4; c++) std::fill(buf[c].begin(), buf[c].end(), 0.0f);
        for (int i = 0; i < 4096 / n + 1; i++) o.perform();
    }
    // Whole signals through the object, block by block; clocks run between
    // blocks when `clocks`.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in, bool clocks = false)
    {
        flush();
        const size_t len = in[0].size();
        std::vector<std::vector<float>> out(2, std::vector<float>(len, 0.0f));
        for (size_t at = 0; at + n <= len; at += n) {
            for (int c = 0; c < 4; c++) std::copy_n(in[c].begin() + at, n, buf[c].begin());
            o.perform();
            for (int e = 0; e < 2; e++) std::copy_n(buf[4 + e].begin(), n, out[e].begin() + at);
            if (clocks) host::runClocks();
        }
        return out;
    }
};

// A plane wave from azimuth `az` (degrees, to the left) and elevation `el`
// carrying `s`, as B-format.
std::vector<std::vector<float>> planeWave(const std::vector<float>& s, double az, double el)
{
    const double a = az * kPi / 180, e = el * kPi / 180;
    const double g[4] = {0.707, std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
    std::vector<std::vector<float>> b(4, std::vector<float>(s.size()));
    for (int c = 0; c < 4; c++)
        for (size_t i = 0; i < s.size(); i++) b[c][i] = static_cast<float>(g[c] * s[i]);
    return b;
}

std::vector<float> sine(double hz, size_t len)
{
    std::vector<float> s(len);
    for (size_t i = 0; i < len; i++) s[i] = static_cast<float>(std::sin(2 * kPi * hz * i / kRate));
    return s;
}

// Amplitude and phase of `hz` in x[from, from + len), len a whole number of periods.
std::complex<double> phasor(const std::vector<float>& x, double hz, size_t from, size_t len)
{
    std::complex<double> acc = 0;
    for (size_t i = from; i < from + len; i++) acc += double(x[i]) * std::polar(1.0, -2 * kPi * hz * i / kRate);
    return acc * (2.0 / len);
}

class BinTest : public Loaded {};

// -------------------------------------------------------------- the FFT

TEST(BinFft, RealTransformMatchesTheDftAndInvertsTimesN)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {2, 4, 8, 64, 1024}) {
        std::vector<double> x(n), re(n / 2 + 1), im(n / 2 + 1), back(n);
        for (double& v : x) v = u(rng);
        orba::bin::RealFft<double> fft(n);
        fft.forward(x.data(), re.data(), im.data());
        for (int k = 0; k <= n / 2; k++) {
            std::complex<double> d = 0;
            for (int t = 0; t < n; t++) d += x[t] * std::polar(1.0, -2 * kPi * k * t / n);
            EXPECT_NEAR(re[k], d.real(), 1e-12 * n) << n << " bin " << k;
            EXPECT_NEAR(im[k], d.imag(), 1e-12 * n) << n << " bin " << k;
        }
        fft.inverse(re.data(), im.data(), back.data());
        for (int t = 0; t < n; t++) EXPECT_NEAR(back[t] / n, x[t], 1e-13) << n;
    }
}

// ----------------------------------------------- the image of a source

TEST_F(BinTest, LoadsTheDefaultSetAndReportsItsSizes)
{
    NEED_SET();
    Rig r;
    EXPECT_EQ(r.report(), "loaded 1 710 512 44100");
    EXPECT_TRUE(host::errors().empty());
}

TEST_F(BinTest, FrontIsTheSameInBothEarsAndMirroredSourcesSwapEars)
{
    NEED_SET();
    Rig r;
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    std::mt19937 rng(5);
    std::vector<float> s(8192);
    for (float& v : s) v = std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
    for (double el : {0.0, 30.0}) {
        const auto front = r.run(planeWave(s, 0, el));
        ASSERT_GT(*std::max_element(front[0].begin(), front[0].end()), 0.01f);
        EXPECT_EQ(front[0], front[1]) << "elevation " << el;
    }
    for (double az : {30.0, 90.0, 135.0}) {
        const auto left = r.run(planeWave(s, az, 10));
        const auto right = r.run(planeWave(s, -az, 10));
        EXPECT_EQ(left[0], right[1]) << az;
        EXPECT_EQ(left[1], right[0]) << az;
    }
}

TEST_F(BinTest, ASourceOnTheLeftIsLouderAndEarlierInTheLeftEar)
{
    NEED_SET();
    Rig r;
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    const size_t len = 44100;
    const auto k1 = r.run(planeWave(sine(1000, len), 90, 0));
    const double ild = 20 * std::log10(std::abs(phasor(k1[0], 1000, 22050, 4410)) /
                                       std::abs(phasor(k1[1], 1000, 22050, 4410)));
    std::printf("ILD at 1 kHz, +90 deg: %.2f dB\n", ild);
    EXPECT_NEAR(ild, 6.4, 1.0);
    const auto h3 = r.run(planeWave(sine(300, len), 90, 0));
    // Phase of the right ear behind the left's, as a delay.
    const double lag = std::arg(phasor(h3[0], 300, 22050, 4410) / phasor(h3[1], 300, 22050, 4410));
    const double ms = 1000 * lag / (2 * kPi * 300);
    std::printf("interaural phase delay at 300 Hz, +90 deg: %.3f ms\n", ms);
    EXPECT_NEAR(ms, 0.83, 0.1);
}

// Diffuse sound: W X Y Z uncorrelated with powers 1/2, 1/3, 1/3, 1/3.
TEST_F(BinTest, DiffuseSoundIsFlatInThirdOctavesFrom200HzTo16kHz)
{
    NEED_SET();
    Rig r;
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    const size_t len = 1 << 20;
    std::mt19937 rng(11);
    std::normal_distribution<float> g(0, 1);
    const float sd[4] = {std::sqrt(0.5f), std::sqrt(1 / 3.0f), std::sqrt(1 / 3.0f), std::sqrt(1 / 3.0f)};
    std::vector<std::vector<float>> in(4, std::vector<float>(len));
    for (int c = 0; c < 4; c++)
        for (float& v : in[c]) v = sd[c] * g(rng);
    const auto out = r.run(in);
    // Welch: Hann windows of 4096, half overlapping, after the first second.
    const int N = 4096;
    orba::bin::RealFft<double> fft(N);
    std::vector<double> frame(N), re(N / 2 + 1), im(N / 2 + 1);
    for (int e = 0; e < 2; e++) {
        std::vector<double> power(N / 2 + 1, 0);
        for (size_t at = 44100; at + N <= len; at += N / 2) {
            for (int t = 0; t < N; t++) frame[t] = out[e][at + t] * (0.5 - 0.5 * std::cos(2 * kPi * t / N));
            fft.forward(frame.data(), re.data(), im.data());
            for (int k = 0; k <= N / 2; k++) power[k] += re[k] * re[k] + im[k] * im[k];
        }
        std::vector<double> bands;
        for (double fc = 200; fc < 16500; fc *= std::pow(2.0, 1.0 / 3)) {
            const int lo = static_cast<int>(std::ceil(fc * std::pow(2.0, -1.0 / 6) * N / kRate));
            const int hi = static_cast<int>(std::floor(fc * std::pow(2.0, 1.0 / 6) * N / kRate));
            double p = 0;
            for (int k = lo; k <= hi; k++) p += power[k];
            bands.push_back(10 * std::log10(p / (hi - lo + 1)));
        }
        double mean = 0;
        for (double b : bands) mean += b / bands.size();
        double worst = 0;
        for (double b : bands) worst = std::max(worst, std::fabs(b - mean));
        std::printf("ear %d: diffuse field within +-%.2f dB of its mean, 200 Hz to 16 kHz\n", e, worst);
        EXPECT_LT(worst, 1.5) << "ear " << e;
    }
}

}  // namespace
