// orbamic~: the stereo pair of virtual microphones, what it hears and how its
// messages set it.
#include <cstddef>
#include <cstdio>
#include <limits>

#include "decode/orbamic/orbamic.h"
#include "micsupport.h"

namespace {

using micsupport::settle;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using MicRegistration = Loaded;

TEST_F(MicRegistration, RegistersSixFloatMessagesAfterDsp)
{
    EXPECT_EQ(registrationOf("orbamic~"),
              frameRegistration<t_orbamic_tilde>("orbamic~", {"azimuth", "elevation", "angle", "pattern", "verbose", "glide"}));
}

TEST_F(MicRegistration, CreatesItsInletsAndOutletsSilentlyAndIgnoresTheArgument)
{
    micsupport::expectCreation("orbamic~", 2, offsetof(t_orbamic_tilde, verbose), sizeof(t_orbamic_tilde));
}

// The start values are written straight into the converted fields, not derived from the
// user-facing ones: elevation reads 0 here, and an "elevation" 0 message would give -pi/2 rather
// than the 0.25 checked below.
TEST_F(MicRegistration, DefaultsAreTheInternalValuesAsTheyStand)
{
    host::Object o("orbamic~");
    const t_orbamic_tilde* x = o.as<t_orbamic_tilde>();
    EXPECT_EQ(x->verbose, 0);
    EXPECT_EQ(x->azimuth_rad, 0);
    EXPECT_EQ(x->elevation_rad, 0.25);  // not level: about 14 degrees up
    EXPECT_EQ(x->angle, 0.1666666716337204);
    // The literal above is this float quotient widened to double; the start angle therefore
    // differs from the double 1.0 / 6, and both comparisons are exact.
    EXPECT_EQ(x->angle, double(1.0f / 6));
    EXPECT_EQ(x->pattern, 0.5);
    const double working[7] = {x->wcoef, x->lxcoef, x->lycoef, x->lzcoef, x->rxcoef, x->rycoef, x->rzcoef};
    // W, X and Y start at 1 and Z at 0 on both sides. FreshObjectStartsAtWPlusXPlusYAndGlidesAway
    // relies on this for its first sample of 3.
    const double expected[7] = {1, 1, 1, 0, 1, 1, 0};
    for (int k = 0; k < 7; k++) EXPECT_EQ(working[k], expected[k]) << k;
    EXPECT_EQ(x->azimuth, 0);
    EXPECT_EQ(x->elevation, 0);
}

// --------------------------------------------------------------- messages

struct MessageCase {
    const char* selector;
    float arg;
    float stored;        // clamped value, as the field holds it
    double internal;     // the converted value the perform routine reads
    const char* posted;  // with verbose 1
};

// Reads back the field a message sets. Azimuth and elevation keep two fields, the clamped value
// and its radians, so the flag chooses; angle and pattern have a single field that serves as both.
// A selector not named here falls through to pattern.
double field(const t_orbamic_tilde* x, const std::string& selector, bool internal)
{
    if (selector == "azimuth") return internal ? x->azimuth_rad : x->azimuth;
    if (selector == "elevation") return internal ? x->elevation_rad : x->elevation;
    if (selector == "angle") return x->angle;
    return x->pattern;
}

const double kPi = 3.141592653589793;

// Azimuth converts as -2 pi v, so 0.25 gives -pi/2; elevation as (v - 0.5) pi, so 0.25 gives -pi/4
// and 0 gives -pi/2. Arguments outside 0 to 1, infinities included, are clamped before conversion.
const MessageCase kMessages[] = {
    {"azimuth", 0.25f, 0.25f, -kPi / 2, "Changed azimuth to 0.250000\n"},
    {"azimuth", 1.5f, 1, -2 * kPi, "Changed azimuth to 1.000000\n"},
    {"azimuth", -2, 0, 0, "Changed azimuth to 0.000000\n"},
    {"elevation", 0.25f, 0.25f, -kPi / 4, "Changed elevation to 0.250000\n"},
    {"elevation", 1, 1, kPi / 2, "Changed elevation to 1.000000\n"},
    {"elevation", -kInf, 0, -kPi / 2, "Changed elevation to 0.000000\n"},
    // The angle is radians as it comes, at most 1.
    {"angle", 0.5f, 0.5f, 0.5, "Changed angle to 0.500000\n"},
    {"angle", 3, 1, 1, "Changed angle to 1.000000\n"},
    {"pattern", 0.3f, 0.3f, double(0.3f), "Changed pattern to 0.300000\n"},
    {"pattern", kInf, 1, 1, "Changed pattern to 1.000000\n"},
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.selector << " " << c.arg; }

class MicMessages : public Loaded, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MicMessages, ClampStoreConvertAndPostTheClampedValue)
{
    const MessageCase& c = GetParam();
    host::Object o("orbamic~");
    o.send("verbose", 1);
    host::clearLog();
    o.send(c.selector, c.arg);
    const t_orbamic_tilde* x = o.as<t_orbamic_tilde>();
    EXPECT_EQ(field(x, c.selector, false), c.stored);
    EXPECT_DOUBLE_EQ(field(x, c.selector, true), c.internal);
    EXPECT_EQ(host::console(), std::vector<std::string>{c.posted});
}

TEST_P(MicMessages, SilentUnlessVerboseIsOne)
{
    const MessageCase& c = GetParam();
    host::Object o("orbamic~");
    host::clearLog();
    o.send(c.selector, c.arg);
    o.send("verbose", 0.5f);
    o.send(c.selector, c.arg);
    EXPECT_TRUE(host::console().empty());
    // Above 1 clamps to 1, which posts.
    o.send("verbose", 2);
    EXPECT_EQ(o.as<t_orbamic_tilde>()->verbose, 1);
    o.send(c.selector, c.arg);
    EXPECT_EQ(host::console(), std::vector<std::string>{c.posted});
}

TEST_P(MicMessages, NaNIsIgnored)
{
    const MessageCase& c = GetParam();
    host::Object o("orbamic~");
    o.send("verbose", 1);
    o.send(c.selector, c.arg);
    const t_orbamic_tilde before = *o.as<t_orbamic_tilde>();
    host::clearLog();
    o.send(c.selector, kNaN);
    EXPECT_EQ(std::memcmp(&before, o.as<t_orbamic_tilde>(), sizeof before), 0);
    EXPECT_TRUE(host::console().empty());
}

INSTANTIATE_TEST_SUITE_P(Each, MicMessages, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MicRegistration, MessageWithoutArgumentCountsAsZero)
{
    host::Object o("orbamic~");
    o.send("elevation");  // straight down
    o.send("pattern");    // omnidirectional
    EXPECT_DOUBLE_EQ(o.as<t_orbamic_tilde>()->elevation_rad, -kPi / 2);
    EXPECT_EQ(o.as<t_orbamic_tilde>()->pattern, 0);
}

// ------------------------------------------------------------ what it hears

using MicHearing = Loaded;

TEST_F(MicHearing, FreshObjectStartsAtWPlusXPlusYAndGlidesAway)
{
    host::Object o("orbamic~");
    auto out = host::run(o, {constant(20000, 1), constant(20000, 1), constant(20000, 1),
                             constant(20000, 0)},
                         2, 64);
    // Exactly 3 means the first sample uses the start weights before any glide step is applied: 1
    // x 1 for each of W, X and Y, while Z is fed 0.
    EXPECT_EQ(out[0][0], 3.0f);
    EXPECT_EQ(out[1][0], 3.0f);
    EXPECT_LT(out[0][1], 3.0f);
    // No step: a glide of 0.1 % of the distance per sample.
    for (int k = 0; k < 2; k++)
        for (size_t i = 1; i < out[k].size(); i++) ASSERT_LT(std::fabs(out[k][i] - out[k][i - 1]), 0.003);
    // Settled on the default pair: half W plus 0.3535 × cos 0.25 × (cos 1/6 ± sin 1/6),
    // the left microphone nearer to this source from the left front.
    EXPECT_NEAR(out[0].back(), 0.5 + 0.3535 * 0.968912 * (0.986143 + 0.165896), 1e-4);
    // The left outlet ends near 0.8946 and the right near 0.7809. The largest step is about 0.001
    // x 2.22 on the right, under the 0.003 allowed above.
    EXPECT_NEAR(out[1].back(), 0.5 + 0.3535 * 0.968912 * (0.986143 - 0.165896), 1e-4);
}

TEST_F(MicHearing, OmnidirectionalPatternGivesWOnBothOutlets)
{
    host::Object o("orbamic~");
    o.send("pattern", 0);
    const size_t n = 40000;
    const auto sig = micsupport::testSignals(n);
    auto out = host::run(o, sig, 2, 64);
    // Checks the tail alone, since the X and Y weights begin at 1 and fade by 0.999 per sample;
    // after 39000 samples about 1e-17 of them is left.
    for (size_t i = n - 1000; i < n; i++) {
        ASSERT_NEAR(out[0][i], sig[0][i], 1e-6) << i;
        ASSERT_EQ(out[0][i], out[1][i]) << i;
    }
}

struct PatternCase {
    float pattern;
    float w, x, y, z;  // a held input
    float expected;    // on both outlets, once settled
};

class MicPatterns : public Loaded, public ::testing::WithParamInterface<PatternCase> {};

// Aimed level and straight ahead, both microphones the same way.
TEST_P(MicPatterns, SettleOnTheirWeights)
{
    const PatternCase& c = GetParam();
    host::Object o("orbamic~");
    o.send("pattern", c.pattern);
    // Elevation 0.5 converts to 0 radians, which is level; the start value of 0.25 radians would
    // otherwise scale X by cos 0.25 and let Z into the result.
    o.send("elevation", 0.5f);
    o.send("angle", 0);
    auto last = settle(o, 2, c.w, c.x, c.y, c.z);
    EXPECT_NEAR(last[0], c.expected, 1e-6);
    EXPECT_NEAR(last[1], c.expected, 1e-6);
}

// The expected values follow a W weight of 1 - pattern and a directional weight of 0.707 x
// pattern, for instance 0.5 and 0.3535 at pattern 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, MicPatterns,
    ::testing::Values(PatternCase{1, 1, 0, 0, 0, 0},        // figure of eight: no W
                      PatternCase{1, 0, 1, 0, 0, 0.707f},   // 0.707 on axis, not 1/sqrt 2
                      PatternCase{1, 0, 0, 1, 0, 0},        // deaf to the side
                      PatternCase{1, 0, 0, 0, 1, 0},        // and above
                      PatternCase{0.5f, 1, 0, 0, 0, 0.5f},  // half W
                      PatternCase{0.5f, 0, -1, 0, 0, -0.3535f},
                      PatternCase{0, 0, 1, 1, 1, 0}),       // omni: nothing but W
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Both sides start from the same weights and, with angle 0, glide to the same targets, so the
// outlets agree from the first sample on. Once the sides have drifted apart, as in the next test,
// they can only approach each other.
TEST_F(MicHearing, ZeroAngleBeforeTheFirstBlockGivesIdenticalOutlets)
{
    host::Object o("orbamic~");
    o.send("angle", 0);
    const auto sig = micsupport::testSignals(5000);
    auto out = host::run(o, sig, 2, 64);
    EXPECT_EQ(out[0], out[1]);
}

TEST_F(MicHearing, ZeroAngleLaterMakesTheOutletsConverge)
{
    host::Object o("orbamic~");
    auto start = settle(o, 2, 0.707f, 0, 1, 0, 10000);  // a source on the left
    // The settled gap is 2 x 0.3535 x cos 0.25 x sin 1/6, about 0.1136, so the outlets clearly
    // differ before the angle is closed.
    EXPECT_GT(start[0] - start[1], 0.1);
    o.send("angle", 0);
    auto after = settle(o, 2, 0.707f, 0, 1, 0, 20000);
    EXPECT_NEAR(after[0], after[1], 1e-6);
}

// Azimuth 0.25 turns the pair a quarter clockwise: it listens to the right.
TEST_F(MicHearing, QuarterAzimuthListensToTheRight)
{
    host::Object o("orbamic~");
    o.send("azimuth", 0.25f);
    o.send("angle", 0);
    o.send("elevation", 0.5f);
    o.send("pattern", 1);
    // The weights glide whatever the input is, so silence is enough to bring them to rest before
    // they are read.
    settle(o, 2, 0, 0, 0, 0);
    const t_orbamic_tilde* x = o.as<t_orbamic_tilde>();
    EXPECT_NEAR(x->wcoef, 0, 1e-9);
    for (double c : {x->lxcoef, x->rxcoef, x->lzcoef, x->rzcoef}) EXPECT_NEAR(c, 0, 1e-9);
    EXPECT_NEAR(x->lycoef, -0.707, 1e-9);
    EXPECT_NEAR(x->rycoef, -0.707, 1e-9);
    // A source on the right (Y negative) in phase, one on the left inverted.
    EXPECT_NEAR(settle(o, 2, 0.707f, 0, -1, 0, 64)[0], 0.707, 1e-6);
    // A short run of 64 samples is enough here because the weights are already at rest; with no W
    // weight the output is Y x -0.707.
    EXPECT_NEAR(settle(o, 2, 0.707f, 0, 1, 0, 64)[1], -0.707, 1e-6);
}

// With the default pattern 0.5 and angle 1/6, the right source gives 0.3535 + 0.3486 = 0.702 and
// the left one 0.3535 - 0.3486 = 0.005, far beyond the factor of 3 asked for.
TEST_F(MicHearing, CardioidsTurnedRightHearTheRightLouder)
{
    host::Object o("orbamic~");
    o.send("azimuth", 0.25f);
    o.send("elevation", 0.5f);
    auto right = settle(o, 2, 0.707f, 0, -1, 0);
    auto left = settle(o, 2, 0.707f, 0, 1, 0);
    for (int k = 0; k < 2; k++) EXPECT_GT(std::fabs(right[k]), 3 * std::fabs(left[k])) << k;
}

TEST_F(MicHearing, StraightUpHearsOnlyHeight)
{
    host::Object o("orbamic~");
    o.send("elevation", 1);
    micsupport::performBlock(o, 2, 0);
    const t_orbamic_tilde* x = o.as<t_orbamic_tilde>();
    EXPECT_EQ(x->lztarget, x->dirgain);
    EXPECT_EQ(x->rztarget, x->dirgain);
    // The cosine of the double nearest pi/2 is about 6e-17, not 0, so the horizontal targets are
    // compared with a bound, while the sine is exactly 1 and allows the equality above.
    for (double t : {x->lxtarget, x->lytarget, x->rxtarget, x->rytarget}) EXPECT_LT(std::fabs(t), 1e-16);
}

// ------------------------------------------------------------ the block

using MicBlock = Loaded;

TEST_F(MicBlock, EmptyBlockSetsTheTargetsAndLeavesTheWorkingWeights)
{
    host::Object o("orbamic~");
    o.send("pattern", 1);
    o.send("azimuth", 0.5f);  // behind
    o.send("elevation", 0.5f);
    o.send("angle", 0);
    // A block of length 0 has no samples to glide over, so targets and working weights can be told
    // apart: the targets show the new aim, and the weights keep their start values.
    micsupport::performBlock(o, 2, 0);
    const t_orbamic_tilde* x = o.as<t_orbamic_tilde>();
    EXPECT_EQ(x->wtarget, 0);
    EXPECT_EQ(x->dirgain, 0.707);
    EXPECT_DOUBLE_EQ(x->lxtarget, -0.707);
    EXPECT_DOUBLE_EQ(x->rxtarget, -0.707);
    EXPECT_EQ(x->wcoef, 1);
    EXPECT_EQ(x->lxcoef, 1);
    EXPECT_EQ(x->lycoef, 1);
}

TEST_F(MicBlock, SilenceGivesTinyOffsetsNeverZeroOrDenormal)
{
    host::Object o("orbamic~");
    o.send("pattern", 0);
    auto out = host::run(o, {constant(20000, 0), constant(20000, 0), constant(20000, 0),
                             constant(20000, 0)},
                         2, 64);
    for (const auto& v : out)
        for (float s : v) {
            ASSERT_GT(s, 0);
            ASSERT_LT(s, 1e-18);
            ASSERT_FALSE(isDenormal(s));
        }
    // A figure of eight ahead: W's offset comes after its weight (now 0), so
    // it still counts; X's comes before its weight 0.707; the outlet adds one more.
    o.send("pattern", 1);
    o.send("angle", 0);
    o.send("elevation", 0.5f);
    // In units of 1e-20: 1 from W, 0.707 from X and 1 from the outlet make 2.707; Y and Z have
    // weight 0.
    for (float s : settle(o, 2, 0, 0, 0, 0)) EXPECT_NEAR(s, 2.707e-20, 1e-24);
}

// An omnidirectional pair glides its X and Y weights to 0; left alone they
// would sink into the denormal range after some 700000 samples and stay there.
TEST_F(MicBlock, WeightsGlidingToZeroNeverStayDenormal)
{
    host::Object o("orbamic~");
    o.send("pattern", 0);
    // 0.999 to the power 708000 is about the smallest normal double, so 800000 samples run well
    // past the point where a plain glide would turn denormal.
    settle(o, 2, 0.5f, 0.5f, 0.5f, 0.5f, 800000);
    const t_orbamic_tilde* x = o.as<t_orbamic_tilde>();
    for (double c : {x->wcoef, x->lxcoef, x->lycoef, x->lzcoef, x->rxcoef, x->rycoef, x->rzcoef})
        EXPECT_FALSE(isDenormal(c)) << c;
    // A weight that is merely tiny but normal would pass the loop above; this demands that the
    // glide ends on exactly 0.
    EXPECT_EQ(x->lxcoef, 0);
}

TEST_F(MicBlock, BadInputNeverReachesAWorkingWeight)
{
    micsupport::expectBadInputLeavesNoTrace("orbamic~", 2, offsetof(t_orbamic_tilde, verbose), sizeof(t_orbamic_tilde));
}

TEST_F(MicBlock, SharedBuffersChangeNothing)
{
    micsupport::expectSharedBuffersChangeNothing("orbamic~", 2);
}

TEST_F(MicBlock, SchedulesItsRoutineWithEveryVector)
{
    host::Object o("orbamic~");
    // Six vectors: the four inputs W, X, Y, Z and the two outlets.
    expectScheduled(o, 6, orbamic_tilde_perform);
}

}  // namespace
