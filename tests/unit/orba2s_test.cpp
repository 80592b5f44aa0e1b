// orba2s~: seven surround feeds from six virtual microphones, their gains and
// the messages that set them.
#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "micsupport.h"
#include "decode/orba2s/orba2s.h"

namespace {

using micsupport::settle;

// NaN and infinity take different paths through the messages: a NaN argument must leave the object
// untouched, while the infinities clamp to the ends of the range like other large values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Nearest double to pi. Its sine is about 1.22e-16, not 0, and the surround centre test depends on
// exactly that remainder.
const double kPi = 3.141592653589793;

// The order is the outlet order, so an enumerator indexes the vectors that settle and host::run
// return.
enum Outlet { L, R, C, LFE, SL, SR, SC };

using SurroundRegistration = Loaded;

TEST_F(SurroundRegistration, RegistersElevenParametersVerboseAndGlideAfterDsp)
{
    EXPECT_EQ(registrationOf("orba2s~"),
              frameRegistration<t_orba2s_tilde>("orba2s~", {"aFront", "aRear", "patFront", "patRear", "gainL", "gainR",
                                        "gainC", "gainLFE", "gainSL", "gainSR", "gainSC",
                                        "verbose", "glide"}));
}

TEST_F(SurroundRegistration, CreatesItsInletsAndOutletsSilentlyAndIgnoresTheArgument)
{
    // With sizeof as the end, every byte from verbose onwards has to match for the arguments 5, -1
    // and NaN, the working weights and glide state included.
    micsupport::expectCreation("orba2s~", 7, offsetof(t_orba2s_tilde, verbose), sizeof(t_orba2s_tilde));
}

TEST_F(SurroundRegistration, DefaultsAreTheInternalValuesAsTheyStand)
{
    host::Object o("orba2s~");
    const t_orba2s_tilde* x = o.as<t_orba2s_tilde>();
    EXPECT_EQ(x->verbose, 0);
    // Radians as written, not what "aFront"/"aRear" would make of 0.333333/0.611111.
    EXPECT_EQ(x->frontangle, 0.333333);
    // Exact comparison of doubles: the literal 0.611111 differs from 0.611111f widened to double,
    // so a default that passed through the float field would fail.
    EXPECT_EQ(x->rearangle, 0.611111);
    EXPECT_EQ(x->frontpattern, 0.5);
    EXPECT_EQ(x->rearpattern, 0.4);
    // These are plain linear factors that have not been through the gain law. Sending "gainL 0.8"
    // to a fresh object therefore changes its level, from 0.8 to about 0.501, although the float
    // field reads 0.8 both before and after.
    const double gains[7] = {x->leftgain, x->rightgain, x->centergain, x->lfegain,
                             x->sleftgain, x->srightgain, x->scentergain};
    const double linear[7] = {0.8, 0.8, 0.5, 0, 0.75, 0.75, 0};
    for (int k = 0; k < 7; k++) EXPECT_EQ(gains[k], linear[k]) << k;
    const float floats[11] = {x->afront, x->arear, x->patfront, x->patrear, x->gainl, x->gainr,
                              x->gainc, x->gainlfe, x->gainsl, x->gainsr, x->gainsc};
    const float values[11] = {0.333333f, 0.611111f, 0.5f, 0.4f, 0.8f, 0.8f, 0.5f, 0, 0.75f, 0.75f, 0};
    for (int k = 0; k < 11; k++) EXPECT_EQ(floats[k], values[k]) << k;
    const double pairDefaults[23] = {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0};
    for (const t_micpair* p : {&x->front, &x->rear, &x->center, &x->rearcenter}) {
        // The loop below reads the struct as a flat array of doubles. This stops the build if a
        // field is added or removed, so the table of defaults cannot fall out of step with the
        // layout by size.
        static_assert(sizeof(t_micpair) == 23 * sizeof(double));
        const double* f = reinterpret_cast<const double*>(p);
        for (int k = 0; k < 23; k++) EXPECT_EQ(f[k], pairDefaults[k]) << "field " << k + 1;
    }
}

// --------------------------------------------------------------- messages

struct MessageCase {
    const char* selector;
    float arg;
    float stored;
    double internal;
    // Angles post the clamped argument, not the radians, but gains post the converted linear
    // factor: "aFront 1" posts 1.000000, "gainL 0.8" posts 0.501187.
    const char* posted;  // with verbose 1
};

// Each selector's float field and the internal value it sets.
struct Fields {
    const char* selector;
    // Pointers to members let one parametrised test reach whichever pair of fields its selector
    // sets.
    t_float t_orba2s_tilde::*stored;
    double t_orba2s_tilde::*internal;
};

// An unlisted selector falls back to the first row, aFront, so a new message case needs its own
// row here.
const Fields& fields(const std::string& s)
{
    using X = t_orba2s_tilde;
    static const Fields table[] = {
        {"aFront", &X::afront, &X::frontangle},    {"aRear", &X::arear, &X::rearangle},
        {"patFront", &X::patfront, &X::frontpattern}, {"patRear", &X::patrear, &X::rearpattern},
        {"gainL", &X::gainl, &X::leftgain},        {"gainR", &X::gainr, &X::rightgain},
        {"gainC", &X::gainc, &X::centergain},      {"gainLFE", &X::gainlfe, &X::lfegain},
        {"gainSL", &X::gainsl, &X::sleftgain},     {"gainSR", &X::gainsr, &X::srightgain},
        {"gainSC", &X::gainsc, &X::scentergain}};
    for (const auto& f : table)
        if (s == f.selector) return f;
    return table[0];
}

// The gain law's corners: 0 and below mute, then -30 dB rising linearly in
// dB to 0 dB at 1.
const double m6dB = 0.5011872336272722;    // 10^(-6/20)
// The law is dB = -30 × (1 - v). An argument of 0.75 gives -7.5 dB, 0.8 gives -6 dB and 0.5 gives
// -15 dB; -30 dB is the limit just above 0.
const double m7_5dB = 0.4216965034285822;  // 10^(-7.5/20)
const double m15dB = 0.1778279410038923;   // 10^(-15/20)
const double m30dB = 0.0316227766016838;   // 10^(-30/20)

// Angles scale by pi/2, so 0.333333 becomes about 0.5236 radians, or 30 degrees. The out-of-range
// rows check clamping at both ends (7 to 1, -1 to 0, the infinities likewise). The 1e-30 row shows
// that only 0 and below mute: the smallest positive argument still gives -30 dB.
const MessageCase kMessages[] = {
    {"aFront", 1, 1, kPi / 2, "Changed Angle Front to 1.000000\n"},
    {"aFront", 0.333333f, 0.333333f, kPi * double(0.333333f) * 0.5, "Changed Angle Front to 0.333333\n"},
    {"aRear", 0, 0, 0, "Changed Angle Rear to 0.000000\n"},
    {"aRear", 7, 1, kPi / 2, "Changed Angle Rear to 1.000000\n"},
    {"patFront", 0.25f, 0.25f, 0.25, "Changed Pattern Front to 0.250000\n"},
    {"patRear", -1, 0, 0, "Changed Pattern Rear to 0.000000\n"},
    {"gainL", 0.8f, 0.8f, m6dB, "Changed Gain Left to 0.501187\n"},
    {"gainL", 0, 0, 0, "Changed Gain Left to 0.000000\n"},
    {"gainL", -0.5f, 0, 0, "Changed Gain Left to 0.000000\n"},
    {"gainL", 2, 1, 1, "Changed Gain Left to 1.000000\n"},
    {"gainR", 0.75f, 0.75f, m7_5dB, "Changed Gain Right to 0.421697\n"},
    {"gainC", 0.5f, 0.5f, m15dB, "Changed Gain Center to 0.177828\n"},
    {"gainLFE", 1, 1, 1, "Changed Gain LFE to 1.000000\n"},
    {"gainSL", 1e-30f, 1e-30f, m30dB, "Changed Gain SLeft to 0.031623\n"},
    {"gainSR", kInf, 1, 1, "Changed Gain SRight to 1.000000\n"},
    {"gainSC", -kInf, 0, 0, "Changed Gain SCenter to 0.000000\n"},
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case;
// without it the struct would print as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.selector << " " << c.arg; }

class SurroundMessages : public Loaded, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(SurroundMessages, ClampStoreConvertAndPost)
{
    const MessageCase& c = GetParam();
    host::Object o("orba2s~");
    o.send("verbose", 1);
    // Drops whatever creation and "verbose" logged, so the console comparison sees the one message
    // under test.
    host::clearLog();
    o.send(c.selector, c.arg);
    const t_orba2s_tilde* x = o.as<t_orba2s_tilde>();
    EXPECT_EQ(x->*fields(c.selector).stored, c.stored);
    // 0.8f is not quite 0.8: its gain is 10^(-6/20) to 4e-8.
    EXPECT_NEAR(x->*fields(c.selector).internal, c.internal, 1e-7);
    EXPECT_EQ(host::console(), std::vector<std::string>{c.posted});
}

TEST_P(SurroundMessages, ChangeOnlyTheirOwnFields)
{
    const MessageCase& c = GetParam();
    host::Object o("orba2s~");
    // A snapshot from before the message. Only the two fields the selector owns are then brought
    // up to date, so the memcmp catches a change to any other byte of the object.
    t_orba2s_tilde expected = *o.as<t_orba2s_tilde>();
    o.send(c.selector, c.arg);
    expected.*fields(c.selector).stored = o.as<t_orba2s_tilde>()->*fields(c.selector).stored;
    expected.*fields(c.selector).internal = o.as<t_orba2s_tilde>()->*fields(c.selector).internal;
    EXPECT_EQ(std::memcmp(&expected, o.as<t_orba2s_tilde>(), sizeof expected), 0);
}

TEST_P(SurroundMessages, SilentUnlessVerboseIsOneAndNaNIgnored)
{
    const MessageCase& c = GetParam();
    host::Object o("orba2s~");
    host::clearLog();
    o.send(c.selector, c.arg);
    o.send("verbose", 0.5f);
    // Sent again because 0.5 must not count as verbose: the console has to be empty after both
    // sends.
    o.send(c.selector, c.arg);
    EXPECT_TRUE(host::console().empty());
    o.send("verbose", 2);  // clamps to 1
    EXPECT_EQ(o.as<t_orba2s_tilde>()->verbose, 1);
    // Taken after verbose is on, so the only thing that could make the bytes differ is the NaN
    // message.
    const t_orba2s_tilde before = *o.as<t_orba2s_tilde>();
    o.send(c.selector, kNaN);
    EXPECT_EQ(std::memcmp(&before, o.as<t_orba2s_tilde>(), sizeof before), 0);
    EXPECT_TRUE(host::console().empty());
    // Shows that posting really was on, so the silence after NaN came from ignoring the message
    // and not from verbose being off.
    o.send(c.selector, c.arg);
    EXPECT_EQ(host::console(), std::vector<std::string>{c.posted});
}

// Named by index because selectors repeat (gainL has four rows) and test names must be unique.
// Inserting a row renumbers the cases after it.
INSTANTIATE_TEST_SUITE_P(Each, SurroundMessages, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(SurroundRegistration, GainLawIsLinearInDecibelsAboveZero)
{
    host::Object o("orba2s~");
    double previousDb = -1e9;
    // Starts at 1 because 0 mutes and its logarithm would be minus infinity. The first step, 0.01,
    // gives -29.7 dB.
    for (int step = 1; step <= 100; step++) {
        const float v = step / 100.0f;
        o.send("gainL", v);
        const double db = 20 * std::log10(o.as<t_orba2s_tilde>()->leftgain);
        // Uses the rounded float that was actually sent, not step / 100 in double, which is what
        // allows a tolerance as tight as 1e-9.
        EXPECT_NEAR(db, -30 * (1 - double(v)), 1e-9) << v;
        EXPECT_GT(db, previousDb);
        previousDb = db;
    }
    o.send("gainL");  // no argument: muted
    EXPECT_EQ(o.as<t_orba2s_tilde>()->leftgain, 0);
}

// ------------------------------------------------------------ what it hears

using SurroundHearing = Loaded;

// W alone, the microphones settled: (1 - pattern) × W times each outlet's gain.
TEST_F(SurroundHearing, SettledDefaultsForWAlone)
{
    host::Object o("orba2s~");
    // The default 30000 samples leave 0.999^30000, about 1e-13, of the initial weights. Front and
    // centre then give 0.5 and the rear microphones 0.6, before their gains.
    auto last = settle(o, 7, 1, 0, 0, 0);
    const double expected[7] = {0.4, 0.4, 0.25, 0, 0.45, 0.45, 0};
    for (int k = 0; k < 7; k++) EXPECT_NEAR(last[k], expected[k], 1e-6) << "outlet " << k + 1;
    EXPECT_EQ(last[LFE], 0.0f);
    EXPECT_EQ(last[SC], 0.0f);
    // The LFE feed is the mean of 0.5, 0.5, 0.5, 0.6, 0.6, 0.6.
    o.send("gainLFE", 1);
    // 64 samples are enough because the microphones are already settled and gains do not glide.
    // The result also shows that the LFE is taken before the other gains: the mean of the six
    // outlets as heard would be 0.325.
    EXPECT_NEAR(settle(o, 7, 1, 0, 0, 0, 64)[LFE], 0.55, 1e-6);
}

TEST_F(SurroundHearing, FreshObjectStartsAtFullWeightAndFallsTowardsTheDefaults)
{
    host::Object o("orba2s~");
    auto out = host::run(o, {constant(20000, 1), constant(20000, 0), constant(20000, 0),
                             constant(20000, 0)},
                         7, 64);
    // The first sample is heard with the weight still at its starting 1, so it is W × 0.8.
    EXPECT_EQ(static_cast<float>(out[L][0]), 0.8f);
    // Equality is allowed because late in the glide the steps become smaller than a float can
    // show.
    for (size_t i = 1; i < out[L].size(); i++) ASSERT_LE(out[L][i], out[L][i - 1]) << i;
    // After 1000 samples the weight is about 0.5 + 0.5 × 0.368 = 0.684, which gives 0.547 at the
    // gain of 0.8.
    EXPECT_GT(out[L][1000], 0.5);  // a glide of thousands of samples, not a step
    EXPECT_NEAR(out[L].back(), 0.4, 1e-4);
}

// With every outlet at unity gain, a plane wave from each loudspeaker's
// direction (azimuth counted towards the left) is loudest on that loudspeaker.
TEST_F(SurroundHearing, EachLoudspeakerHearsItsOwnDirection)
{
    const struct {
        double degrees;
        Outlet loudest;
    } cases[] = {{0, C}, {30, L}, {-30, R}, {145, SL}, {-145, SR}, {180, SC}};
    for (const auto& c : cases) {
        host::Object o("orba2s~");
        // Equal gains make this a comparison of the microphones alone; by default the surround
        // centre is muted and could never win.
        for (const char* g : {"gainL", "gainR", "gainC", "gainLFE", "gainSL", "gainSR", "gainSC"})
            o.send(g, 1);
        const double a = c.degrees * kPi / 180;
        // With W at 0.707 a microphone facing the wave gives 0.707 × (1 - p) + 0.707 × p = 0.707
        // whatever its pattern p, so front and rear microphones can be compared fairly.
        auto last = settle(o, 7, 0.707f, float(std::cos(a)), float(std::sin(a)), 0);
        EXPECT_EQ(std::max_element(last.begin(), last.end()) - last.begin(), c.loudest) << c.degrees;
        // The LFE feed is the plain mean of the other six.
        EXPECT_NEAR(last[LFE], (last[L] + last[R] + last[C] + last[SL] + last[SR] + last[SC]) / 6, 1e-6)
            << c.degrees;
    }
}

TEST_F(SurroundHearing, GainStepsExactlyAtTheBlockBoundary)
{
    const struct {
        const char* selector;
        Outlet outlet;
        float arg;
    } cases[] = {{"gainL", L, 1}, {"gainR", R, 0}, {"gainC", C, 1}, {"gainLFE", LFE, 1},
                 {"gainSL", SL, 0.5f}, {"gainSR", SR, 1}, {"gainSC", SC, 1}};
    for (const auto& c : cases) {
        host::Object o("orba2s~");
        const auto before = settle(o, 7, 1, 0, 0, 0);
        o.send(c.selector, c.arg);
        // Covers just the three arguments used in the table, 0, 1 and 0.5; another value there
        // needs its own gain here.
        const double gain = c.arg == 0 ? 0 : c.arg == 1 ? 1 : m15dB;
        // The first sample of the next block already has the new gain, and it holds.
        auto out = host::run(o, {constant(128, 1), constant(128, 0), constant(128, 0), constant(128, 0)}, 7, 64);
        // Settled levels before gain for W = 1, in outlet order; "gainSL 0.5" should thus give
        // 0.1778 × 0.6, about 0.107.
        const double mic[7] = {0.5, 0.5, 0.5, 0.55, 0.6, 0.6, 0.6};
        EXPECT_NEAR(out[c.outlet][0], gain * mic[c.outlet], 1e-6) << c.selector;
        EXPECT_NEAR(out[c.outlet][127], out[c.outlet][0], 1e-7) << c.selector;
        for (int k = 0; k < 7; k++) {
            if (k == c.outlet) continue;
            EXPECT_NEAR(out[k][0], before[k], 1e-7) << c.selector << " moved " << k + 1;
        }
    }
}

TEST_F(SurroundHearing, DirectionsAndPatternsGlideIn)
{
    for (const char* selector : {"aFront", "aRear", "patFront", "patRear"}) {
        host::Object o("orba2s~");
        const auto before = settle(o, 7, 0.707f, 0.5f, 0.5f, 0);
        o.send(selector, 1);
        auto out = host::run(o, {constant(20000, 0.707f), constant(20000, 0.5f), constant(20000, 0.5f),
                                 constant(20000, 0)},
                             7, 64);
        // LFE and SC are left out because their default gain of 0 keeps them silent whatever the
        // weights do.
        for (int k : {L, R, C, SL, SR}) {
            const double change = out[k].back() - before[k];
            // 0.1 % of the change at the first sample of the block, about 63 % after 1000.
            EXPECT_LT(std::fabs(out[k][0] - before[k]), 0.0011 * std::fabs(change) + 1e-7)
                << selector << " outlet " << k + 1;
            // An outlet the selector does not affect, such as SL for "aFront", has a change near
            // 0, and the ratio would mean nothing.
            if (std::fabs(change) > 0.01) {
                EXPECT_NEAR((out[k][999] - before[k]) / change, 0.632, 0.01) << selector << " outlet " << k + 1;
            }
        }
    }
}

TEST_F(SurroundHearing, FrontPairAtNinetyDegreesHearsTheSides)
{
    host::Object o("orba2s~");
    o.send("aFront", 1);
    // Y alone: (1 - p) W + 0.707 p Y on L, minus on R; X barely heard.
    auto side = settle(o, 7, 0, 0, 1, 0);
    // The Y weight is 0.707 × 0.5 = 0.3535 for L and its negative for R; with W at 0 the
    // omnidirectional part adds nothing.
    EXPECT_NEAR(side[L], 0.8 * 0.3535, 1e-6);
    EXPECT_NEAR(side[R], -0.8 * 0.3535, 1e-6);
    auto ahead = settle(o, 7, 0, 1, 0, 0);
    EXPECT_NEAR(ahead[L], 0, 1e-6);
    const t_orba2s_tilde* x = o.as<t_orba2s_tilde>();
    EXPECT_NE(x->front.lxtarget, 0);  // cos of the double pi/2 is not 0
    EXPECT_LT(std::fabs(x->front.lxtarget), 1e-16);
}

TEST_F(SurroundHearing, RearPairAtZeroPointsStraightBack)
{
    host::Object o("orba2s~");
    o.send("aRear", 0);
    for (float y : {-1.0f, 1.0f}) {
        auto last = settle(o, 7, 0, -1, y, 0);  // from behind, on one side or the other
        EXPECT_NEAR(last[SL], last[SR], 1e-6);
        // Both microphones point to 180 degrees, so X = -1 meets a weight of -0.707 × 0.4 and
        // comes out positive, while Y has practically no weight.
        EXPECT_NEAR(last[SL], 0.75 * 0.707 * 0.4, 1e-6);
    }
}

TEST_F(SurroundHearing, SurroundCentreKeepsItsTinyYWeight)
{
    host::Object o("orba2s~");
    // A block of no samples computes directions and targets without running the glide, so the
    // fields can be read straight afterwards.
    micsupport::performBlock(o, 7, 0);
    const t_micpair& sc = o.as<t_orba2s_tilde>()->rearcenter;
    EXPECT_EQ(sc.lcosaz, -1);
    EXPECT_EQ(sc.lsinaz, 1.2246467991473532e-16);
    EXPECT_EQ(sc.lsinaz, std::sin(kPi));
    EXPECT_EQ(sc.dirgain, 0.707 * 0.4);
    // Rounding the sine to 0 would fail this: the tiny Y weight must reach the target to the last
    // bit.
    EXPECT_EQ(sc.lytarget, 1.2246467991473532e-16 * sc.dirgain);
    EXPECT_EQ(sc.lxtarget, -sc.dirgain);
    const t_micpair& c = o.as<t_orba2s_tilde>()->center;
    EXPECT_EQ(c.lytarget, 0);
    EXPECT_EQ(c.lxtarget, 0.3535);
}

// ------------------------------------------------------------ the block

using SurroundBlock = Loaded;

TEST_F(SurroundBlock, EmptyBlockSetsTheTargetsAndLeavesTheWorkingWeights)
{
    host::Object o("orba2s~");
    o.send("patFront", 1);
    o.send("aRear", 1);
    micsupport::performBlock(o, 7, 0);
    const t_orba2s_tilde* x = o.as<t_orba2s_tilde>();
    // Pattern 1 leaves 1 - 1 = 0 for W. The centre microphone follows patFront as well, hence the
    // same target.
    EXPECT_EQ(x->front.wtarget, 0);
    EXPECT_EQ(x->center.wtarget, 0);
    EXPECT_DOUBLE_EQ(x->rear.lytarget, 0.707 * 0.4);  // SL at 90 degrees to the left
    EXPECT_DOUBLE_EQ(x->rear.rytarget, -0.707 * 0.4);
    for (const t_micpair* p : {&x->front, &x->rear, &x->center, &x->rearcenter}) {
        // The working weights move only as samples are processed, so they still hold their
        // starting value of 1.
        EXPECT_EQ(p->wcoef, 1);
        EXPECT_EQ(p->lxcoef, 1);
        EXPECT_EQ(p->rycoef, 1);
    }
}

// Silence: each microphone is 3e-20 + 1e-20 × its weights; only a gain of 0
// gives an exact zero.
TEST_F(SurroundBlock, SilenceIsExactZeroOnlyWhereTheGainIsZero)
{
    host::Object n("orba2s~");
    auto out = host::run(n, std::vector<std::vector<t_sample>>(4, constant(20000, 0)), 7, 64);
    for (int k = 0; k < 7; k++)
        for (float s : out[k]) {
            if (k == LFE || k == SC) {
                // Comparing bits also rules out negative zero, which would pass an ordinary
                // comparison with 0.
                ASSERT_EQ(bits(s), 0u) << k + 1;
            } else {
                ASSERT_GT(s, 0) << k + 1;
                ASSERT_LT(s, 1e-18) << k + 1;
                ASSERT_FALSE(isDenormal(s)) << k + 1;
            }
        }
    // All weights 1 at the start: 3e-20 + 1e-20 × (1 + 1 + 1 + 0).
    EXPECT_NEAR(out[L][0], 0.8 * 6e-20, 1e-26);
    n.send("gainL", 0);
    n.send("gainLFE", 1);
    auto later = host::run(n, std::vector<std::vector<t_sample>>(4, constant(64, 0)), 7, 64);
    EXPECT_EQ(bits(later[L][0]), 0u);
    // L has just been muted, yet the LFE still carries the tiny offset, since it is fed from the
    // microphones before their gains.
    EXPECT_GT(later[LFE][0], 0);
}

TEST_F(SurroundBlock, BadInputNeverReachesAWorkingWeight)
{
    // The bad samples all fall within the first four of ten blocks. The clean ones after them are
    // too few for a disturbed weight to glide back to byte equality unnoticed.
    micsupport::expectBadInputLeavesNoTrace("orba2s~", 7, offsetof(t_orba2s_tilde, verbose), sizeof(t_orba2s_tilde));
}

TEST_F(SurroundBlock, SharedBuffersChangeNothing)
{
    // All 28 pairings of inlet and outlet are tried. They hold only if the routine has read the
    // inputs of a sample before it writes an outlet that may overwrite them.
    micsupport::expectSharedBuffersChangeNothing("orba2s~", 7);
}

TEST_F(SurroundBlock, SchedulesItsRoutineWithEveryVector)
{
    host::Object o("orba2s~");
    // 11 is the four inlet and seven outlet vectors.
    expectScheduled(o, 11, orba2s_tilde_perform);
}

}  // namespace
