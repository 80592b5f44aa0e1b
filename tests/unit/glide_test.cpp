// The "glide" message: a time constant in milliseconds at the running sample
// rate, 0 (or none) the default 0.999 a sample.
#include <cmath>
#include <random>

#include "registry.h"
#include "support.h"

namespace {

// orbamic~ fed W = 1 alone, after "pattern 0" (W weight 1), is a window on
// one working value: its left outlet is the W weight. "pattern 1" then
// steps that weight's target to 0, and the outlet falls as the glide goes.
struct WeightWindow {
    host::Object mic{"orbamic~"};
    std::vector<t_sample> out;

    explicit WeightWindow(float sampleRate, bool glideBeforeDsp, float ms)
    {
        host::setSampleRate(sampleRate);
        if (glideBeforeDsp) mic.send("glide", ms);
        mic.send("pattern", 0);
        run(8192);  // W weight at 1 from the start; the X and Y weights see no input
        if (!glideBeforeDsp) mic.send("glide", ms);
        mic.send("pattern", 1);
    }

    void run(int samples)
    {
        std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(samples, 0.0f));
        in[0].assign(samples, 1.0f);
        const auto o = host::run(mic, in, 2, 64);
        out.insert(out.end(), o[0].begin(), o[0].end());
    }
};

struct Timing {
    float sampleRate;
    bool glideBeforeDsp;
};

void PrintTo(const Timing& t, std::ostream* os) { *os << t.sampleRate << (t.glideBeforeDsp ? " before DSP" : ""); }

class GlideTime : public Loaded, public ::testing::WithParamInterface<Timing> {};

// 63 % of the step (down to 1/e of it) after 50 ms, to within one sample.
TEST_P(GlideTime, Glide50ReachesSixtyThreePercentIn50Milliseconds)
{
    const Timing t = GetParam();
    WeightWindow w(t.sampleRate, t.glideBeforeDsp, 50);
    const size_t from = w.out.size();
    w.run(static_cast<int>(t.sampleRate * 0.1f));
    size_t i = from;
    while (i < w.out.size() && w.out[i] > std::exp(-1.0)) i++;
    const double expected = 0.050 * t.sampleRate;
    EXPECT_NEAR(static_cast<double>(i - from), expected, 1.0) << t.sampleRate;
}

INSTANTIATE_TEST_SUITE_P(Rates, GlideTime,
                         ::testing::Values(Timing{44100, false}, Timing{96000, false}, Timing{44100, true},
                                           Timing{96000, true}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.sampleRate)) +
                                    (info.param.glideBeforeDsp ? "_setBeforeDsp" : "_setWhileRunning");
                         });

using GlideMessage = Loaded;

// The default, 0.999 a sample, does not depend on the rate: 1/e after about
// 1000 samples at 44.1 and at 96 kHz alike.
TEST_F(GlideMessage, ZeroKeepsTheGlideOfAThousandSamplesAtAnyRate)
{
    for (float sr : {44100.0f, 96000.0f}) {
        WeightWindow w(sr, false, 0);
        const size_t from = w.out.size();
        w.run(4096);
        size_t i = from;
        while (i < w.out.size() && w.out[i] > std::exp(-1.0)) i++;
        EXPECT_NEAR(static_cast<double>(i - from), 1000, 2) << sr;
    }
}

// A new time takes over where the glide is: the first sample after it is
// the one the old time gave, to the bit (the value carries on), and only
// the steps after it change.
TEST_F(GlideMessage, ANewTimeMidGlideGivesNoStep)
{
    for (float next : {200.0f, 5.0f, 0.0f}) {
        WeightWindow a(44100, false, 50), b(44100, false, 50);
        a.run(1024);
        b.run(1024);
        b.mic.send("glide", next);
        a.run(64);
        b.run(64);
        const size_t k = a.out.size() - 64;
        ASSERT_EQ(bits(b.out[k]), bits(a.out[k])) << next;
        EXPECT_NE(b.out[k + 2], a.out[k + 2]) << next;
        // And it goes on falling, without a jump: every step of the new glide
        // is no larger than the old one's steps were just before.
        for (size_t i = k; i + 1 < b.out.size(); i++)
            EXPECT_LE(b.out[i] - b.out[i + 1], std::max(a.out[k - 1] - a.out[k], b.out[k] - b.out[k + 1]) * 1.0001f)
                << next << " at " << i;
    }
}

TEST_F(GlideMessage, ClampedToOneMinuteNaNIgnoredAndPostedWhenVerbose)
{
    host::Object o("orbaproc~");
    o.send("verbose", 1);
    host::clearLog();
    o.send("glide", 7e4f);
    o.send("glide", -3);
    o.send("glide", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(host::console(), (std::vector<std::string>{"Changed glide to 60000.000000\n", "Changed glide to 0.000000\n"}));
    o.send("verbose", 0);
    host::clearLog();
    o.send("glide", 10);
    EXPECT_TRUE(host::console().empty());
}

// The longest glide is one minute: 63 % after 60 s, not sooner.
TEST_F(GlideMessage, OneMinuteIsTheLongest)
{
    WeightWindow w(44100, false, 1e9f);
    const size_t from = w.out.size();
    w.run(44100);
    EXPECT_GT(w.out.back(), std::exp(-1.0));
    EXPECT_NEAR(w.out.back(), std::exp(-1.0 / 60), 1e-3);
    EXPECT_LT(w.out[from + 100], 1.0f);  // it does move
}

// Every gliding class: "glide 0", even after another time and before any
// block, gives the same samples as no "glide" at all, through messages and
// noise.
class GlideDefault : public Loaded, public ::testing::WithParamInterface<std::string> {};

TEST_P(GlideDefault, ZeroGivesTheSamplesOfNoGlideMessage)
{
    const std::string cls = GetParam();
    const auto msgs = registry::messages(cls);
    if (std::find(msgs.begin(), msgs.end(), "glide") == msgs.end()) GTEST_SKIP() << cls << " does not glide";
    for (float arg : registry::distinctArguments(cls)) {
        host::Object plain(cls, arg), zero(cls, arg);
        zero.send("glide", 50);
        zero.send("glide", 0);
        registry::Runner a(plain), b(zero);
        std::mt19937 rng(5);
        std::vector<t_sample> in, outA, outB;
        for (int block = 0; block < 400; block++) {
            if (block % 25 == 0)
                for (const auto& m : msgs)
                    if (m != "verbose" && m != "glide") {
                        const float v = std::uniform_real_distribution<float>(0, 1)(rng);
                        plain.send(m, v);
                        zero.send(m, v);
                    }
            in.resize(static_cast<size_t>(a.inlets()) * 64);
            for (t_sample& v : in) v = registry::noise(rng);
            ASSERT_TRUE(a.block(in, outA, 64));
            ASSERT_TRUE(b.block(in, outB, 64));
            for (size_t i = 0; i < outA.size(); i++)
                ASSERT_EQ(bits(outA[i]), bits(outB[i])) << cls << " " << arg << " block " << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registered, GlideDefault, ::testing::ValuesIn(registry::classNames()),
                         [](const auto& info) { return registry::testName(info.param); });

}  // namespace
