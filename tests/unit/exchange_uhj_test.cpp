// orba2uhj~ and orbafromuhj~: the phase-difference pair at the band edges at
// the common rates, the levels and phases of the encoded pair that the UHJ
// equations give, azimuth through encoder and decoder, and what silence and
// wild input leave in the filters.
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <random>

#include "exchange/uhj/orbauhj.h"
#include "support.h"

namespace {

using Field = std::vector<std::vector<float>>;
const double kPi = 3.141592653589793;

double degrees(double rad) { return rad * 180 / kPi; }

// The wrapped difference a - b in degrees, -180..180.
double angleBetween(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

std::vector<float> sine(size_t n, double freq, double rate, double amplitude = 0.5)
{
    std::vector<float> s(n);
    for (size_t i = 0; i < n; i++) s[i] = static_cast<float>(amplitude * std::sin(2 * kPi * freq * i / rate));
    return s;
}

// Phase in degrees of the sinusoid of `freq` in x[from..]: the least-squares
// fit a cos + b sin, so any number of periods will do.
double phaseOf(const std::vector<float>& x, size_t from, double freq, double rate)
{
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (size_t i = from; i < x.size(); i++) {
        const double w = 2 * kPi * freq * i / rate, c = std::cos(w), s = std::sin(w);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[i] * c;
        xs += x[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    return degrees(std::atan2(-b, a));  // x = A cos(w + phase)
}

double rms(const std::vector<float>& x, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < x.size(); i++) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// A horizontal plane wave from `az` degrees (anticlockwise from the front)
// carrying `s`, in this library's B-format: W at 0.707.
Field planeWave(const std::vector<float>& s, double az)
{
    const double a = az * kPi / 180;
    Field f(4, std::vector<float>(s.size()));
    for (size_t i = 0; i < s.size(); i++) {
        f[0][i] = static_cast<float>(0.707 * s[i]);
        f[1][i] = static_cast<float>(std::cos(a) * s[i]);
        f[2][i] = static_cast<float>(std::sin(a) * s[i]);
        f[3][i] = 0;
    }
    return f;
}

// Noise whose spectrum lies within the pair's band: a sum of 400 sines of
// random phase, log-spaced from 25 Hz to 18 kHz.
std::vector<float> bandNoise(size_t n, double rate, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    std::vector<double> acc(n, 0);
    constexpr int kTones = 400;
    for (int t = 0; t < kTones; t++) {
        const double f = 25 * std::pow(18000 / 25.0, t / (kTones - 1.0));
        // Each tone by a turning phasor: one sine and cosine per tone, not per sample.
        const std::complex<double> step = std::polar(1.0, 2 * kPi * f / rate);
        std::complex<double> z = std::polar(1.0, phase(rng));
        for (size_t i = 0; i < n; i++, z *= step) acc[i] += z.imag();
    }
    std::vector<float> s(n);
    for (size_t i = 0; i < n; i++) s[i] = static_cast<float>(acc[i] * 0.5 / std::sqrt(kTones / 2.0));
    return s;
}

Field encode(const Field& b, float rate = 44100)
{
    host::setSampleRate(rate);
    host::Object enc("orba2uhj~");
    return host::run(enc, b, 2);
}

using UhjClasses = Loaded;

TEST_F(UhjClasses, EncoderTakesFourSignalsAndGivesTwoDecoderTheOtherWayRound)
{
    struct Shape {
        const char* cls;
        int inlets, outlets;
    };
    for (const Shape& sh : {Shape{"orba2uhj~", 4, 2}, Shape{"orbafromuhj~", 2, 4}}) {
        const t_class* c = host::findClass(sh.cls);
        ASSERT_NE(c, nullptr) << sh.cls;
        EXPECT_EQ(c->args, std::vector<t_atomtype>{A_DEFFLOAT}) << sh.cls;
        ASSERT_EQ(c->methods.size(), 1u) << sh.cls;  // dsp alone: no messages
        host::clearLog();
        host::Object o(sh.cls, 5);  // the argument is ignored, silently
        EXPECT_EQ(o.inlets(), sh.inlets) << sh.cls;
        EXPECT_EQ(o.outlets(), sh.outlets) << sh.cls;
        EXPECT_TRUE(host::console().empty()) << sh.cls;
        EXPECT_TRUE(host::errors().empty()) << sh.cls;
    }
}

// -------------------------------------------------------------- the pair

struct Edge {
    double rate, freq;
};

class PhasePair : public Loaded, public ::testing::WithParamInterface<double> {};

// Through the encoder: 0.655 Y alone reaches L through the reference chain;
// W and X in the proportion that cancels S reach it through the lead chain
// only. The second leads the first by the pair's phase difference.
TEST_P(PhasePair, LeadsBy90DegreesWithin1AtTheBandEdgesAndBetween)
{
    const double rate = GetParam();
    for (double freq : {20.0, 100.0, 1000.0, 10000.0, 20000.0}) {
        const size_t n = static_cast<size_t>(rate * 1.5);  // the slowest section settles within 0.3 s
        const std::vector<float> s = sine(n, freq, rate);
        Field viaReference(4, std::vector<float>(n, 0)), viaLead(4, std::vector<float>(n, 0));
        viaReference[2] = s;
        for (size_t i = 0; i < n; i++) {
            viaLead[0][i] = static_cast<float>(-0.1855740 * s[i]);
            viaLead[1][i] = static_cast<float>(0.9396926 * s[i]);
        }
        // Designed for another rate first: the DSP method must redesign.
        host::setSampleRate(rate == 44100 ? 96000 : 44100);
        host::Object enc("orba2uhj~");
        host::run(enc, Field(4, std::vector<float>(640, 0.25f)), 2);
        host::setSampleRate(static_cast<float>(rate));
        const double ref = phaseOf(host::run(enc, viaReference, 2)[0], n / 2, freq, rate);
        host::Object fresh("orba2uhj~");
        const double lead = phaseOf(host::run(fresh, viaLead, 2)[0], n / 2, freq, rate);
        const double diff = angleBetween(lead, ref);
        std::printf("pair at %.0f Hz, %6.0f Hz: %.3f degrees\n", rate, freq, diff);
        EXPECT_NEAR(diff, 90, 1) << freq << " Hz at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PhasePair, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

// ---------------------------------------------------------- the encoder

struct Wave {
    double az;
    double levelDb;   // |L / R|
};

using UhjEncoder = Loaded;

TEST_F(UhjEncoder, LevelOfLeftOverRightAsTheEquationsGive)
{
    const double rate = 44100;
    const size_t n = 88200, from = 22050;
    const std::vector<float> s = bandNoise(n, rate, 7);
    for (const Wave& w : {Wave{0, 0}, Wave{30, 6.78}, Wave{90, 14.88}, Wave{180, 0}, Wave{-90, -14.88}}) {
        const Field lr = encode(planeWave(s, w.az));
        const double db = 20 * std::log10(rms(lr[0], from) / rms(lr[1], from));
        std::printf("UHJ |L/R| at %4.0f degrees: %.3f dB\n", w.az, db);
        EXPECT_NEAR(db, w.levelDb, 0.2) << w.az;
    }
}

TEST_F(UhjEncoder, PhaseOfLeftRelativeToRightIsPlus35InFrontAndMinus115Behind)
{
    const double rate = 44100;
    const size_t n = 66150, from = 22050;
    for (double freq : {50.0, 300.0, 1000.0, 5000.0, 15000.0})
        for (const auto& [az, phase] : {std::pair{0.0, 35.0}, std::pair{180.0, -115.0}}) {
            const Field lr = encode(planeWave(sine(n, freq, rate), az));
            const double d = angleBetween(phaseOf(lr[0], from, freq, rate), phaseOf(lr[1], from, freq, rate));
            std::printf("UHJ phase L - R at %3.0f degrees, %5.0f Hz: %.3f\n", az, freq, d);
            EXPECT_NEAR(d, phase, 1) << az << " degrees at " << freq << " Hz";
        }
}

TEST_F(UhjEncoder, HeightIsLeftOut)
{
    const std::vector<float> s = bandNoise(4096, 44100, 3);
    Field flat = planeWave(s, 40), high = flat;
    high[3] = bandNoise(4096, 44100, 4);
    EXPECT_EQ(encode(high), encode(flat));
}

// ---------------------------------------------------------- the decoder

// The direction of the decoded field: its intensity, the means of W X and W Y.
double decodedAzimuth(const Field& b, size_t from)
{
    double ix = 0, iy = 0;
    for (size_t i = from; i < b[0].size(); i++) {
        ix += static_cast<double>(b[0][i]) * b[1][i];
        iy += static_cast<double>(b[0][i]) * b[2][i];
    }
    return degrees(std::atan2(iy, ix));
}

using UhjDecoder = Loaded;

TEST_F(UhjDecoder, EncodeThenDecodeRecoversTheAzimuthWithin1Degree)
{
    for (double rate : {44100.0, 96000.0}) {
        const size_t n = static_cast<size_t>(rate), from = n / 4;
        const std::vector<float> s = bandNoise(n, rate, 5);
        double worst = 0;
        for (double az = -90; az <= 180; az += 15) {
            host::setSampleRate(static_cast<float>(rate));
            host::Object enc("orba2uhj~"), dec("orbafromuhj~");
            const Field b = host::run(dec, host::run(enc, planeWave(s, az), 2), 4);
            const double err = angleBetween(decodedAzimuth(b, from), az);
            worst = std::max(worst, std::fabs(err));
            EXPECT_NEAR(err, 0, 1) << az << " degrees at " << rate;
            // Horizontal only: Z is silent.
            EXPECT_EQ(b[3], std::vector<float>(n, 0.0f));
        }
        std::printf("UHJ round trip at %.0f Hz: worst azimuth error %.3f degrees\n", rate, worst);
    }
}

TEST_F(UhjDecoder, SinesFromTheSidesAndBehindDecodeToTheirAzimuth)
{
    const double rate = 48000;
    const size_t n = 48000, from = 24000;
    for (double freq : {100.0, 1000.0, 10000.0})
        for (double az : {90.0, -90.0, 180.0, 135.0}) {
            host::setSampleRate(static_cast<float>(rate));
            host::Object enc("orba2uhj~"), dec("orbafromuhj~");
            const Field b = host::run(dec, host::run(enc, planeWave(sine(n, freq, rate), az), 2), 4);
            EXPECT_NEAR(angleBetween(decodedAzimuth(b, from), az), 0, 1) << az << " degrees at " << freq << " Hz";
        }
}

// -------------------------------------------------- silence and wild input

class UhjFilters : public Loaded, public ::testing::WithParamInterface<std::string> {};

// A loud burst, then seconds of silence: nothing in the filters or at the
// outlets decays into denormal numbers.
TEST_P(UhjFilters, SilenceAfterALoudBurstLeavesNoDenormal)
{
    host::Object o(GetParam());
    const int inlets = o.inlets(), outlets = o.outlets();
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> loud(-1, 1);
    // Well past the 600 000 samples in which the slowest section would
    // decay from full scale into the denormal range.
    const size_t burst = 8192, silence = 1200000;
    Field in(inlets, std::vector<float>(burst + silence, 0.0f));
    for (auto& c : in)
        for (size_t i = 0; i < burst; i++) c[i] = loud(rng);
    const Field out = host::run(o, in, outlets);
    long denormal = 0;
    for (const auto& c : out)
        for (float v : c) denormal += isDenormal(v);
    EXPECT_EQ(denormal, 0);
    const std::vector<double*> state = stateOf(o);
    ASSERT_FALSE(state.empty());
    for (size_t k = 0; k < state.size(); k++) {
        const double v = *state[k];
        EXPECT_FALSE(isDenormal(v)) << "state value " << k << ": " << v;
        EXPECT_LT(std::fabs(v), 1e-15) << "state value " << k << " has not died away";
    }
}

// A block with a NaN or an infinity in it leaves the filters as a new
// object's: the next block gives a new object's samples exactly.
TEST_P(UhjFilters, AWildBlockIsForgottenAtTheNextBlock)
{
    for (float wild : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
        host::Object o(GetParam()), fresh(GetParam());
        const int inlets = o.inlets(), outlets = o.outlets();
        std::mt19937 rng(2);
        Field first(inlets, std::vector<float>(64)), next(inlets, std::vector<float>(640));
        for (auto& c : first)
            for (float& v : c) v = std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
        first[0][17] = wild;
        for (auto& c : next)
            for (float& v : c) v = std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
        Field both(inlets);
        for (int k = 0; k < inlets; k++) {
            both[k] = first[k];
            both[k].insert(both[k].end(), next[k].begin(), next[k].end());
        }
        const Field after = host::run(o, both, outlets);
        const Field expected = host::run(fresh, next, outlets);
        for (int k = 0; k < outlets; k++)
            EXPECT_EQ(std::vector<float>(after[k].begin() + 64, after[k].end()), expected[k])
                << GetParam() << " outlet " << k << " after " << wild;
    }
}

INSTANTIATE_TEST_SUITE_P(Both, UhjFilters, ::testing::Values("orba2uhj~", "orbafromuhj~"),
                         [](const auto& info) { std::string s = info.param; return s.substr(0, s.size() - 1); });

}  // namespace
