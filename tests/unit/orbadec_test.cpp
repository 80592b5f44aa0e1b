// orbadec~: layouts chosen at creation, and the feeds they decode.
#include <cstddef>
#include <limits>

#include "decode/orbadec/orbadec.h"
#include "support.h"

namespace {

// Creates orbadec~ objects through the host harness and checks what they post, which outlets they
// make and what samples they give. The creation cases pair an argument with the expected name and
// outlet count. The decoding tests take their expected feeds from one table of gains and weights
// and compare for exact equality, so the order of the arithmetic counts as well as its result.
// Most of them go through decodeOne, which runs a new object for a single sample, so nothing
// carries over from one check to the next. Layout 7 has no row in the table and is checked by a
// bitwise comparison instead.
constexpr float kInf = std::numeric_limits<float>::infinity();

struct LayoutCase {
    float arg;
    // The whole console line, with its newline, because the test compares it unchanged.
    const char* name;
    int outlets;
};

class Creation : public Loaded, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Creation, PostsTheLayoutAndMakesItsOutlets)
{
    const LayoutCase& c = GetParam();
    // The call list is compared as a whole further down, so it must hold only what this one
    // creation causes.
    host::clearLog();
    host::Object o("orbadec~", c.arg);
    EXPECT_EQ(host::console(), std::vector<std::string>{c.name});
    // Four inlets but three inlet_new calls in the list below: the first signal inlet comes with
    // the Pd object itself.
    EXPECT_EQ(o.inlets(), 4);
    EXPECT_EQ(o.outlets(), c.outlets);
    EXPECT_EQ(o.as<t_orbadec_tilde>()->outlets, c.outlets);
    // Inlets first, then the name, then the outlets.
    std::vector<std::string> expected = {"pd_new orbadec~", "inlet_new signal signal",
                                         "inlet_new signal signal", "inlet_new signal signal",
                                         std::string("post ") + c.name};
    for (int k = 0; k < c.outlets; k++) expected.push_back("outlet_new signal");
    EXPECT_EQ(host::calls(), expected);
}

// The generated names use the index because GoogleTest allows only letters, digits and
// underscores, which rules out arguments such as -3 or 2.5.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Creation,
    ::testing::Values(LayoutCase{0, "Cubic Decoder\n", 8}, LayoutCase{1, "Square Decoder\n", 4},
                      LayoutCase{2, "Rectangular Decoder\n", 4},
                      LayoutCase{3, "Hexagonal Decoder\n", 6},
                      LayoutCase{4, "Octagonal (type 1) Decoder\n", 8},
                      LayoutCase{5, "Octagonal (type 2) Decoder\n", 8},
                      LayoutCase{6, "Stereo Decoder\n", 2}, LayoutCase{7, "Mono Decoder\n", 2},
                      // Out of range clamps to the nearest layout.
                      LayoutCase{-3, "Cubic Decoder\n", 8}, LayoutCase{12, "Mono Decoder\n", 2},
                      LayoutCase{1e30f, "Mono Decoder\n", 2}, LayoutCase{-kInf, "Cubic Decoder\n", 8},
                      // A fractional layout decodes as its whole part instead of silently
                      // giving an object without outlets.
                      LayoutCase{2.5f, "Rectangular Decoder\n", 4},
                      LayoutCase{6.999f, "Stereo Decoder\n", 2},
                      LayoutCase{std::numeric_limits<float>::quiet_NaN(), "Cubic Decoder\n", 8}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

using Registration = Loaded;

TEST_F(Registration, RegistersTheClassWithDspOnlyAndTheMainSignalInlet)
{
    EXPECT_EQ(registrationOf("orbadec~"), frameRegistration<t_orbadec_tilde>("orbadec~", {}));
    EXPECT_EQ(host::findMethod(host::findClass("orbadec~"), "verbose"), nullptr);
}

// Each layout's matrix as this library publishes it: the overall gain G and the
// W, X, Y, Z weights of each feed. A weight of 0 is a term that is not
// computed at all.
struct Matrix {
    int layout;
    double gain;
    // One row for each feed, in outlet order: row 0 is what outlet 1 must give.
    std::vector<std::array<double, 4>> feeds;
};

// The W weight times the number of feeds is the same for 4, 6 and 8 feeds: 4 * 0.35313 = 6 *
// 0.23542 = 8 * 0.17657 = 1.41254. The digits must stay as written, since the results are compared
// exactly: e5 is 0.088493, while 0.125 * cos 45° would give 0.088388 and fail.
const double cW8 = 0.1765671930778443, cW4 = 0.3531343861556886, cW6 = 0.2354229241037924;
const double d0 = 0.075, d1 = 0.17698644609603448, dy2 = 0.125;
const double a3 = 0.14433333333333334, b3 = 0.08333333333333333, c3 = 0.16666666666666666;
const double a4 = 0.1154875, b4 = 0.0478375, c5 = 0.125, e5 = 0.08849322304801724;

// GoogleTest finds these overloads through the argument's namespace, so they must stay in the same
// one as the structs; without them a failure would print raw bytes.
void PrintTo(const Matrix& m, std::ostream* os) { *os << "layout " << m.layout; }
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << "argument " << c.arg; }

const Matrix kMatrices[] = {
    {0, 6.025595860743578,
     {{cW8, d0, d0, -d0}, {cW8, d0, -d0, -d0}, {cW8, -d0, -d0, -d0}, {cW8, -d0, d0, -d0},
      {cW8, d0, d0, d0}, {cW8, d0, -d0, d0}, {cW8, -d0, -d0, d0}, {cW8, -d0, d0, d0}}},
    {1, 2.9853826189179595, {{cW4, d1, d1, 0}, {cW4, d1, -d1, 0}, {cW4, -d1, -d1, 0}, {cW4, -d1, d1, 0}}},
    {2, 2.9853826189179595,
     {{cW4, d1, dy2, 0}, {cW4, d1, -dy2, 0}, {cW4, -d1, -dy2, 0}, {cW4, -d1, dy2, 0}}},
    {3, 4.623810213992603,
     {{cW6, a3, b3, 0}, {cW6, 0, c3, 0}, {cW6, -a3, b3, 0}, {cW6, -a3, -b3, 0}, {cW6, 0, -c3, 0},
      {cW6, a3, -b3, 0}}},
    {4, 6.165950018614821,
     {{cW8, a4, b4, 0}, {cW8, b4, a4, 0}, {cW8, -b4, a4, 0}, {cW8, -a4, b4, 0}, {cW8, -a4, -b4, 0},
      {cW8, -b4, -a4, 0}, {cW8, b4, -a4, 0}, {cW8, a4, -b4, 0}}},
    {5, 6.025595860743578,
     {{cW8, c5, 0, 0}, {cW8, e5, e5, 0}, {cW8, 0, c5, 0}, {cW8, -e5, e5, 0}, {cW8, -c5, 0, 0},
      {cW8, -e5, -e5, 0}, {cW8, 0, -c5, 0}, {cW8, e5, -e5, 0}}},
    {6, 1.5488166189124812, {{0.7079457843841379, 0, 0.5, 0}, {0.7079457843841379, 0, -0.5, 0}}},
};

// Decodes one sample of W, X, Y, Z with a fresh decoder of the given layout.
std::vector<t_sample> decodeOne(int layout, int outlets, float w, float x, float y, float z)
{
    host::Object o("orbadec~", static_cast<float>(layout));
    // The last argument is the block size, so each outlet returns a single sample, read as v[0]
    // below.
    auto out = host::run(o, {{w}, {x}, {y}, {z}}, outlets, 1);
    std::vector<t_sample> feeds;
    for (auto& v : out) feeds.push_back(v[0]);
    return feeds;
}

class Decoding : public Loaded, public ::testing::WithParamInterface<Matrix> {};

// With a single input at 1 the sum collapses to one weight, so each pass isolates one column of
// the matrix. The product is formed in double and rounded once to t_sample.
TEST_P(Decoding, EachInputAloneGivesItsWeightTimesTheGain)
{
    const Matrix& m = GetParam();
    const int n = static_cast<int>(m.feeds.size());
    for (int input = 0; input < 4; input++) {
        float in[4] = {0, 0, 0, 0};
        in[input] = 1;
        auto feeds = decodeOne(m.layout, n, in[0], in[1], in[2], in[3]);
        for (int k = 0; k < n; k++)
            EXPECT_EQ(feeds[k], static_cast<t_sample>(m.gain * m.feeds[k][input]))
                << "layout " << m.layout << " input " << "WXYZ"[input] << " feed " << k + 1;
    }
}

// Floating-point addition depends on its order, so the expected value is built up exactly as the
// routine must do it. Layout 0, feed 1: 0.05297 - 0.0525 + 0.03375 - 0.0675 = -0.03328, times
// 6.0256 gives about -0.2005.
TEST_P(Decoding, SumsInTheOrderWXYZThenAppliesTheGain)
{
    const Matrix& m = GetParam();
    const float in[4] = {0.3f, -0.7f, 0.45f, 0.9f};
    auto feeds = decodeOne(m.layout, static_cast<int>(m.feeds.size()), in[0], in[1], in[2], in[3]);
    for (size_t k = 0; k < m.feeds.size(); k++) {
        double sum = m.feeds[k][0] * in[0];
        for (int c = 1; c < 4; c++)
            if (m.feeds[k][c] != 0) sum += m.feeds[k][c] * in[c];
        EXPECT_EQ(feeds[k], static_cast<t_sample>(m.gain * sum)) << "layout " << m.layout << " feed " << k + 1;
    }
}

// Infinity times a weight of 0 is NaN, which equals nothing, so a term that is multiplied out
// instead of skipped fails the comparison.
TEST_P(Decoding, UnusedInputsHaveNoEffectEvenWhenInfinite)
{
    const Matrix& m = GetParam();
    const int n = static_cast<int>(m.feeds.size());
    auto plain = decodeOne(m.layout, n, 0.5f, 0.25f, -0.5f, 0);
    // Only the cube has Z weights other than 0.
    if (m.layout != 0) {
        EXPECT_EQ(decodeOne(m.layout, n, 0.5f, 0.25f, -0.5f, kInf), plain);
    }
    // Stereo uses W and Y alone. Layouts 3 and 5 also have feeds without X, but other feeds of
    // theirs need it, so an infinite X would rightly change them.
    if (m.layout == 6) {
        EXPECT_EQ(decodeOne(m.layout, n, 0.5f, kInf, -0.5f, 0), plain);
    }
}

// Pd may give an outlet the buffer of an inlet; every pairing must give the
// same feeds as separate buffers.
TEST_P(Decoding, SharedInputAndOutputBuffersGiveTheSameFeeds)
{
    const Matrix& m = GetParam();
    const int n = static_cast<int>(m.feeds.size());
    const int block = 64;
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(block));
    // Each channel has its own frequency and phase, so reading one input in place of another, or
    // one already overwritten, shows in the feeds.
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < block; i++) in[c][i] = std::sin(0.1f * i * (c + 1) + c);
    host::Object ref("orbadec~", static_cast<float>(m.layout));
    const auto expected = host::run(ref, in, n, block);

    // Every inlet is paired with every outlet, 4 * 8 = 32 runs for an eight-feed layout, each on a
    // new object.
    for (int input = 0; input < 4; input++)
        for (int output = 0; output < n; output++) {
            host::Object o("orbadec~", static_cast<float>(m.layout));
            EXPECT_EQ(performSharing(o, in, n, input, output), expected)
                << "layout " << m.layout << " inlet " << input << " shared with outlet " << output;
        }
}

// Names come from the layout number, so a layout may have only one row in the table; GoogleTest
// rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Layouts, Decoding, ::testing::ValuesIn(kMatrices),
                         [](const auto& info) { return "layout" + std::to_string(info.param.layout); });

using Feeds = Loaded;

// The gain times the W weight: 6.0256 * 0.17657 = 1.0639, 2.9854 * 0.35313 = 1.0542 and 1.5488 *
// 0.70795 = 1.0965. The tolerance is half of the last stated digit.
TEST_F(Feeds, OmnidirectionalSignalAsThePartStates)
{
    EXPECT_NEAR(decodeOne(0, 8, 1, 0, 0, 0)[0], 1.06, 0.005);
    EXPECT_NEAR(decodeOne(1, 4, 1, 0, 0, 0)[0], 1.05, 0.005);
    EXPECT_NEAR(decodeOne(6, 2, 1, 0, 0, 0)[1], 1.10, 0.005);
}

// A plane wave from a loudspeaker's own direction is loudest on that feed.
TEST_F(Feeds, PlaneWaveIsLoudestOnTheNearestLoudspeaker)
{
    struct Ring {
        int layout;
        // Listed in outlet order, because the position in this list is compared with the index of
        // the loudest feed.
        std::vector<double> azimuthsDeg;  // counted from the front towards the left
    } rings[] = {{1, {45, 315, 225, 135}},
                 {3, {30, 90, 150, 210, 270, 330}},
                 {4, {22.5, 67.5, 112.5, 157.5, 202.5, 247.5, 292.5, 337.5}},
                 {5, {0, 45, 90, 135, 180, 225, 270, 315}},
                 {6, {90, 270}}};
    for (const Ring& r : rings) {
        const int n = static_cast<int>(r.azimuthsDeg.size());
        for (int k = 0; k < n; k++) {
            const double a = r.azimuthsDeg[k] * M_PI / 180;
            // W carries the source at 0.707, X and Y its direction. Layout 1 at 45° gives feed 1
            // about 1.49 and feed 2 about 0.75, where X and Y cancel.
            auto feeds = decodeOne(r.layout, n, 0.707f, static_cast<float>(std::cos(a)),
                                   static_cast<float>(std::sin(a)), 0);
            // On a tie max_element returns the first, so an earlier feed that is just as loud
            // fails the test.
            const auto loudest = std::max_element(feeds.begin(), feeds.end()) - feeds.begin();
            EXPECT_EQ(loudest, k) << "layout " << r.layout << " at " << r.azimuthsDeg[k];
        }
    }
}

TEST_F(Feeds, CubeHearsHeightOnTheUpperRing)
{
    auto feeds = decodeOne(0, 8, 0, 0, 0, 1);
    // About 0.452, the gain times the cube's Z weight. The first four outlets are the lower ring
    // and get it negated.
    const t_sample g = static_cast<t_sample>(6.025595860743578 * 0.075);
    for (int k = 0; k < 4; k++) EXPECT_EQ(feeds[k], -g);
    for (int k = 4; k < 8; k++) EXPECT_EQ(feeds[k], g);
}

// Bits are compared because NaN never equals itself, and because a denormal flushed to zero must
// be noticed. The 5, 6 and infinity on the other inlets must leave no trace.
TEST_F(Feeds, MonoCopiesWBitForBit)
{
    const float values[] = {1, -0.3f, 1e-30f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min()};
    for (float v : values) {
        auto feeds = decodeOne(7, 2, v, 5, 6, kInf);
        EXPECT_EQ(bits(feeds[0]), bits(v));
        EXPECT_EQ(bits(feeds[1]), bits(v));
    }
}

TEST_F(Feeds, SchedulesTheLayoutsRoutineWithEveryVector)
{
    const struct {
        int layout, outlets;
        t_perfroutine perform;
    } cases[] = {{0, 8, orbadec_tilde_perform0}, {1, 4, orbadec_tilde_perform1},
                 {2, 4, orbadec_tilde_perform2}, {3, 6, orbadec_tilde_perform3},
                 {4, 8, orbadec_tilde_perform4}, {5, 8, orbadec_tilde_perform5},
                 {6, 2, orbadec_tilde_perform6}, {7, 2, orbadec_tilde_perform7}};
    for (const auto& c : cases) {
        host::Object o("orbadec~", static_cast<float>(c.layout));
        SCOPED_TRACE(c.layout);
        // Four input vectors plus one for each outlet: layout 3 passes 4 + 6 = 10.
        expectScheduled(o, 4 + c.outlets, c.perform);
    }
}

TEST_F(Feeds, EmptyBlockWritesNothing)
{
    for (int layout = 0; layout < 8; layout++) {
        host::Object o("orbadec~", static_cast<float>(layout));
        // Twelve buffers cover four inlets and the largest count of eight outlets. The 7 is a
        // marker: any write, even a single sample from a loop that tests its count too late, would
        // replace it.
        std::vector<std::vector<t_sample>> bufs(12, std::vector<t_sample>(4, 7.0f));
        std::vector<t_sample*> vecs;
        for (int k = 0; k < 4 + o.outlets(); k++) vecs.push_back(bufs[k].data());
        ASSERT_TRUE(o.dsp(vecs, 0));
        o.perform();
        for (auto& b : bufs) EXPECT_EQ(b, std::vector<t_sample>(4, 7.0f)) << layout;
    }
}

}  // namespace
