// orbaproc~: the order chosen at creation, the three turns checked against
// rotation matrices built here from the direction conventions, the glide from
// quarter turns, W untouched, and what bad input and silence do.
#include <array>
#include <cstddef>
#include <limits>
#include <string>

#include "support.h"
#include "rest_support.h"
#include "transform/orbaproc/orbaproc.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kSettled = 16384;  // samples after which a glide is complete to ~1e-7

using Vec = std::array<double, 3>;  // x (front), y (left), z (up)
using Mat = std::array<Vec, 3>;

// A right-handed turn by `angle` radians about the unit axis u (Rodrigues).
Mat axisTurn(Vec u, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const Mat cross = {{{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}}};
    Mat m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[i][j] = (i == j ? c : 0) + s * cross[i][j] + (1 - c) * u[i] * u[j];
    return m;
}

// The three turns for a message value a, chosen so that 0.25 does what a user
// is told: rotate takes the front to the right (about up, clockwise seen from
// above), tilt takes the left down (about the front), tumble takes the front
// down (about the left).
enum Turn { R, L, U };  // rotate, tilt, tumble
Mat turnFor(Turn t, double a)
{
    switch (t) {
    case R: return axisTurn({0, 0, 1}, -2 * M_PI * a);
    case L: return axisTurn({1, 0, 0}, -2 * M_PI * a);
    default: return axisTurn({0, 1, 0}, +2 * M_PI * a);
    }
}

Vec turned(const Mat& m, Vec v)
{
    Vec r{};
    for (int i = 0; i < 3; i++) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

// The six orders, first turn to last.
const std::array<Turn, 3> kOrders[6] = {{R, L, U}, {R, U, L}, {L, R, U}, {L, U, R}, {U, R, L}, {U, L, R}};

struct Angles {
    double rotate, tilt, tumble;
};

Vec expected(int order, Angles a, Vec v)
{
    for (Turn t : kOrders[order]) v = turned(turnFor(t, t == R ? a.rotate : t == L ? a.tilt : a.tumble), v);
    return v;
}

// Runs a constant input for `samples` and returns every output.
std::vector<std::vector<t_sample>> runConstant(host::Object& o, float w, Vec v, int samples)
{
    return host::run(o,
                     {constant(samples, w), constant(samples, float(v[0])), constant(samples, float(v[1])),
                      constant(samples, float(v[2]))},
                     4);
}

// X, Y, Z of the last sample once the coefficients have settled.
Vec settled(float order, Angles a, Vec v)
{
    host::Object o("orbaproc~", order);
    o.send("rotate", float(a.rotate));
    o.send("tilt", float(a.tilt));
    o.send("tumble", float(a.tumble));
    auto out = runConstant(o, 0.5f, v, kSettled);
    return {out[1].back(), out[2].back(), out[3].back()};
}

void expectNear(Vec got, Vec want, double tol, const std::string& what)
{
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << "XYZ"[i];
}

std::vector<std::vector<t_sample>> noise(int samples, unsigned seed)
{
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(samples));
    for (auto& c : in)
        for (t_sample& v : c) {
            seed = seed * 1664525u + 1013904223u;
            v = float(seed >> 8) / 16777216.0f - 0.5f;
        }
    return in;
}

// ------------------------------------------------------------ creation

using ProcRegistration = Loaded;

TEST_F(ProcRegistration, RegistersDspAndTheFiveMessagesInOrder)
{
    EXPECT_EQ(registrationOf("orbaproc~"),
              frameRegistration<t_orbaproc_tilde>("orbaproc~", {"rotate", "tilt", "tumble", "verbose", "glide"}));
}

TEST(ProcRecord, FieldsInTheirPublishedOrder)
{
    using T = t_orbaproc_tilde;
    const size_t offsets[] = {offsetof(T, x_obj),      offsetof(T, x_f),        offsetof(T, order),
                              offsetof(T, verbose),    offsetof(T, rotate_rad), offsetof(T, tilt_rad),
                              offsetof(T, tumble_rad), offsetof(T, smooth),     offsetof(T, target),
                              offsetof(T, field),      offsetof(T, rotate),     offsetof(T, cur),
                              offsetof(T, step),       offsetof(T, tilt),       offsetof(T, tumble)};
    for (size_t k = 1; k < std::size(offsets); k++) EXPECT_LT(offsets[k - 1], offsets[k]) << "field " << k + 1;
    EXPECT_EQ(offsetof(T, order), offsetof(T, x_f) + sizeof(t_float));
    EXPECT_EQ(offsetof(T, verbose), offsetof(T, order) + sizeof(t_float));
    static_assert(sizeof(T::smooth) == 6 * sizeof(double) && sizeof(T::target) == 6 * sizeof(double));
    static_assert(sizeof(T::field) == 4 * sizeof(double) && sizeof(T::step) == 3 * sizeof(double));
    static_assert(sizeof(T::cur) == 4 * sizeof(t_float) && sizeof(T::cur.w) == sizeof(t_float));
}

struct OrderCase {
    float arg;
    float stored;
    const char* posted;  // nullptr: nothing
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << "argument " << c.arg; }

class ProcCreation : public Loaded, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ProcCreation, ClampsPostsTheNameThenSetsTheStartValues)
{
    const OrderCase& c = GetParam();
    host::clearLog();
    host::Object o("orbaproc~", c.arg);
    auto* r = o.as<t_orbaproc_tilde>();
    EXPECT_EQ(r->order, c.stored);
    std::vector<std::string> calls = {"pd_new orbaproc~"};
    if (c.posted) calls.push_back(std::string("post ") + c.posted);
    for (int k = 0; k < 3; k++) calls.push_back("inlet_new signal signal");
    for (int k = 0; k < 4; k++) calls.push_back("outlet_new signal");
    EXPECT_EQ(host::calls(), calls);
    EXPECT_EQ(o.inlets(), 4);
    EXPECT_EQ(o.outlets(), 4);
    // Sines at 1 and cosines at 0: every turn starts as a quarter turn.
    const double start[6] = {1, 1, 1, 0, 0, 0};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(r->smooth[k], start[k]) << k;
        EXPECT_EQ(r->target[k], 0) << k;
    }
    EXPECT_EQ(r->rotate_rad, 0);
    EXPECT_EQ(r->tilt_rad, 0);
    EXPECT_EQ(r->tumble_rad, 0);
    EXPECT_EQ(r->verbose, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ProcCreation,
    ::testing::Values(OrderCase{0, 0, "Rotate-Tilt-Tumble\n"}, OrderCase{1, 1, "Rotate-Tumble-Tilt\n"},
                      OrderCase{2, 2, "Tilt-Rotate-Tumble\n"}, OrderCase{3, 3, "Tilt-Tumble-Rotate\n"},
                      OrderCase{4, 4, "Tumble-Rotate-Tilt\n"}, OrderCase{5, 5, "Tumble-Tilt-Rotate\n"},
                      OrderCase{9, 5, "Tumble-Tilt-Rotate\n"}, OrderCase{-2, 0, "Rotate-Tilt-Tumble\n"},
                      OrderCase{kInf, 5, "Tumble-Tilt-Rotate\n"}, OrderCase{-kInf, 0, "Rotate-Tilt-Tumble\n"},
                      OrderCase{kNaN, 0, "Rotate-Tilt-Tumble\n"}, OrderCase{2.5f, 2.5f, nullptr},
                      OrderCase{4.999f, 4.999f, nullptr}, OrderCase{0.5f, 0.5f, nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

using ProcScheduling = Loaded;

TEST_F(ProcScheduling, OneDspAddWithTheInstanceEightVectorsAndTheBlockSize)
{
    host::Object o("orbaproc~");
    expectScheduled(o, 8, orbaproc_tilde_perform);
}

// ------------------------------------------------------------ messages

using ProcMessages = Loaded;

TEST_F(ProcMessages, ClampStoreConvertAndPostChanging)
{
    struct Case {
        const char* selector;
        float arg;
        float stored;
        double rad;
        const char* posted;
    } cases[] = {
        {"rotate", 0.25f, 0.25f, -M_PI / 2, "Changing Rotate to 0.250000\n"},
        {"tilt", 3, 1, -2 * M_PI, "Changing Tilt to 1.000000\n"},
        {"tumble", -0.5f, 0, 0, "Changing Tumble to 0.000000\n"},
        {"tumble", 0.75f, 0.75f, -1.5 * M_PI, "Changing Tumble to 0.750000\n"},
        {"rotate", kInf, 1, -2 * M_PI, "Changing Rotate to 1.000000\n"},
    };
    for (const Case& c : cases) {
        host::Object o("orbaproc~");
        auto* r = o.as<t_orbaproc_tilde>();
        o.send("verbose", 1);
        host::clearLog();
        o.send(c.selector, c.arg);
        const std::string sel = c.selector;
        const float stored = sel == "rotate" ? r->rotate : sel == "tilt" ? r->tilt : r->tumble;
        const double rad = sel == "rotate" ? r->rotate_rad : sel == "tilt" ? r->tilt_rad : r->tumble_rad;
        EXPECT_EQ(stored, c.stored) << sel << " " << c.arg;
        EXPECT_DOUBLE_EQ(rad, c.rad) << sel << " " << c.arg;
        EXPECT_EQ(host::console(), std::vector<std::string>{c.posted}) << sel << " " << c.arg;
    }
}

TEST_F(ProcMessages, NanIsIgnoredAndNoArgumentMeansZero)
{
    host::Object o("orbaproc~");
    auto* r = o.as<t_orbaproc_tilde>();
    o.send("verbose", 1);
    o.send("tilt", 0.4f);
    host::clearLog();
    o.send("tilt", kNaN);
    EXPECT_EQ(r->tilt, 0.4f);
    EXPECT_EQ(r->tilt_rad, -double(0.4f) * 2 * M_PI);
    EXPECT_TRUE(host::console().empty());
    o.send("tilt");
    EXPECT_EQ(r->tilt, 0);
    EXPECT_EQ(r->tilt_rad, 0);
    EXPECT_EQ(host::console(), std::vector<std::string>{"Changing Tilt to 0.000000\n"});
}

TEST_F(ProcMessages, PostOnlyWhileVerboseIsOne)
{
    host::Object o("orbaproc~");
    auto* r = o.as<t_orbaproc_tilde>();
    host::clearLog();
    o.send("rotate", 0.1f);  // a fresh object is silent
    for (float v : {0.5f, 0.0f, -3.0f}) {
        o.send("verbose", v);
        o.send("rotate", 0.2f);
    }
    EXPECT_TRUE(host::console().empty());
    o.send("verbose", 2);  // clamped to 1
    EXPECT_EQ(r->verbose, 1);
    o.send("tumble", 0.5f);
    EXPECT_EQ(host::console(), std::vector<std::string>{"Changing Tumble to 0.500000\n"});
}

// ------------------------------------------------------------ the turns

using Proc = Loaded;

struct Direction {
    const char* selector;
    Vec in, out;
};

// What each turn does at 0.25, as a listener would describe it, in every
// order (a single turn does not depend on the order).
TEST_F(Proc, QuarterTurnsMoveSourcesWhereTheConventionSays)
{
    const Direction cases[] = {
        {"rotate", {1, 0, 0}, {0, -1, 0}},  // front to the right
        {"rotate", {0, 1, 0}, {1, 0, 0}},   // left to the front
        {"rotate", {0, 0, 1}, {0, 0, 1}},   // up stays up
        {"tilt", {0, 1, 0}, {0, 0, -1}},    // left straight down
        {"tilt", {0, 0, 1}, {0, 1, 0}},     // up to the left
        {"tilt", {1, 0, 0}, {1, 0, 0}},     // front stays
        {"tumble", {1, 0, 0}, {0, 0, -1}},  // front straight down
        {"tumble", {0, 0, 1}, {1, 0, 0}},   // up to the front
        {"tumble", {0, 1, 0}, {0, 1, 0}},   // left stays
    };
    for (int order = 0; order < 6; order++)
        for (const Direction& d : cases) {
            host::Object o("orbaproc~", float(order));
            o.send(d.selector, 0.25f);
            auto out = runConstant(o, 0.5f, d.in, kSettled);
            expectNear({out[1].back(), out[2].back(), out[3].back()}, d.out, 1e-6,
                       std::string(d.selector) + " order " + std::to_string(order));
        }
}

TEST_F(Proc, EveryOrderMatchesTheComposedRotation)
{
    const Angles angles[] = {{0.1, 0.3, 0.7}, {0.6, 0.85, 0.4}, {0.25, 0.25, 0.25}, {0.9, 0.05, 0.55}};
    const Vec inputs[] = {{0.3, -0.5, 0.8}, {1, 0, 0}, {0, 0, -0.6}};
    for (int order = 0; order < 6; order++)
        for (const Angles& a : angles)
            for (const Vec& v : inputs)
                expectNear(settled(float(order), a, v), expected(order, a, v), 2e-6,
                           "order " + std::to_string(order) + " angles " + std::to_string(a.rotate) + " " +
                               std::to_string(a.tilt) + " " + std::to_string(a.tumble));
}

// Turns about different axes do not commute: the order decides where the
// front ends up.
TEST_F(Proc, RotateThenTiltSendsTheFrontUpButTiltThenRotateToTheRight)
{
    const Angles a{0.25, 0.25, 0};
    expectNear(settled(0, a, {1, 0, 0}), {0, 0, 1}, 1e-6, "order 0");
    expectNear(settled(2, a, {1, 0, 0}), {0, -1, 0}, 1e-6, "order 2");
}

TEST_F(Proc, AFullTurnSettlesWhereNoTurnDoes)
{
    const Vec v{0.3, -0.5, 0.8};
    for (int order = 0; order < 6; order++) {
        expectNear(settled(float(order), {1, 0, 0}, v), v, 1e-6, "rotate 1");
        expectNear(settled(float(order), {0, 1, 1}, v), v, 1e-6, "tilt and tumble 1");
        expectNear(settled(float(order), {0, 0, 0}, v), v, 1e-6, "nothing");
    }
}

TEST_F(Proc, FractionalOrderRunsTheRowOfItsWholePart)
{
    const auto in = noise(64 * 40, 3);
    const std::pair<float, float> pairs[] = {{2.5f, 2}, {4.999f, 4}, {0.5f, 0}, {1.01f, 1}};
    for (auto [fractional, whole] : pairs) {
        host::Object a("orbaproc~", fractional), b("orbaproc~", whole);
        for (host::Object* o : {&a, &b}) {
            o->send("rotate", 0.3f);
            o->send("tilt", 0.6f);
            o->send("tumble", 0.15f);
        }
        EXPECT_EQ(host::run(a, in, 4), host::run(b, in, 4)) << fractional;
    }
}

// Sines 1 and cosines 0 are a quarter turn the other way round from 0.25:
// the first sample is the input turned as by 0.75 in all three turns.
TEST_F(Proc, FreshObjectStartsAQuarterTurnOffAndGlidesToTheInput)
{
    const Vec v{0.3, -0.5, 0.8};
    for (int order = 0; order < 6; order++) {
        host::Object o("orbaproc~", float(order));
        auto out = runConstant(o, 0.5f, v, kSettled);
        expectNear({out[1][0], out[2][0], out[3][0]}, expected(order, {0.75, 0.75, 0.75}, v), 1e-7,
                   "first sample, order " + std::to_string(order));
        // A glide, not a jump: each coefficient moves by at most 0.001 a sample.
        double largest = 0;
        for (int c = 1; c < 4; c++)
            for (int i = 1; i < kSettled; i++) largest = std::max(largest, double(std::abs(out[c][i] - out[c][i - 1])));
        EXPECT_LT(largest, 0.005) << order;
        expectNear({out[1].back(), out[2].back(), out[3].back()}, v, 1e-6,
                   "settled, order " + std::to_string(order));
    }
}

TEST_F(Proc, ANewAngleGlidesInWithoutAStep)
{
    host::Object o("orbaproc~");
    auto first = runConstant(o, 0.5f, {1, 0, 0}, kSettled);
    o.send("rotate", 0.25f);
    auto out = runConstant(o, 0.5f, {1, 0, 0}, 8000);
    float prev = first[2].back();
    for (int i = 0; i < 8000; i++) {
        EXPECT_LT(std::abs(out[2][i] - prev), 0.0016) << i;
        prev = out[2][i];
    }
    // The angle glides, along the arc: about 63 % of the quarter turn a
    // thousand samples on, and the front source's sine of it on -Y.
    EXPECT_NEAR(-out[2][999], std::sin((1 - std::exp(-1.0)) * M_PI / 2), 0.002);
    EXPECT_NEAR(out[2].back(), -1, 0.01);
}

// ------------------------------------------------------------ W and buffers

TEST_F(Proc, WPassesBitForBitFromTheFirstSample)
{
    std::vector<t_sample> w = {0.5f, -0.0f, kInf, -kInf, kNaN, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::signaling_NaN(), 1e30f, -1e-30f};
    const uint32_t payloadNaN = 0x7fc12345u;
    float p;
    std::memcpy(&p, &payloadNaN, 4);
    w.push_back(p);
    w.resize(64, 0.25f);
    for (int order = 0; order < 6; order++) {
        host::Object o("orbaproc~", float(order));
        o.send("rotate", 0.3f);
        auto out = host::run(o, {w, constant(64, kInf), constant(64, kNaN), constant(64, 1)}, 4);
        for (size_t i = 0; i < w.size(); i++) EXPECT_EQ(bits(out[0][i]), bits(w[i])) << order << " " << i;
    }
}

// Pd may give an outlet the buffer of an inlet; every pairing must give the
// same samples as separate buffers.
TEST_F(Proc, SharedInputAndOutputBuffersGiveTheSameSamples)
{
    const int block = 64;
    const auto in = noise(block, 9);
    auto make = [](host::Object& o) {
        o.send("rotate", 0.2f);
        o.send("tilt", 0.7f);
        o.send("tumble", 0.4f);
    };
    host::Object ref("orbaproc~", 3);
    make(ref);
    const auto expectedOut = host::run(ref, in, 4, block);
    for (int input = 0; input < 4; input++)
        for (int output = 0; output < 4; output++) {
            host::Object o("orbaproc~", 3);
            make(o);
            EXPECT_EQ(performSharing(o, in, 4, input, output), expectedOut)
                << "inlet " << input << " shared with outlet " << output;
        }
}

TEST_F(Proc, WorkingStorageHoldsTheLastSample)
{
    ORBA_FLOAT_SAMPLES_ONLY("its W is a float NaN's 32 bits, its x, y, z floats");
    host::Object o("orbaproc~", 1);
    o.send("tilt", 0.2f);
    auto in = noise(64, 5);
    const uint32_t payloadNaN = 0x7fc00abcu;
    std::memcpy(&in[0][63], &payloadNaN, 4);
    auto out = host::run(o, in, 4);
    const auto* r = o.as<t_orbaproc_tilde>();
    EXPECT_EQ(r->cur.w, payloadNaN);
    EXPECT_EQ(r->cur.x, in[1][63]);
    EXPECT_EQ(r->cur.y, in[2][63]);
    EXPECT_EQ(r->cur.z, in[3][63]);
    for (int i = 0; i < 3; i++) EXPECT_EQ(float(r->step[i]), out[1 + i][63]) << i;
}

TEST_F(Proc, EmptyBlockUpdatesTheTargetsOnly)
{
    host::Object o("orbaproc~");
    o.send("rotate", 0.25f);
    std::vector<std::vector<t_sample>> bufs(8, std::vector<t_sample>(4, 7.0f));
    std::vector<t_sample*> vecs;
    for (auto& b : bufs) vecs.push_back(b.data());
    ASSERT_TRUE(o.dsp(vecs, 0));
    o.perform();
    const auto* r = o.as<t_orbaproc_tilde>();
    // sin rotate, sin tumble, sin tilt, cos rotate, cos tumble, cos tilt
    EXPECT_NEAR(r->target[0], -1, 1e-15);
    EXPECT_EQ(r->target[1], 1e-20);  // sin 0, plus the offset
    EXPECT_EQ(r->target[2], 1e-20);
    EXPECT_NEAR(r->target[3], 0, 1e-15);
    EXPECT_EQ(r->target[4], 1);
    EXPECT_EQ(r->target[5], 1);
    const double start[6] = {1, 1, 1, 0, 0, 0};
    for (int k = 0; k < 6; k++) EXPECT_EQ(r->smooth[k], start[k]) << k;
    EXPECT_EQ(r->cur.w, 0u);
    EXPECT_EQ(r->step[0], 0);
    for (auto& b : bufs) EXPECT_EQ(b, std::vector<t_sample>(4, 7.0f));
}

// ------------------------------------------------------------ bad input and silence

TEST_F(Proc, SilenceNeverGivesDenormals)
{
    const Angles angles[] = {{0, 0, 0}, {0.25, 0.25, 0.25}, {0.5, 0.75, 0.125}, {1, 1, 1}};
    const float tiny[] = {0.0f, std::numeric_limits<float>::denorm_min(), -1e-39f};
    for (int order = 0; order < 6; order++)
        for (const Angles& a : angles)
            for (float t : tiny) {
                host::Object o("orbaproc~", float(order));
                o.send("rotate", float(a.rotate));
                o.send("tilt", float(a.tilt));
                o.send("tumble", float(a.tumble));
                auto out = runConstant(o, 0, {t, t, t}, kSettled);
                int bad = 0;
                for (int c = 1; c < 4; c++)
                    for (float v : out[c]) bad += isDenormal(v);
                EXPECT_EQ(bad, 0) << "order " << order << " input " << t;
                for (double m : o.as<t_orbaproc_tilde>()->smooth) EXPECT_FALSE(isDenormal(m));
            }
}

// The coefficients depend on the angles alone: a block of NaN and infinity
// leaves them exactly as clean input would, and the next block is clean.
TEST_F(Proc, NanAndInfinityInTheInputNeverReachTheCoefficients)
{
    for (int order = 0; order < 6; order++) {
        host::Object dirty("orbaproc~", float(order)), clean("orbaproc~", float(order));
        for (host::Object* o : {&dirty, &clean}) o->send("tilt", 0.3f);
        auto bad = noise(128, 1);
        for (int c = 1; c < 4; c++)
            for (int i = 0; i < 64; i++) bad[c][i] = (i % 3 == 0) ? kNaN : (i % 3 == 1 ? kInf : -kInf);
        auto good = noise(128, 1);
        auto outDirty = host::run(dirty, bad, 4);
        auto outClean = host::run(clean, good, 4);
        const auto* d = dirty.as<t_orbaproc_tilde>();
        const auto* c = clean.as<t_orbaproc_tilde>();
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(d->smooth[k], c->smooth[k]) << order << " " << k;
            EXPECT_EQ(d->target[k], c->target[k]) << order << " " << k;
        }
        for (int ch = 1; ch < 4; ch++)
            for (int i = 64; i < 128; i++) EXPECT_EQ(outDirty[ch][i], outClean[ch][i]) << order;
    }
}

// ------------------------------------------------------------ field functions

TEST_F(Proc, FieldFunctionsTurnTheStoredVectorOnly)
{
    host::Object o("orbaproc~");
    auto* r = o.as<t_orbaproc_tilde>();
    using Fn = void (*)(t_orbaproc_tilde*, double);
    const struct {
        Fn fn;
        Turn turn;
    } cases[] = {{rotateField, R}, {tiltField, L}, {tumbleField, U}};
    const double values[] = {0.25, 0.1, 0.8};
    for (const auto& c : cases)
        for (double a : values) {
            const Vec v{0.3, -0.5, 0.8};
            r->field[0] = 0.7;
            for (int i = 0; i < 3; i++) r->field[1 + i] = v[i];
            // The same angle a message of value a gives, -2 pi a.
            c.fn(r, -2 * M_PI * a);
            EXPECT_EQ(r->field[0], 0.7);
            expectNear({r->field[1], r->field[2], r->field[3]}, turned(turnFor(c.turn, a), v), 1e-15,
                       "field turn " + std::to_string(c.turn) + " by " + std::to_string(a));
        }
    // No offset: silence stays exactly silent, a -0 stays -0 where the turn leaves it.
    for (double& f : r->field) f = 0;
    r->field[3] = -0.0;
    rotateField(r, 0.3);
    EXPECT_EQ(r->field[1], 0);
    EXPECT_EQ(r->field[2], 0);
    EXPECT_TRUE(std::signbit(r->field[3]));
    // Nothing of the signal path moves.
    const double start[6] = {1, 1, 1, 0, 0, 0};
    for (int k = 0; k < 6; k++) EXPECT_EQ(r->smooth[k], start[k]);
    EXPECT_EQ(r->rotate_rad, 0);
}

// Every order, settled at angles whose turns all matter: the block at rest
// must give, bit for bit, what the gliding loop gives with the same values.
TEST_F(Proc, EveryOrderAtRestGivesTheGlidingSamples)
{
    for (int order = 0; order < 6; order++) {
        SCOPED_TRACE(order);
        host::Object resting("orbaproc~", order), gliding("orbaproc~", order);
        for (host::Object* o : {&resting, &gliding}) {
            o->send("rotate", 0.3f);
            o->send("tilt", 0.6f);
            o->send("tumble", 0.15f);
        }
        // The targets stay in the record while the angles are unchanged.
        expectRestingMatchesGliding<t_orbaproc_tilde>(
            resting, gliding,
            [](t_orbaproc_tilde* x) {
                std::vector<double*> v;
                for (double& s : x->smooth) v.push_back(&s);
                return v;
            },
            [](t_orbaproc_tilde* x) -> double& { return x->target[0]; });
    }
}

}  // namespace
