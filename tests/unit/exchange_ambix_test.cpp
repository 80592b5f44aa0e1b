// orba2ambix~ and orbafromambix~: the channel order and scaling checked
// against the spherical harmonics of a source encoded by orbapan~, the round
// trip, and the creation words.
#include <cmath>
#include <random>

#include "exchange/ambix/orbaambix.h"
#include "support.h"

namespace {

using Field = std::vector<std::vector<t_sample>>;

Field noiseField(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    // Magnitudes over many octaves, signs mixed: every float step shows.
    std::uniform_real_distribution<float> mantissa(-1, 1);
    std::uniform_int_distribution<int> octave(-30, 10);
    Field f(4, std::vector<t_sample>(n));
    for (auto& c : f)
        for (t_sample& v : c) v = std::ldexp(mantissa(rng), octave(rng));
    return f;
}

// How many floats lie between a and b (0: the same bits).
long floatSteps(float a, float b)
{
    long steps = 0;
    while (a != b && steps < 10) {
        a = std::nextafter(a, b);
        steps++;
    }
    return steps;
}

struct RoundTrip {
    const char* word;
    long maxStepsXYZ;  // SN3D copies X, Y, Z as they are; N3D scales them by √3 and back
};

class AmbixRoundTrip : public Loaded, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(AmbixRoundTrip, XYZExactOrWithinAStepAndWWithinOneFloatStep)
{
    const RoundTrip c = GetParam();
    host::Object to("orba2ambix~", c.word), from("orbafromambix~", c.word);
    ASSERT_TRUE(to.ok() && from.ok());
    const Field in = noiseField(4096, 3);
    const Field back = host::run(from, host::run(to, in, 4), 4);
    long worst[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; k++)
        for (size_t i = 0; i < in[k].size(); i++) worst[k] = std::max(worst[k], floatSteps(in[k][i], back[k][i]));
    // 0.707 × √2 is not 1 in floats: W comes back within one step.
    EXPECT_LE(worst[0], 1);
    for (int k = 1; k < 4; k++) EXPECT_LE(worst[k], c.maxStepsXYZ) << "channel " << k;
    EXPECT_TRUE(host::errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Norms, AmbixRoundTrip,
                         ::testing::Values(RoundTrip{"", 0}, RoundTrip{"sn3d", 0}, RoundTrip{"n3d", 1}),
                         [](const auto& info) { return *info.param.word ? std::string(info.param.word) : "none"; });

// A source of level 1 encoded by orbapan~ with its settled defaults: volume
// 5/6 (gain 10^(-1/3) = 0.4641589), distance at the centre radius (gain 1),
// 0.707 into W. ambiX's SN3D first-order harmonics of a direction at azimuth
// a (anticlockwise from the front) and elevation e: ACN0 1, ACN1 sin a cos e,
// ACN2 sin e, ACN3 cos a cos e; N3D √3 times the last three.
struct Direction {
    const char* name;
    float azl, ell;     // orbapan~'s message values: azl 0.875 is 45° to the left
    double acn[4];      // the harmonics, SN3D
};

const Direction kDirections[] = {
    {"front", 1.0f, 0.5f, {1, 0, 0, 1}},
    {"left 45, up 45", 0.875f, 0.75f, {1, 0.5, 0.70710678, 0.5}},
    {"right", 0.25f, 0.5f, {1, -1, 0, 0}},
    {"behind, down 45", 0.5f, 0.25f, {1, 0, -0.70710678, -0.70710678}},
    {"straight up", 1.0f, 1.0f, {1, 0, 1, 0}},
};

constexpr double kPanGain = 0.46415888;  // 10^(-1/3)
constexpr double kW = 0.707 * 1.41421356;  // this library's 0.707 of W at ambiX's full level: 0.99985

using AmbixHarmonics = Loaded;

TEST_F(AmbixHarmonics, SourceFromOrbapanGivesTheSphericalHarmonicsOfItsDirection)
{
    for (const char* word : {"", "n3d"}) {
        const double first = *word ? 1.7320508 : 1.0;
        for (const Direction& d : kDirections) {
            host::Object pan("orbapan~"), to("orba2ambix~", word);
            pan.send("azl", d.azl);
            pan.send("ell", d.ell);
            // Long enough for the glide from 0 to rest (some 80 000 samples);
            // the right source is silent.
            const size_t n = 120000;
            const Field settled = host::run(to, host::run(pan, {constant(n, 1), constant(n, 0)}, 4), 4);
            const double expected[4] = {kPanGain * kW, kPanGain * first * d.acn[1],
                                        kPanGain * first * d.acn[2], kPanGain * first * d.acn[3]};
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(settled[k].back(), expected[k], 2e-6)
                    << d.name << (*word ? " n3d" : " sn3d") << " ACN" << k;
        }
    }
}

using AmbixWords = Loaded;

TEST_F(AmbixWords, BothTakeOneOptionalSymbolAndHaveFourSignalsEachWay)
{
    for (const char* cls : {"orba2ambix~", "orbafromambix~"}) {
        const t_class* c = host::findClass(cls);
        ASSERT_NE(c, nullptr) << cls;
        EXPECT_EQ(c->args, std::vector<t_atomtype>{A_DEFSYM}) << cls;
        ASSERT_EQ(c->methods.size(), 1u) << cls;  // dsp alone: no messages
        EXPECT_EQ(c->methods[0].selector, "dsp") << cls;
        host::Object o(cls);
        EXPECT_EQ(o.inlets(), 4) << cls;
        EXPECT_EQ(o.outlets(), 4) << cls;
    }
}

TEST_F(AmbixWords, AnUnknownWordIsOneConsoleLineAndGivesSN3D)
{
    for (const char* cls : {"orba2ambix~", "orbafromambix~"}) {
        host::clearLog();
        const size_t before = host::errors().size();
        host::Object odd(cls, "fuma"), plain(cls, "");
        ASSERT_TRUE(odd.ok()) << cls;
        ASSERT_EQ(host::errors().size(), before + 1) << cls;
        EXPECT_NE(host::errors().back().find("fuma"), std::string::npos) << host::errors().back();
        EXPECT_NE(host::errors().back().find("SN3D"), std::string::npos) << host::errors().back();
        const Field in = noiseField(256, 9);
        EXPECT_EQ(host::run(odd, in, 4), host::run(plain, in, 4)) << cls;
    }
}

TEST_F(AmbixWords, N3DScalesOnlyTheFirstOrderChannelsBySqrt3)
{
    host::Object sn3d("orba2ambix~", "sn3d"), n3d("orba2ambix~", "n3d");
    const Field in = noiseField(512, 4);
    const Field a = host::run(sn3d, in, 4), b = host::run(n3d, in, 4);
    EXPECT_EQ(a[0], b[0]);
    for (int k = 1; k < 4; k++)
        for (size_t i = 0; i < a[k].size(); i++)
            ASSERT_NEAR(b[k][i] / a[k][i], 1.7320508, 1e-6) << "ACN" << k << " sample " << i;
    EXPECT_TRUE(host::errors().empty());
}

}  // namespace
