// orbasrc~: creation, where a source lands in W X Y Z (degrees and metres),
// the same field as orbapan~'s, the distance law, glides along the arc,
// mutes, and bad input refused with one line.
#include <cmath>
#include <limits>
#include <random>

#include "encode/orbasrc/orbasrc.h"
#include "encode/orbasrc/scene.h"
#include "support.h"

namespace {

constexpr double kDeg = 3.141592653589793 / 180;
// Long enough for every glide to have come to rest (35 000 to 80 000 samples).
constexpr size_t kRest = 100000;

std::vector<t_sample> noiseOf(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<t_sample> v(n);
    for (t_sample& s : v) s = std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
    return v;
}

// Runs every inlet on `in` (one signal per inlet, or the same one for all).
std::vector<std::vector<t_sample>> play(host::Object& o, std::vector<std::vector<t_sample>> in, int block = 64)
{
    while (static_cast<int>(in.size()) < o.inlets()) in.push_back(std::vector<t_sample>(in[0].size(), 0.0f));
    return host::run(o, in, 4, block);
}

// W X Y Z of a steady 1 on inlet `k` (the others silent), once at rest.
std::array<double, 4> gains(host::Object& o, int k = 0)
{
    std::vector<std::vector<t_sample>> in(o.inlets(), std::vector<t_sample>(kRest, 0.0f));
    in[k].assign(kRest, 1.0f);
    const auto out = host::run(o, in, 4);
    return {out[0].back(), out[1].back(), out[2].back(), out[3].back()};
}

void expectGains(const std::array<double, 4>& got, const std::array<double, 4>& want, const std::string& what)
{
    for (int c = 0; c < 4; c++) EXPECT_NEAR(got[c], want[c], 2e-7) << what << ", outlet " << c;
}

using SrcCreation = Loaded;

TEST_F(SrcCreation, OneInletPerSourceClampedToOneTo64AndFourOutlets)
{
    const struct {
        float arg;
        int inlets;
    } cases[] = {{0, 1}, {1, 1}, {8, 8}, {64, 64}, {65, 64}, {1e30f, 64}, {2.5f, 2}, {-3, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto& c : cases) {
        host::Object o("orbasrc~", c.arg);
        EXPECT_EQ(o.inlets(), c.inlets) << c.arg;
        EXPECT_EQ(o.outlets(), 4) << c.arg;
    }
}

TEST_F(SrcCreation, ListMessagesTakeAnyAtomsGlideAndVerboseOneFloat)
{
    const auto mine = registrationOf("orbasrc~");
    for (const char* sel : {"aed", "xyz", "gain", "mute"})
        EXPECT_NE(std::find(mine.begin(), mine.end(), std::string("class_addmethod orbasrc~ ") + sel + " A_GIMME"),
                  mine.end()) << sel;
    for (const char* sel : {"glide", "verbose"})
        EXPECT_NE(std::find(mine.begin(), mine.end(), std::string("class_addmethod orbasrc~ ") + sel + " A_DEFFLOAT"),
                  mine.end()) << sel;
}

// Directions as ambiX and the common plug-ins count them: azimuth
// anticlockwise from the front, elevation up; W 0.707 of the source.
TEST_F(SrcCreation, ASourceLandsWhereItsDegreesPoint)
{
    const double h = std::sqrt(0.5);
    const struct {
        const char* aed;
        std::array<double, 4> wxyz;
    } cases[] = {
        {"1 0 0", {0.707, 1, 0, 0}},     {"1 90 0", {0.707, 0, 1, 0}},   {"1 -90 0", {0.707, 0, -1, 0}},
        {"1 270 0", {0.707, 0, -1, 0}},  {"1 180 0", {0.707, -1, 0, 0}}, {"1 45 0", {0.707, h, h, 0}},
        {"1 0 90", {0.707, 0, 0, 1}},    {"1 0 -90", {0.707, 0, 0, -1}}, {"1 0 120", {0.707, 0, 0, 1}},
        {"1 -135 45", {0.707, -0.5, -0.5, h}}, {"1 405 0", {0.707, h, h, 0}},
    };
    for (const auto& c : cases) {
        host::Object o("orbasrc~", 1);
        o.sendWords("aed", c.aed);
        expectGains(gains(o), c.wxyz, std::string("aed ") + c.aed);
    }
}

TEST_F(SrcCreation, SourcesAddAndEachInletIsItsOwnSource)
{
    host::Object o("orbasrc~", 3);
    o.sendWords("aed", "1 90 0");
    o.sendWords("aed", "2 0 90");
    o.sendWords("aed", "3 180 0");
    expectGains(gains(o, 1), {0.707, 0, 0, 1}, "source 2 alone");
    const auto out = play(o, {constant(kRest, 1), constant(kRest, 1), constant(kRest, 1)});
    expectGains({out[0].back(), out[1].back(), out[2].back(), out[3].back()}, {3 * 0.707, -1, 1, 1}, "all three");
}

// The distance law: 1 out to 1 m, then 1/r; inside 0.5 m the source goes into
// W (twice its level at the very centre) as its direction fades.
TEST_F(SrcCreation, DistanceLawAndCentreZone)
{
    const struct {
        const char* xyz;
        std::array<double, 4> wxyz;
    } cases[] = {
        {"1 2 0 0", {0.707 / 2, 0.5, 0, 0}},   {"1 0 4 0", {0.707 / 4, 0, 0.25, 0}},
        {"1 0 0 -10", {0.0707, 0, 0, -0.1}},   {"1 1 0 0", {0.707, 1, 0, 0}},
        {"1 0.6 0 0", {0.707, 1, 0, 0}},       {"1 0.5 0 0", {0.707, 1, 0, 0}},
        {"1 -0.25 0 0", {0.707 * 1.5, -0.5, 0, 0}}, {"1 3 4 0", {0.707 / 5, 0.6 / 5, 0.8 / 5, 0}},
    };
    for (const auto& c : cases) {
        host::Object o("orbasrc~", 1);
        o.sendWords("xyz", c.xyz);
        expectGains(gains(o), c.wxyz, std::string("xyz ") + c.xyz);
    }
    // At the very centre the direction is gone, W twice a source's.
    host::Object o("orbasrc~", 1);
    o.sendWords("xyz", "1 0 3 0");
    o.sendWords("xyz", "1 0 0 0");
    expectGains(gains(o), {2 * 0.707, 0, 0, 0}, "xyz 1 0 0 0");
    // aed's distance, and gain in dB; numbers beyond a message's own are ignored.
    host::Object a("orbasrc~", 1);
    a.sendWords("aed", "1 90 0 2 7");
    a.sendWords("gain", "1 -6.0206 30");
    expectGains(gains(a), {0.707 / 4, 0, 0.25, 0}, "aed 1 90 0 2, gain -6.02");
    // A distance below 0 counts as 0: the very centre.
    host::Object c("orbasrc~", 1);
    c.sendWords("aed", "1 90 0 -3");
    expectGains(gains(c), {2 * 0.707, 0, 0, 0}, "aed 1 90 0 -3");
    // The start: ahead, level, 1 m, 0 dB.
    host::Object d("orbasrc~", 1);
    expectGains(gains(d), {0.707, 1, 0, 0}, "a fresh source");
}

// orbapan~ with gain 1 (voll 1, disl = cenl) at the same direction gives the
// same samples to float precision, so the two add on one bus. orbapan~ turns
// clockwise in fractions of a turn, its elevation 0 straight down.
TEST_F(SrcCreation, TheSameFieldAsOrbapan)
{
    const struct {
        double az, el;
    } cases[] = {{0, 0}, {30, 0}, {90, 0}, {200, -30}, {315, 60}, {123, 89}};
    const std::vector<t_sample> u = noiseOf(kRest, 3);
    for (const auto& c : cases) {
        host::Object src("orbasrc~", 1), pan("orbapan~");
        src.sendWords("aed", "1 " + std::to_string(c.az) + " " + std::to_string(c.el));
        pan.send("azl", static_cast<float>(1 - c.az / 360));
        pan.send("ell", static_cast<float>(0.5 + c.el / 180));
        pan.send("voll", 1);
        const auto a = play(src, {u});
        const auto b = host::run(pan, {u, constant(kRest, 0)}, 4);
        for (int ch = 0; ch < 4; ch++)
            for (size_t i = kRest - 2000; i < kRest; i++) {
                // One float step, and what orbapan~'s angles as floats of a
                // turn leave (their rounding, up to 2π × 2^-24 radian, times the input).
                ASSERT_NEAR(a[ch][i], b[ch][i], 1.2e-7 * std::fabs(b[ch][i]) + 4e-7 * std::fabs(u[i]) + 1e-12)
                    << "az " << c.az << " el " << c.el << " outlet " << ch << " sample " << i;
            }
    }
}

// The direction glides along the arc: its length (X² + Y² + Z² against
// W / 0.707) stays that of a unit vector all through a half turn, it goes
// the shorter way round, and no sample steps.
TEST_F(SrcCreation, AHalfTurnSwingsRoundAndNeverThroughTheCentre)
{
    const struct {
        const char *from, *to;
        double endX;
        int side, xSign;  // Y reaches 1 (left) or -1 (right) on the way; the sign X keeps (0: either)
    } cases[] = {{"1 0 0", "1 180 0", -1, 0, 0},
                 {"1 170 0", "1 -170 0", std::cos(170 * kDeg), 0, -1},  // the shorter way passes behind
                 {"1 0 80", "1 0 -80", std::cos(80 * kDeg), 0, 1},      // and here in front
                 {"1 10 0", "1 -160 0", std::cos(160 * kDeg), -1, 0},   // clockwise, by the right
                 {"1 -10 0", "1 160 0", std::cos(160 * kDeg), 1, 0}};   // anticlockwise, by the left
    for (const auto& c : cases) {
        const std::string what = std::string(c.from) + " to " + c.to;
        host::Object o("orbasrc~", 1);
        o.sendWords("aed", c.from);
        play(o, {constant(kRest, 1)});
        o.sendWords("aed", c.to);
        const auto out = play(o, {constant(kRest, 1)});
        double most = 0, shortest = 2, longest = 0;
        size_t wrongSide = 0;
        double yMost = 0;
        for (size_t i = 0; i < kRest; i++) {
            const double x = out[1][i], y = out[2][i], z = out[3][i];
            const double len = std::sqrt(x * x + y * y + z * z);
            shortest = std::min(shortest, len);
            longest = std::max(longest, len);
            if (i > 0)
                for (int ch = 1; ch < 4; ch++) most = std::max(most, std::fabs(double(out[ch][i]) - out[ch][i - 1]));
            wrongSide += c.xSign * x < -1e-6;
            if (c.side) yMost = std::max(yMost, c.side * y);
        }
        EXPECT_EQ(wrongSide, 0u) << what;
        if (c.side) {
            EXPECT_GT(yMost, 0.999) << what;
        }
        EXPECT_GT(shortest, 1 - 1e-6) << what;
        EXPECT_LT(longest, 1 + 1e-6) << what;
        // A half turn at 0.999 a sample: at most 0.001 × π a sample.
        EXPECT_LT(most, 0.0035) << what;
        EXPECT_NEAR(out[1].back(), c.endX, 1e-6) << what;
    }
}

// A new direction in the middle of a glide (and of an arc segment, at odd
// block sizes) carries on from where the source is: no step, no dip.
TEST_F(SrcCreation, ANewDirectionMidGlideCarriesOn)
{
    for (const int block : {7, 64, 100}) {
        host::Object o("orbasrc~", 2);
        o.sendWords("aed", "2 0 0");
        play(o, {constant(kRest, 1)}, block);
        std::vector<t_sample> x, y;
        for (const char* to : {"2 90 0", "2 -100 30", "2 170 -20", "2 0 0"}) {
            o.sendWords("aed", to);
            const size_t n = block * (300 / block + 1);  // whole blocks: host::run plays no part block
            std::vector<std::vector<t_sample>> in = {constant(n, 0), constant(n, 1)};
            const auto out = host::run(o, in, 4, block);
            for (size_t i = 0; i < out[1].size(); i++) {
                x.push_back(out[1][i]);
                y.push_back(out[2][i]);
                const double len = std::hypot(out[1][i], out[2][i], out[3][i]);
                ASSERT_NEAR(len, 1, 1e-6) << "block " << block << " towards " << to << " sample " << i;
            }
        }
        for (size_t i = 1; i < x.size(); i++)
            ASSERT_LT(std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]), 0.0035) << "block " << block << " sample " << i;
    }
}

TEST_F(SrcCreation, MuteFadesToSilenceAndBack)
{
    host::Object o("orbasrc~", 2);
    o.sendWords("aed", "2 90 0");
    play(o, {constant(kRest, 1), constant(kRest, 1)});
    o.sendWords("mute", "1 1");
    auto out = play(o, {constant(kRest, 1), constant(kRest, 1)});
    EXPECT_GT(out[1][1], 0.9);     // source 1 (in front) fades, no step
    EXPECT_NEAR(out[1].back(), 0, 1e-12);
    EXPECT_NEAR(out[2].back(), 1, 1e-6);  // source 2 plays on
    EXPECT_NEAR(out[0].back(), 0.707, 1e-6);
    o.sendWords("mute", "1 0");
    out = play(o, {constant(kRest, 1), constant(kRest, 1)});
    EXPECT_LT(out[1][1], 0.01);
    EXPECT_NEAR(out[1].back(), 1, 1e-6);
}

// glide MS: 63 % of a step after MS milliseconds at the running rate.
TEST_F(SrcCreation, GlideSetsTheTimeConstant)
{
    for (const float ms : {10.0f, 50.0f}) {
        host::Object o("orbasrc~", 1);
        o.send("glide", ms);
        const size_t at = static_cast<size_t>(ms * 44.1);
        const auto out = play(o, {constant(kRest, 1)});
        EXPECT_NEAR(out[0][at] / 0.707, 1 - std::exp(-1.0), 2e-3) << ms;
    }
}

// Each bad message posts one line naming itself and leaves the output as a
// fresh object's.
TEST_F(SrcCreation, BadInputPostsOneLineAndChangesNothing)
{
    const struct {
        const char *sel, *words;
    } cases[] = {{"aed", "0 30 0"}, {"aed", "4 30 0"}, {"aed", "1.5 30 0"}, {"aed", "1 nan 0"},
                 {"aed", "1 left 0"}, {"aed", "1 30"}, {"aed", ""}, {"xyz", "2 1 1"}, {"xyz", "2 1 inf 1"},
                 {"gain", "2"}, {"gain", "-1 6"}, {"gain", "2 nan"}, {"mute", "two 1"}, {"mute", "3"}};
    const std::vector<t_sample> u = noiseOf(4096, 8);
    host::Object fresh("orbasrc~", 3);
    fresh.sendWords("aed", "2 60 10");
    const auto expected = play(fresh, {u, u, u});
    for (const auto& c : cases) {
        host::Object o("orbasrc~", 3);
        o.sendWords("aed", "2 60 10");
        const size_t before = host::errors().size();
        o.sendWords(c.sel, c.words);
        ASSERT_EQ(host::errors().size(), before + 1) << c.sel << " " << c.words;
        EXPECT_NE(host::errors().back().find(c.sel), std::string::npos) << host::errors().back();
        EXPECT_EQ(play(o, {u, u, u}), expected) << c.sel << " " << c.words;
    }
    host::Object o("orbasrc~", 1);
    const size_t before = host::errors().size();
    o.send("glide", std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(host::errors().size(), before + 1);
    EXPECT_NE(host::errors().back().find("glide"), std::string::npos);
}

// While sources glide, and once they rest, the samples do not depend on the
// block size (the rest and the moving sums differ in the order of their
// additions only).
TEST_F(SrcCreation, BlockSizeDoesNotChangeTheSamples)
{
    const std::vector<t_sample> u = noiseOf(30000, 5), v = noiseOf(30000, 6);
    std::vector<std::vector<t_sample>> first;
    for (const int block : {64, 1, 7, 100, 8191}) {
        host::Object o("orbasrc~", 3);
        o.sendWords("aed", "1 170 20");
        o.sendWords("xyz", "2 -2 -1 0.5");
        o.sendWords("mute", "3 1");
        o.send("glide", 5);
        const auto out = play(o, {u, v, u}, block);
        if (first.empty()) first = out;
        for (int c = 0; c < 4; c++)
            for (size_t i = 0; i < out[c].size(); i++)
                ASSERT_NEAR(out[c][i], first[c][i], 1e-6 * std::fabs(first[c][i]) + 1e-12)
                    << "block " << block << " outlet " << c << " sample " << i;
    }
}

// Silence and quiet gains through mutes: the scene never gives a denormal,
// on a processor that keeps them.
TEST(SrcScene, NoDenormalOutputOnSilenceThroughMutesAndQuietGains)
{
    orba::scene::Scene s(4);
    s.prepare(orba::Setup{44100, 64, 4, 4});
    s.mute(0, true);
    s.gain(1, std::pow(10.0, -144 / 20.0));
    s.distance(2, 1e6);
    s.distance(3, 0);
    std::vector<t_sample> zero(64, 0.0f), tiny(64, 1e-40f), out[4];
    for (auto& o : out) o.assign(64, 0.0f);
    const t_sample* in[4] = {zero.data(), tiny.data(), tiny.data(), zero.data()};
    t_sample* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    long bad = 0;
    for (int b = 0; b < 20000; b++) {
        if (b == 2000) s.mute(0, false);
        if (b == 4000) s.mute(1, true);
        s.process(in, outs, 64);
        for (auto& o : out)
            for (float v : o) bad += isDenormal(v);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(s.settled(1));  // muted and silent: skipped
}

}  // namespace
