// orbabin~: binaural rendering from the SOFA set Debian installs
// (/usr/share/libmysofa/default.sofa, MIT KEMAR, 710 directions, 512 taps at
// 44.1 kHz). The tests skip when the set is missing.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "binaural/orbabin/orbabin.h"
#include "binaural/orbabin/convolver.h"
#include "binaural/orbabin/design.h"
#include "binaural/orbabin/fft.h"
#include "binaural/orbabin/loading.h"
#include "binaural/orbabin/renderer.h"
#include "binrig.h"
#include "support.h"

namespace {

using binrig::kSet;
using binrig::Rig;
using binrig::planeWave;

constexpr double kRate = 44100;
constexpr double kPi = 3.141592653589793;

std::vector<t_sample> sine(double hz, size_t len)
{
    std::vector<t_sample> s(len);
    for (size_t i = 0; i < len; i++) s[i] = static_cast<float>(std::sin(2 * kPi * hz * i / kRate));
    return s;
}

// Amplitude and phase of `hz` in x[from, from + len), len a whole number of periods.
std::complex<double> phasor(const std::vector<t_sample>& x, double hz, size_t from, size_t len)
{
    std::complex<double> acc = 0;
    for (size_t i = from; i < from + len; i++) acc += double(x[i]) * std::polar(1.0, -2 * kPi * hz * i / kRate);
    return acc * (2.0 / len);
}

class BinTest : public Loaded {
protected:
    // A test that fails while holding loads must not hold the next ones.
    void TearDown() override
    {
        orba::bin::holdLoads(false);
        orba::bin::setDefaultSet(nullptr);
        host::setAudioOpen(true);
        host::setSampleRate(44100);
        Loaded::TearDown();
    }
};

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
    std::vector<t_sample> s(8192);
    for (t_sample& v : s) v = std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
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
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(len));
    for (int c = 0; c < 4; c++)
        for (t_sample& v : in[c]) v = sd[c] * g(rng);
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

namespace {

// The object's own design, made again from the set, and the ears it gives
// for B-format by direct convolution in double precision.
orba::bin::Design designFor(const std::string& path, double rate)
{
    orba::bin::HrirSet set;
    orba::bin::Design d;
    EXPECT_EQ(orba::bin::readSofa(path.c_str(), rate, set, nullptr), "");
    EXPECT_TRUE(orba::bin::design(set, orba::bin::Method::MagLS, d));
    return d;
}

std::vector<std::vector<double>> direct(const orba::bin::Design& d, const std::vector<std::vector<t_sample>>& in)
{
    const size_t len = in[0].size();
    std::vector<std::vector<double>> out(2, std::vector<double>(len, 0));
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++) {
            const std::vector<double>& h = d.mirror ? d.filter[0][c] : d.filter[e][c];
            const double sign = d.mirror && e == 1 && c == 2 ? -1 : 1;
            for (size_t t = 0; t < len; t++) {
                double acc = 0;
                for (int k = 0; k < d.taps && k <= static_cast<int>(t); k++) acc += h[k] * in[c][t - k];
                out[e][t] += sign * acc;
            }
        }
    return out;
}

std::vector<std::vector<t_sample>> noise4(size_t len, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(len));
    for (auto& ch : in)
        for (t_sample& v : ch) v = u(rng);
    return in;
}

// A copy of the default set under a new name, so that no design of it is
// cached yet.
std::string freshCopy(const std::string& tag)
{
    const std::string path = testing::TempDir() + "orbabin_" + tag + "_" + std::to_string(getpid()) + ".sofa";
    std::ifstream src(kSet, std::ios::binary);
    std::ofstream dst(path, std::ios::binary);
    dst << src.rdbuf();
    return path;
}

// Named for this process: the same tests run at once in the other builds'
// programs (the 64-bit one, memcheck's shards) and must not read its files.
std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string defaultBytes()
{
    std::ifstream src(kSet, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(src), {});
}

double peakOf(const std::vector<double>& v)
{
    double p = 0;
    for (double x : v) p = std::max(p, std::fabs(x));
    return p;
}

// ------------------------------------------------- the convolution itself

// Below 64 the object gathers 64-sample partitions: 64 samples late.
class BinConvolution : public Loaded, public ::testing::WithParamInterface<int> {};

TEST_P(BinConvolution, MatchesADirectDoubleConvolutionOfTheSameFilters)
{
    NEED_SET();
    const int n = GetParam();
    const int latency = n < 64 ? 64 : 0;
    Rig r("", n);
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    r.schedule();
    const auto in = noise4(3 * 4096, 21);
    const auto got = r.run(in);
    const auto want = direct(designFor(kSet, kRate), in);
    for (int e = 0; e < 2; e++) {
        const double peak = peakOf(want[e]);
        double worst = 0;
        for (size_t t = latency; t < in[0].size(); t++) worst = std::max(worst, std::fabs(got[e][t] - want[e][t - latency]));
        std::printf("block %d ear %d: %.2e of the peak\n", n, e, worst / peak);
        EXPECT_LT(worst, 2e-6 * peak) << "block " << n << " ear " << e;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, BinConvolution, ::testing::Values(64, 1, 8, 2048));

// ------------------------------------------------- the DSP apart from Pd

static_assert(orba::kIsProcessor<orba::bin::Renderer, float>, "the renderer keeps the DSP contract");

// A renderer of the default set, prepared for blocks of n.
std::unique_ptr<orba::bin::Renderer> rendererOf(const std::shared_ptr<const orba::bin::Design>& d, bool sharp, int n)
{
    auto r = std::make_unique<orba::bin::Renderer>();
    r->take(d);
    r->setMode(sharp);
    r->prepare(orba::Setup{kRate, n, 4, 2});
    return r;
}

std::vector<std::vector<t_sample>> render(orba::bin::Renderer& r, const std::vector<std::vector<t_sample>>& in, int n)
{
    std::vector<std::vector<t_sample>> out(2, std::vector<t_sample>(in[0].size()));
    for (size_t at = 0; at + n <= in[0].size(); at += n) {
        const t_sample* const ins[4] = {&in[0][at], &in[1][at], &in[2][at], &in[3][at]};
        t_sample* const outs[2] = {&out[0][at], &out[1][at]};
        r.process(ins, outs, n);
    }
    return out;
}

// After reset a renderer plays as a fresh one with the same design does,
// in either mode and with the input gathered into partitions or not.
TEST(BinRenderer, ResetGivesTheSamplesOfAFreshRenderer)
{
    NEED_SET();
    std::string error;
    const auto d = orba::bin::loadNow(kSet, kRate, error);
    ASSERT_TRUE(d) << error;
    for (bool sharp : {false, true})
        for (int n : {64, 16}) {
            auto used = rendererOf(d, sharp, n);
            render(*used, noise4(8192, 1), n);
            used->reset();
            auto fresh = rendererOf(d, sharp, n);
            fresh->setSharpPhase(used->sharpPhase());  // each renderer draws its own frames' phase
            const auto in = noise4(8192, 2);
            const auto want = render(*fresh, in, n);
            ASSERT_GT(peakOf(std::vector<double>(want[0].begin(), want[0].end())), 0.01);
            EXPECT_EQ(render(*used, in, n), want) << (sharp ? "sharp" : "linear") << ", blocks of " << n;
        }
}

// A decaying input leaves no denormal float in the convolution's history
// or the gathering frames (on a host that does not flush them, each would
// cost a hundred times a normal number), down to silence and after.
TEST(BinRenderer, ADecayingInputLeavesNoDenormalInTheFloatState)
{
    NEED_SET();
    std::string error;
    const auto d = orba::bin::loadNow(kSet, kRate, error);
    ASSERT_TRUE(d) << error;
    for (int n : {64, 16}) {
        auto r = rendererOf(d, false, n);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> u(-1, 1);
        std::vector<t_sample> in[4], out[2];
        for (auto& c : in) c.resize(n);
        for (auto& c : out) c.resize(n);
        long denormal = 0, outputs = 0;
        for (long at = 0; at < 1200 * 1024; at += n) {
            for (int i = 0; i < n; i++) {
                const double env = std::exp(-5e-5 * static_cast<double>(at + i));
                for (auto& c : in) c[i] = env < 1e-30 ? 0.0f : static_cast<float>(u(rng) * env);
            }
            const t_sample* const ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
            t_sample* const outs[2] = {out[0].data(), out[1].data()};
            r->process(ins, outs, n);
            r->forEachFloatState([&](float& v) { denormal += isDenormal(v); });
            for (auto& c : out)
                for (float v : c) outputs += isDenormal(v);
        }
        EXPECT_EQ(denormal, 0) << "blocks of " << n;
        EXPECT_EQ(outputs, 0) << "blocks of " << n;
    }
}

// ------------------------------------------------- loads in the background

// A rate change redesigns at the new rate while the old filters play on;
// the new ones take over at a block boundary, crossfaded over one block.
TEST_F(BinTest, PerformRunsOnWithTheOldFiltersWhileALoadIsHeldThenSwapsSmoothly)
{
    NEED_SET();
    const std::string copy = freshCopy("held");
    Rig r;
    r.o.sendSymbol("open", copy);
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    const orba::bin::Design before = designFor(copy, 44100);
    const orba::bin::Design after = designFor(copy, 48000);

    orba::bin::holdLoads(true);
    host::setSampleRate(48000);
    r.schedule();
    const size_t len = 64 * 400;
    // A tone at the left, the rate in the samples does not matter here.
    const auto in = planeWave(sine(700, len), 90, 0);
    std::vector<std::vector<t_sample>> out(2, std::vector<t_sample>(len));
    size_t at = 0, swapBlock = 0;
    auto block = [&] {
        for (int c = 0; c < 4; c++) std::copy_n(in[c].begin() + at, 64, r.buf[c].begin());
        r.o.perform();
        for (int e = 0; e < 2; e++) std::copy_n(r.buf[4 + e].begin(), 64, out[e].begin() + at);
        at += 64;
    };
    // Held: 100 blocks, 200 ms of wall clock, with the clocks running.
    for (int i = 0; i < 100; i++) {
        block();
        host::runClocks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(r.o.sent().size(), r.seen) << "no report while the load is held";
    orba::bin::holdLoads(false);
    const std::string report = r.report();
    EXPECT_EQ(report, "loaded 1 710 558 48000");
    swapBlock = at / 64;
    while (at < len) block();

    const auto oldEars = direct(before, in);
    const auto newEars = direct(after, in);
    const size_t swapAt = swapBlock * 64;
    for (int e = 0; e < 2; e++) {
        const double peak = peakOf(oldEars[e]);
        double worstOld = 0, worstNew = 0, worstFade = 0;
        for (size_t t = 0; t < swapAt; t++) worstOld = std::max(worstOld, std::fabs(out[e][t] - oldEars[e][t]));
        for (size_t t = swapAt + 64; t < len; t++) worstNew = std::max(worstNew, std::fabs(out[e][t] - newEars[e][t]));
        for (size_t t = swapAt; t < swapAt + 64; t++) {
            const double g = (t - swapAt + 1) / 64.0;
            worstFade = std::max(worstFade, std::fabs(out[e][t] - (oldEars[e][t] + g * (newEars[e][t] - oldEars[e][t]))));
        }
        EXPECT_LT(worstOld, 2e-6 * peak) << "ear " << e << ": old filters until the swap";
        EXPECT_LT(worstNew, 2e-6 * peak) << "ear " << e << ": new filters after it";
        EXPECT_LT(worstFade, 2e-6 * peak) << "ear " << e << ": a linear crossfade over one block";
        double steady = 0, steps = 0;
        // No step larger than the steady signals' own (past the tone's onset).
        for (size_t t = 1024; t < len; t++) {
            steps = std::max(steps, double(std::fabs(out[e][t] - out[e][t - 1])));
            steady = std::max({steady, std::fabs(oldEars[e][t] - oldEars[e][t - 1]),
                               std::fabs(newEars[e][t] - newEars[e][t - 1])});
        }
        std::printf("ear %d: largest step %.4g, steady signals' %.4g\n", e, steps, steady);
        EXPECT_LE(steps, steady * 1.001) << "ear " << e;
    }
    host::setSampleRate(44100);
    std::remove(copy.c_str());
}

// Until `done`, or false after a hang's bound.
bool waitFor(const std::function<bool()>& done, double seconds = binrig::kHang)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A load nobody waits for stops at its next checkpoint: here the hold,
// which would otherwise keep it for good.
TEST_F(BinTest, DeletingTheObjectWhileALoadIsHeldReturnsAtOnceAndTheLoadStops)
{
    NEED_SET();
    const std::string copy = freshCopy("deleted");
    {
        Rig r;
        ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
        orba::bin::holdLoads(true);
        r.o.sendSymbol("open", copy);
        for (int i = 0; i < 20; i++) {
            r.o.perform();
            host::runClocks();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(orba::bin::loadsRunning(), 1);
    }
    EXPECT_TRUE(waitFor([] { return orba::bin::loadsRunning() == 0; })) << "still held";
    EXPECT_TRUE(waitFor([] { return orba::bin::workersRunning() == 0; }));
    orba::bin::holdLoads(false);
    EXPECT_EQ(orba::bin::cached(copy, kRate), nullptr) << "an abandoned load leaves nothing";
    std::remove(copy.c_str());
}

// However many objects load at once, at most kWorkers loads run; the others
// wait in the queue and all arrive.
TEST_F(BinTest, ManyLoadsAtOnceRunOnAFewWorkersAndAllArrive)
{
    NEED_SET();
    constexpr int kObjects = 4;
    std::vector<std::unique_ptr<Rig>> rigs;
    std::vector<std::string> copies;
    for (int i = 0; i < kObjects; i++) {
        rigs.push_back(std::make_unique<Rig>());
        ASSERT_EQ(rigs.back()->report(), "loaded 1 710 512 44100");
    }
    orba::bin::holdLoads(true);
    for (int i = 0; i < kObjects; i++) {
        copies.push_back(freshCopy("many" + std::to_string(i)));
        rigs[i]->o.sendSymbol("open", copies.back());
    }
    EXPECT_TRUE(waitFor([] { return orba::bin::workersRunning() == orba::bin::kWorkers; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(orba::bin::workersRunning(), orba::bin::kWorkers);
    EXPECT_EQ(orba::bin::loadsRunning(), kObjects);
    orba::bin::holdLoads(false);
    for (auto& r : rigs) EXPECT_EQ(r->report(), "loaded 1 710 512 44100");
    EXPECT_TRUE(waitFor([] { return orba::bin::workersRunning() == 0; })) << "idle workers end";
    for (const std::string& c : copies) std::remove(c.c_str());
}

// A newer open supersedes one still loading: only the newest set is loaded
// and reported, and the superseded load stops.
TEST_F(BinTest, ANewerOpenSupersedesOneStillLoading)
{
    NEED_SET();
    Rig r;
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    r.o.send("verbose", 1);
    const std::string first = freshCopy("superseded"), second = freshCopy("newest");
    orba::bin::holdLoads(true);
    r.o.sendSymbol("open", first);
    host::runClocks();
    r.o.sendSymbol("open", second);
    host::runClocks();
    orba::bin::holdLoads(false);
    EXPECT_EQ(r.report(), "loaded 1 710 512 44100");
    EXPECT_EQ(r.report(0.3), "") << "one report for the two opens";
    EXPECT_TRUE(waitFor([] { return orba::bin::loadsRunning() == 0; }));
    EXPECT_EQ(orba::bin::cached(first, kRate), nullptr) << "the superseded load stopped";
    ASSERT_FALSE(host::console().empty());
    EXPECT_NE(host::console().back().find(second), std::string::npos) << host::console().back();
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// The same open repeated (a [metro] sending it, say) keeps the load under
// way instead of starting it again: the set arrives while the repeats go
// on, reported once, and later repeats keep the set in use.
TEST_F(BinTest, TheSameOpenRepeatedKeepsItsLoadAndReportsOnce)
{
    NEED_SET();
    Rig r;
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    const std::string copy = freshCopy("repeated");
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(binrig::kHang);
    while (got.empty() && std::chrono::steady_clock::now() < end) {
        r.o.sendSymbol("open", copy);
        r.o.perform();
        got = r.reportNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, "loaded 1 710 512 44100") << "the set arrives while the repeats go on";
    for (int i = 0; i < 20; i++) {
        r.o.sendSymbol("open", copy);
        r.o.perform();
        host::runClocks();
    }
    EXPECT_EQ(r.report(0.3), "") << "one report for every repeat: the set in use is kept";
    EXPECT_TRUE(host::errors().empty());
    std::remove(copy.c_str());
}

// ------------------------------------------------------------- bad input

// The default set with one of its netCDF dimensions (M measurements, R
// receivers, N taps) declared as another size, which libmysofa reads from
// the dimension's name string.
std::string withDimension(const std::string& name, const std::string& from, const std::string& to)
{
    const std::string tag = "This is a netCDF dimension but not a netCDF variable.";
    auto padded = [](const std::string& v) { return std::string(10 - v.size(), ' ') + v; };
    std::string b = defaultBytes();
    const size_t at = b.find(tag + padded(from));
    if (at != std::string::npos) b.replace(at + tag.size(), 10, padded(to));
    return writeFile(name, b);
}

struct BadFile {
    const char* name;
    std::string (*make)();  // the file's path
    const char* reason;
};

const BadFile kBadFiles[] = {
    {"missing", [] { return testing::TempDir() + "orbabin_nothing_here.sofa"; }, "file not found"},
    {"text", [] { return writeFile("orbabin_text.sofa", "not a SOFA file at all\n"); }, "not a SOFA file"},
    {"truncated", [] { const std::string b = defaultBytes(); return writeFile("orbabin_half.sofa", b.substr(0, b.size() / 2)); },
     "not a SOFA file"},
    {"other convention",
     [] {
         std::string b = defaultBytes();
         const size_t at = b.find("SimpleFreeFieldHRIR");
         if (at != std::string::npos) b.replace(at, 19, "SimpleFreeFieldHRTF");
         return writeFile("orbabin_hrtf.sofa", b);
     },
     "SOFA convention \"SimpleFreeFieldHRTF\", not SimpleFreeFieldHRIR"},
    {"no measurements", [] { return withDimension("orbabin_m0.sofa", "710", "0"); }, "no measurements"},
    {"one ear", [] { return withDimension("orbabin_r1.sofa", "2", "1"); }, "one ear only"},
    {"one tap", [] { return withDimension("orbabin_n1.sofa", "512", "1"); }, "IRs of 1 samples"},
    {"a billion taps", [] { return withDimension("orbabin_nbig.sofa", "512", "999999999"); },
     "IRs of 1e+09 samples"},
};

TEST_F(BinTest, ABadFileReportsLoadedZeroAndOneLineAndKeepsTheFiltersInUse)
{
    NEED_SET();
    Rig r;
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    const auto in = noise4(4096, 3);
    const auto before = r.run(in);
    for (const BadFile& bad : kBadFiles) {
        const std::string path = bad.make();
        const size_t errors = host::errors().size();
        r.o.sendSymbol("open", path);
        EXPECT_EQ(r.report(), "loaded 0") << bad.name;
        ASSERT_EQ(host::errors().size(), errors + 1) << bad.name;
        const std::string line = host::errors().back();
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find(bad.reason), std::string::npos) << line;
        EXPECT_EQ(r.run(in, true), before) << bad.name;
        EXPECT_EQ(r.report(0.05), "") << bad.name << ": one report only";
        std::remove(path.c_str());
    }
}

TEST_F(BinTest, ARelativeNameIsFoundAlongPdsSearchPath)
{
    NEED_SET();
    Rig r;
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    r.o.sendSymbol("open", "MIT_KEMAR_normal_pinna.sofa");
    EXPECT_EQ(r.report(), "loaded 0");
    host::setSearchPath({"/usr/share/libmysofa"});
    r.o.sendSymbol("open", "MIT_KEMAR_normal_pinna.sofa");
    EXPECT_EQ(r.report(), "loaded 1 710 512 44100");
    EXPECT_EQ(host::errors().size(), 1u);
}

TEST_F(BinTest, ACreationArgumentThatFailsFallsBackToTheDefaultSet)
{
    NEED_SET();
    Rig r(testing::TempDir() + "orbabin_not_there.sofa");
    EXPECT_EQ(r.report(), "loaded 0");
    EXPECT_EQ(r.report(), "loaded 1 710 512 44100");
    EXPECT_EQ(host::errors().size(), 1u);
}

// Without an audio device (a -batch render) the set named at creation is
// designed before the creator returns: the first block already carries it.
// With one, the creator returns at once and the first blocks are silent.
TEST_F(BinTest, WithoutAnAudioDeviceTheCreationsSetPlaysFromTheFirstBlock)
{
    NEED_SET();
    // Eight blocks: the first one's 1.5 ms hold the filters' onsets, in
    // which the far ear may lead; the level difference is read over all eight.
    constexpr int kBlocks = 8;
    const auto in = planeWave(sine(1000, 64 * kBlocks), 90, 0);
    for (bool audio : {false, true}) {
        host::setAudioOpen(audio);
        const std::string copy = freshCopy(audio ? "live" : "render");
        Rig r(copy);
        double first = 0, left = 0, right = 0;
        for (int b = 0; b < kBlocks; b++) {
            for (int c = 0; c < 4; c++) std::copy_n(in[c].begin() + 64 * b, 64, r.buf[c].begin());
            r.o.perform();
            for (int i = 0; i < 64; i++) {
                left += double(r.buf[4][i]) * r.buf[4][i];
                right += double(r.buf[5][i]) * r.buf[5][i];
            }
            if (b == 0) first = left + right;
            if (audio) break;
        }
        if (audio) {
            EXPECT_EQ(first, 0.0) << "live: loading on a worker";
        } else {
            EXPECT_GT(first, 1e-3) << "render: the first block is heard";
            EXPECT_GT(left, 4 * right) << "and on the left";
        }
        EXPECT_EQ(r.report(), "loaded 1 710 512 44100");
        std::remove(copy.c_str());
    }
}

// Without an audio device every design a render needs is made before the
// block that needs it: a new rate's (a subpatch resampled by [block~ 64 1
// 2]) and an open's, so that the blocks after them already carry the new
// filters, as the creation's set does.
TEST_F(BinTest, WithoutAnAudioDeviceANewRateAndAnOpenAreDesignedBeforeTheNextBlock)
{
    NEED_SET();
    host::setAudioOpen(false);
    const std::string first = freshCopy("rerated"), second = freshCopy("opened");
    Rig r(first);
    ASSERT_EQ(r.reportNow(), "loaded 1 710 512 44100");
    const auto in = planeWave(sine(700, 64 * 60), 90, 0);
    for (const std::string& step : {std::string("rate"), std::string("open")}) {
        if (step == "rate") {
            host::setSampleRate(88200);
            r.schedule();
        } else {
            r.o.sendSymbol("open", second);
        }
        EXPECT_EQ(r.reportNow(), "loaded 1 710 1024 88200") << step << ": at once, with no worker to wait for";
        // From the next block on: the design at the new rate, and no fade
        // from the old one after the rate change (the history is fresh).
        const auto got = r.play(in);
        const auto want = direct(designFor(step == "rate" ? first : second, 88200), in);
        const size_t from = step == "rate" ? 0 : 64;  // past the open's one block of crossfade
        for (int e = 0; e < 2; e++) {
            double worst = 0;
            for (size_t t = from; t < in[0].size(); t++) worst = std::max(worst, std::fabs(got[e][t] - want[e][t]));
            EXPECT_LT(worst, 2e-6 * peakOf(want[e])) << step << " ear " << e;
        }
        r.flush();
    }
    EXPECT_EQ(r.report(0.3), "");
    EXPECT_TRUE(host::errors().empty());
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// One line for a sample rate no design can be made for, not one per DSP
// restart; the filters play on.
TEST_F(BinTest, ASampleRateOutsideTheDesignsRangeIsSaidOnce)
{
    NEED_SET();
    Rig r;
    ASSERT_EQ(r.report(), "loaded 1 710 512 44100");
    host::setSampleRate(4000);
    r.schedule();
    r.schedule();
    ASSERT_EQ(host::errors().size(), 1u);
    EXPECT_NE(host::errors()[0].find("4000 Hz"), std::string::npos) << host::errors()[0];
    EXPECT_NE(host::errors()[0].find("designed at 44100 Hz"), std::string::npos) << host::errors()[0];
    const auto out = r.run(planeWave(sine(300, 4096), 90, 0));
    EXPECT_GT(*std::max_element(out[0].begin(), out[0].end()), 0.01f);
}

// The default set comes with libmysofa1: when it is missing, the line says so.
// (Windows has its own line: orbabin_windows_test.cpp.)
TEST_F(BinTest, AMissingDefaultSetNamesThePackageThatInstallsIt)
{
#ifdef _WIN32
    GTEST_SKIP() << "no libmysofa1 on Windows";
#endif
    const std::string gone = testing::TempDir() + "orbabin_no_default.sofa";
    orba::bin::setDefaultSet(gone.c_str());
    Rig r;
    EXPECT_EQ(r.report(), "loaded 0");
    ASSERT_EQ(host::errors().size(), 1u);
    EXPECT_NE(host::errors()[0].find(gone + ": file not found: libmysofa1"), std::string::npos) << host::errors()[0];
}

// The limits between those files' sizes, each refused with its reason.
TEST(BinSizes, AbsurdSizesAreRefusedWithTheirReason)
{
    const struct {
        long m, r, n;
        double rate;
        const char* reason;
    } cases[] = {
        {0, 2, 512, 44100, "no measurements"},
        {3, 2, 512, 44100, "only 3 measurements"},
        {710, 1, 512, 44100, "one ear only"},
        {710, 3, 512, 44100, "3 receivers"},
        {710, 2, 1, 44100, "IRs of 1 samples"},
        {710, 2, 1L << 30, 44100, "IRs of 1.07374e+09 samples"},
        {710, 2, 512, 0, "a sample rate of 0 Hz"},
        {710, 2, 512, 1e9, "a sample rate of 1e+09 Hz"},
    };
    for (const auto& c : cases) {
        const std::string why = orba::bin::checkSizes(c.m, c.r, c.n, c.rate);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    EXPECT_EQ(orba::bin::checkSizes(710, 2, 512, 44100), "");
}

}  // namespace

namespace {

// ------------------------------------- sets that cannot give sound

// A set of silence (all 0, or all far below any recording) is refused
// before its design; and a design with a sample that is not finite, from
// whatever set, is refused after it, so that neither reaches the outlets.
TEST(BinSilence, ASilentSetIsRefusedBeforeItsDesignAndANonFiniteDesignAfterIt)
{
    NEED_SET();
    orba::bin::HrirSet set;
    ASSERT_EQ(orba::bin::readSofa(kSet, kRate, set, nullptr), "");
    EXPECT_EQ(orba::bin::checkAudible(set), "");
    const std::vector<double> measured = set.ir;
    for (double scale : {0.0, 1e-40, 1e-25}) {
        for (size_t i = 0; i < set.ir.size(); i++) set.ir[i] = measured[i] * scale;
        EXPECT_NE(orba::bin::checkAudible(set).find("impulse responses are silent"), std::string::npos) << scale;
        // What the design would make of it: anything but finite filters is refused too.
        orba::bin::Design d;
        if (scale == 0 && orba::bin::design(set, orba::bin::Method::MagLS, d)) {
            bool finite = true;
            for (const auto& ear : d.filter)
                for (const auto& f : ear)
                    for (double v : f) finite = finite && std::isfinite(v);
            EXPECT_EQ(orba::bin::checkDesign(d).empty(), finite);
        }
    }
    // Quiet is not silent: a set recorded 120 dB down still designs.
    for (size_t i = 0; i < set.ir.size(); i++) set.ir[i] = measured[i] * 1e-6;
    EXPECT_EQ(orba::bin::checkAudible(set), "");
    orba::bin::Design d = designFor(kSet, kRate);
    EXPECT_EQ(orba::bin::checkDesign(d), "");
    d.filter[0][2][100] = std::nan("");
    EXPECT_NE(orba::bin::checkDesign(d).find("not finite"), std::string::npos);
    d.filter[0][2][100] = HUGE_VAL;
    EXPECT_NE(orba::bin::checkDesign(d).find("not finite"), std::string::npos);
    d.filter[0][2][100] = 1e300;  // finite, but infinite as a float
    EXPECT_NE(orba::bin::checkDesign(d).find("not finite"), std::string::npos);
}

// ------------------------------------------- the design against others

struct Scores {
    double ildLow = 0, ildHigh = 0, itd = 0, colour = 0;
    std::vector<double> diffuse;    // rendered diffuse-field level per octave band, dB
    std::vector<double> coherence;  // rendered diffuse-field interaural coherence per octave band
    std::vector<double> setCoherence;
};

// Every measured direction (weighted by its share of the sphere) rendered
// through the design, against the measurement itself: ILD error in third
// octaves below and above 1.5 kHz, ITD error (interaural phase delay,
// 200-800 Hz), and the colouration that varies with direction (the level
// error per band less its mean over directions, which an equaliser could
// take out).
Scores score(const orba::bin::HrirSet& set, const orba::bin::Design& d, const std::vector<double>& w)
{
    const int N = 2048;
    const int bins = N / 2 + 1;
    orba::bin::RealFft<double> fft(N);
    std::vector<double> buf(N);
    auto spectrum = [&](const double* taps, int count, std::vector<std::complex<double>>& out) {
        std::vector<double> re(bins), im(bins);
        std::fill(buf.begin(), buf.end(), 0.0);
        std::copy_n(taps, count, buf.begin());
        fft.forward(buf.data(), re.data(), im.data());
        out.resize(bins);
        for (int k = 0; k < bins; k++) out[k] = {re[k], im[k]};
    };
    std::vector<std::complex<double>> H[2][4];
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++) {
            const int from = d.mirror ? 0 : e;
            std::vector<double> taps = d.filter[from][c];
            if (d.mirror && e == 1 && c == 2)
                for (double& t : taps) t = -t;
            spectrum(taps.data(), d.taps, H[e][c]);
        }
    std::vector<std::pair<int, int>> thirds;
    for (double fc = 200; fc < 16500; fc *= std::pow(2.0, 1.0 / 3))
        thirds.push_back({static_cast<int>(std::ceil(fc * std::pow(2.0, -1.0 / 6) * N / set.rate)),
                          static_cast<int>(std::floor(fc * std::pow(2.0, 1.0 / 6) * N / set.rate))});
    const size_t B = thirds.size();
    const int M = set.measurements;
    std::vector<double> err(static_cast<size_t>(M) * 2 * B);  // rendered - measured, dB
    Scores s;
    double wsum = 0, lowBands = 0, highBands = 0;
    for (size_t b = 0; b < B; b++) (thirds[b].first * set.rate / N < 1500 ? lowBands : highBands) += 1;
    std::vector<std::complex<double>> meas[2], rend[2];
    for (int m = 0; m < M; m++) {
        const double* u = &set.dir[3 * m];
        const double y[4] = {0.707, u[0], u[1], u[2]};
        for (int e = 0; e < 2; e++) {
            spectrum(set.at(m, e), set.taps, meas[e]);
            rend[e].assign(bins, 0);
            for (int c = 0; c < 4; c++)
                for (int k = 0; k < bins; k++) rend[e][k] += y[c] * H[e][c][k];
        }
        double level[2][2][64];  // [measured/rendered][ear][band]
        for (size_t b = 0; b < B; b++)
            for (int e = 0; e < 2; e++) {
                double pm = 0, pr = 0;
                for (int k = thirds[b].first; k <= thirds[b].second; k++) {
                    pm += std::norm(meas[e][k]);
                    pr += std::norm(rend[e][k]);
                }
                level[0][e][b] = 10 * std::log10(pm + 1e-30);
                level[1][e][b] = 10 * std::log10(pr + 1e-30);
                err[(static_cast<size_t>(m) * 2 + e) * B + b] = level[1][e][b] - level[0][e][b];
            }
        for (size_t b = 0; b < B; b++) {
            const double e = std::fabs((level[1][0][b] - level[1][1][b]) - (level[0][0][b] - level[0][1][b]));
            (thirds[b].first * set.rate / N < 1500 ? s.ildLow : s.ildHigh) += w[m] * e;
        }
        auto itd = [&](const std::vector<std::complex<double>>* x) {
            double sum = 0;
            int count = 0;
            for (int k = static_cast<int>(200.0 * N / set.rate); k <= static_cast<int>(800.0 * N / set.rate); k++) {
                sum += std::arg(x[0][k] / x[1][k]) / (2 * kPi * k * set.rate / N);
                count++;
            }
            return sum / count;
        };
        s.itd += w[m] * std::fabs(itd(rend) - itd(meas));
        wsum += w[m];
    }
    s.ildLow /= wsum * lowBands;
    s.ildHigh /= wsum * highBands;
    s.itd /= wsum;
    for (size_t b = 0; b < B; b++)
        for (int e = 0; e < 2; e++) {
            double mean = 0;
            for (int m = 0; m < M; m++) mean += w[m] * err[(static_cast<size_t>(m) * 2 + e) * B + b];
            mean /= wsum;
            for (int m = 0; m < M; m++) s.colour += w[m] * std::fabs(err[(static_cast<size_t>(m) * 2 + e) * B + b] - mean);
        }
    s.colour /= wsum * 2 * B;
    // Diffuse field: W power 1/2, X Y Z 1/3 each.
    for (double fc = 250; fc < 16500; fc *= 2) {
        double p = 0;
        int count = 0;
        const int hi = std::min(bins - 1, static_cast<int>(fc * std::sqrt(2.0) * N / set.rate));
        for (int k = static_cast<int>(fc / std::sqrt(2.0) * N / set.rate); k <= hi; k++, count++)
            p += 0.5 * std::norm(H[0][0][k]) + (std::norm(H[0][1][k]) + std::norm(H[0][2][k]) + std::norm(H[0][3][k])) / 3;
        s.diffuse.push_back(10 * std::log10(p / count));
    }
    // Interaural coherence (real part) in diffuse sound, rendered and measured.
    for (double fc = 250; fc < 16500; fc *= 2) {
        const int lo = static_cast<int>(fc / std::sqrt(2.0) * N / set.rate);
        const int hi = std::min(bins - 1, static_cast<int>(fc * std::sqrt(2.0) * N / set.rate));
        const double sigma[4] = {0.5, 1 / 3.0, 1 / 3.0, 1 / 3.0};
        double cr = 0, pl = 0, pr = 0;
        for (int k = lo; k <= hi; k++)
            for (int c = 0; c < 4; c++) {
                cr += sigma[c] * std::real(H[0][c][k] * std::conj(H[1][c][k]));
                pl += sigma[c] * std::norm(H[0][c][k]);
                pr += sigma[c] * std::norm(H[1][c][k]);
            }
        s.coherence.push_back(cr / std::sqrt(pl * pr));
        double mc = 0, ml = 0, mr = 0;
        for (int m = 0; m < M; m++) {
            spectrum(set.at(m, 0), set.taps, meas[0]);
            spectrum(set.at(m, 1), set.taps, meas[1]);
            for (int k = lo; k <= hi; k++) {
                mc += w[m] * std::real(meas[0][k] * std::conj(meas[1][k]));
                ml += w[m] * std::norm(meas[0][k]);
                mr += w[m] * std::norm(meas[1][k]);
            }
        }
        s.setCoherence.push_back(mc / std::sqrt(ml * mr));
    }
    return s;
}

TEST(BinDesign, MagLsKeepsInterauralLevelAndTimbreBetterThanLeastSquaresOrACube)
{
    NEED_SET();
    orba::bin::HrirSet set;
    ASSERT_EQ(orba::bin::readSofa(kSet, kRate, set, nullptr), "");
    std::vector<double> w;
    const double holes = orba::bin::quadrature(set, w);
    std::printf("quadrature: %.1f %% of the sphere in holes\n", 100 * holes);
    const struct {
        const char* name;
        orba::bin::Method method;
    } designs[] = {{"MagLS (used)", orba::bin::Method::MagLS},
                   {"least squares", orba::bin::Method::LeastSquares},
                   {"virtual cube", orba::bin::Method::VirtualCube}};
    Scores s[3];
    std::printf("%-14s %9s %9s %8s %9s   diffuse field, dB in octaves 250 Hz .. 16 kHz\n", "design",
                "ILD<1.5k", "ILD>1.5k", "ITD", "colour");
    for (int i = 0; i < 3; i++) {
        orba::bin::Design d;
        ASSERT_TRUE(orba::bin::design(set, designs[i].method, d));
        s[i] = score(set, d, w);
        std::printf("%-14s %6.2f dB %6.2f dB %5.0f us %6.2f dB  ", designs[i].name, s[i].ildLow, s[i].ildHigh,
                    1e6 * s[i].itd, s[i].colour);
        for (double v : s[i].diffuse) std::printf(" %5.1f", v);
        std::printf("\n");
    }
    std::printf("diffuse interaural coherence in octaves 250 Hz .. 16 kHz:\n%-14s", "the set");
    for (double v : s[0].setCoherence) std::printf(" %5.2f", v);
    for (int i = 0; i < 3; i++) {
        std::printf("\n%-14s", designs[i].name);
        for (double v : s[i].coherence) std::printf(" %5.2f", v);
    }
    std::printf("\n");
    EXPECT_LT(s[0].ildHigh, s[1].ildHigh);
    EXPECT_LT(s[0].ildHigh, s[2].ildHigh);
    EXPECT_LT(s[0].colour, s[1].colour);
    EXPECT_LT(s[0].colour, s[2].colour);
    // Below the cutoff MagLS is least squares: the same interaural time.
    EXPECT_NEAR(s[0].itd, s[1].itd, 10e-6);
}

}  // namespace

namespace {

// A set whose ears are not mirror images (the right ear of the default set
// made quieter and a sample later) takes eight filters, both ears designed
// apart; the convolver then runs eight convolutions, checked here against
// the direct ones.
TEST(BinAsymmetric, EightFiltersConvolveLikeTheDirectConvolution)
{
    NEED_SET();
    orba::bin::HrirSet set;
    ASSERT_EQ(orba::bin::readSofa(kSet, kRate, set, nullptr), "");
    ASSERT_TRUE(set.mirror);
    for (int m = 0; m < set.measurements; m++) {
        double* r = set.ir.data() + (2 * static_cast<size_t>(m) + 1) * set.taps;
        for (int t = set.taps - 1; t > 0; t--) r[t] = 0.7 * r[t - 1];
        r[0] = 0;
    }
    set.mirror = false;
    orba::bin::Design d;
    ASSERT_TRUE(orba::bin::design(set, orba::bin::Method::MagLS, d));
    ASSERT_FALSE(d.mirror);
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++) ASSERT_EQ(d.filter[e][c].size(), static_cast<size_t>(d.taps));
    const auto kernel = orba::bin::makeKernel(d, 64);
    EXPECT_EQ(kernel->filters, 8);
    orba::bin::Convolver conv;
    conv.prepare(64, kernel->parts);
    const auto in = noise4(64 * 96, 8);
    std::vector<std::vector<t_sample>> got(2, std::vector<t_sample>(in[0].size()));
    for (size_t at = 0; at < in[0].size(); at += 64) {
        // the convolver's own samples are float
        float frame[4][64], ears[2][64];
        for (int c = 0; c < 4; c++)
            for (int i = 0; i < 64; i++) frame[c][i] = static_cast<float>(in[c][at + i]);
        const float* const block[4] = {frame[0], frame[1], frame[2], frame[3]};
        conv.process(block, ears[0], ears[1], kernel.get(), nullptr);
        for (int e = 0; e < 2; e++) std::copy(ears[e], ears[e] + 64, &got[e][at]);
    }
    const auto want = direct(d, in);
    for (int e = 0; e < 2; e++) {
        double worst = 0;
        for (size_t t = 0; t < in[0].size(); t++) worst = std::max(worst, std::fabs(got[e][t] - want[e][t]));
        EXPECT_LT(worst, 2e-6 * peakOf(want[e])) << "ear " << e;
    }
    // In diffuse sound (W power 1/2, X Y Z 1/3 each) the right ear is as
    // much quieter as its measurements: 0.7, -3.1 dB.
    double p[2] = {0, 0};
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++)
            for (double h : d.filter[e][c]) p[e] += (c == 0 ? 0.5 : 1 / 3.0) * h * h;
    EXPECT_NEAR(10 * std::log10(p[1] / p[0]), 20 * std::log10(0.7), 0.3);
}

}  // namespace
