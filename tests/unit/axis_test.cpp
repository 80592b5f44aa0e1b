// What orbazoom~ and orbaplane~ share as B-format transforms: how they are
// registered and created, what their DSP schedules, and that no input, buffer
// sharing or long silence can upset them.
#include <cstddef>
#include <cstring>
#include <limits>

#include "axis_support.h"
#include "transform/orbaplane/orbaplane.h"
#include "transform/orbazoom/orbazoom.h"

namespace {

struct Transform {
    const char* name;
    const char* amount;  // the third message
    t_perfroutine perform;
    std::vector<std::string> (*registration)(const std::string&, const std::vector<std::string>&);
    size_t stateFrom, stateTo;  // the record after the header and x_f, to the end of its own fields
    size_t smooth, working;     // the eight working coefficients and the working amount
};

const Transform kTransforms[] = {
    {"orbazoom~", "zoom", orbazoom_tilde_perform, frameRegistration<t_orbazoom_tilde>,
     offsetof(t_orbazoom_tilde, azimuth_rad), sizeof(t_orbazoom_tilde),
     offsetof(t_orbazoom_tilde, smooth), offsetof(t_orbazoom_tilde, zoom_smooth)},
    {"orbaplane~", "mirror", orbaplane_tilde_perform, frameRegistration<t_orbaplane_tilde>,
     offsetof(t_orbaplane_tilde, verbose), sizeof(t_orbaplane_tilde),
     offsetof(t_orbaplane_tilde, smooth), offsetof(t_orbaplane_tilde, mirror_smooth)},
};

void PrintTo(const Transform& t, std::ostream* os) { *os << t.name; }

class Shape : public Loaded, public ::testing::WithParamInterface<Transform> {
protected:
    std::vector<unsigned char> state(const host::Object& o) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(o.obj());
        return {p + GetParam().stateFrom, p + GetParam().stateTo};
    }
};

TEST_P(Shape, RegistersDspAndFiveFloatMessagesInOrder)
{
    const Transform& t = GetParam();
    EXPECT_EQ(registrationOf(t.name), t.registration(t.name, {"azimuth", "elevation", t.amount, "verbose", "glide"}));
}

TEST_P(Shape, CreationMakesFourInletsAndOutletsIgnoresItsArgumentAndPostsNothing)
{
    host::Object plain(GetParam().name);
    const auto defaults = state(plain);
    for (float arg : {0.0f, 5.0f, -3.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        host::clearLog();
        host::Object o(GetParam().name, arg);
        EXPECT_EQ(host::calls(),
                  (std::vector<std::string>{"pd_new " + std::string(GetParam().name),
                                            "inlet_new signal signal", "inlet_new signal signal",
                                            "inlet_new signal signal", "outlet_new signal",
                                            "outlet_new signal", "outlet_new signal",
                                            "outlet_new signal"}))
            << arg;
        EXPECT_EQ(o.inlets(), 4);
        EXPECT_EQ(o.outlets(), 4);
        EXPECT_EQ(state(o), defaults) << arg;
    }
}

TEST_P(Shape, SchedulesItsRoutineWithTheEightVectorsAndTheBlockSize)
{
    host::Object o(GetParam().name);
    expectScheduled(o, 8, GetParam().perform);
}

TEST_P(Shape, AnEmptyBlockWritesNothingAndGlidesNothing)
{
    host::Object o(GetParam().name);
    o.send("azimuth", 0.3f);
    o.send(GetParam().amount, 0.9f);
    std::vector<std::vector<t_sample>> bufs(8, std::vector<t_sample>(4, 7.0f));
    std::vector<t_sample*> vecs;
    for (auto& b : bufs) vecs.push_back(b.data());
    ASSERT_TRUE(o.dsp(vecs, 0));
    o.perform();
    for (int k = 4; k < 8; k++) EXPECT_EQ(bufs[k], std::vector<t_sample>(4, 7.0f));
    // Only the block's targets may have been computed; every working value stays.
    host::Object twin(GetParam().name);
    twin.send("azimuth", 0.3f);
    twin.send(GetParam().amount, 0.9f);
    const auto a = settle(o, {0.2f, 0.5f, -0.3f, 0.1f}, 500);
    const auto b = settle(twin, {0.2f, 0.5f, -0.3f, 0.1f}, 500);
    for (int c = 0; c < 4; c++) EXPECT_EQ(bits(a[c]), bits(b[c]));
}

// Pd 0.53 gives inlet k the buffer of outlet 5 - k (counting from 1); each
// sample's inputs must all be read before its first output is written.
TEST_P(Shape, SharedInletAndOutletBuffersGiveTheSameOutputs)
{
    const int block = 64;
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(block));
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < block; i++) in[c][i] = std::sin(0.13f * i * (c + 1) + c);
    auto prepare = [&](host::Object& o) {
        o.send("azimuth", 0.1f);
        o.send("elevation", 0.7f);
        o.send(GetParam().amount, 0.2f);
    };
    host::Object ref(GetParam().name);
    prepare(ref);
    const auto expected = host::run(ref, in, 4, block);

    for (int input = 0; input < 4; input++) {
        host::Object o(GetParam().name);
        prepare(o);
        EXPECT_EQ(performSharing(o, in, 4, input, 3 - input), expected) << "inlet " << input;
    }
}

// The block size is Pd's choice and must not show in the samples: blocks
// of one sample, of an odd size and of 256 give the bits of 64-sample blocks.
TEST_P(Shape, SamplesDoNotDependOnTheBlockSize)
{
    const int n = 3000;
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(n));
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < n; i++) in[c][i] = 0.7f * std::sin(0.021f * i * (c + 2) + c);
    auto through = [&](int block) {
        host::Object o(GetParam().name);
        aim(o, GetParam().amount, {0.15f, 0.65f, 0.3f});
        return host::run(o, in, 4, block);
    };
    const auto want = through(64);
    for (int block : {1, 2, 7, 256}) {
        const auto got = through(block);
        for (int c = 0; c < 4; c++)
            for (int i = 0; i < n; i++)
                ASSERT_EQ(bits(got[c][i]), bits(want[c][i])) << "block " << block << " " << c << " " << i;
    }
}

// Inputs are never mixed into a coefficient: once an infinite or NaN sample
// has passed, the next finite samples come out as if it had never been there.
TEST_P(Shape, NanAndInfiniteInputsNeverReachTheCoefficients)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int n = 3000;
    std::vector<std::vector<t_sample>> clean(4, std::vector<t_sample>(n));
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < n; i++) clean[c][i] = 0.5f * std::cos(0.05f * i + c);
    auto dirty = clean;
    const int bad = 200;  // samples 200..263 carry the bad values
    for (int i = bad; i < bad + 64; i++) dirty[i % 4][i] = (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf);
    auto prepare = [&](host::Object& o) {
        o.send("azimuth", 0.3f);
        o.send(GetParam().amount, 0.1f);
    };
    host::Object a(GetParam().name), b(GetParam().name);
    prepare(a);
    prepare(b);
    const auto want = host::run(a, clean, 4);
    const auto got = host::run(b, dirty, 4);
    bool sawBad = false;
    for (int i = bad; i < bad + 64; i++) sawBad |= !std::isfinite(got[1][i]);
    EXPECT_TRUE(sawBad);  // the bad samples do pass through
    for (int c = 0; c < 4; c++)
        for (int i = bad + 64; i < n; i++) ASSERT_EQ(bits(got[c][i]), bits(want[c][i])) << c << " " << i;
}

// A working value whose target is exactly 0 (an axis at azimuth 0, an
// amount back at 0.5) would reach the denormal range after some 700000
// samples; neither it nor any output sample ever does.
TEST_P(Shape, LongSilenceLeavesNoDenormalInTheWorkingValuesOrOutputs)
{
    host::Object o(GetParam().name);
    o.send(GetParam().amount, 0.1f);
    runConstant(o, {0, 0, 0, 0}, 5000);
    o.send(GetParam().amount, 0.5f);  // back to an amount of exactly 0
    const auto out = runConstant(o, {0, 0, 0, 0}, 1000000);
    for (int c = 0; c < 4; c++)
        for (size_t i = 0; i < out[c].size(); i += 97) ASSERT_FALSE(isDenormal(out[c][i])) << c << " " << i;
    const auto* p = reinterpret_cast<const unsigned char*>(o.obj());
    const double* smooth = reinterpret_cast<const double*>(p + GetParam().smooth);
    for (int k = 0; k < 8; k++) EXPECT_FALSE(isDenormal(smooth[k])) << k << ": " << smooth[k];
    EXPECT_FALSE(isDenormal(*reinterpret_cast<const double*>(p + GetParam().working)));
}

INSTANTIATE_TEST_SUITE_P(Transforms, Shape, ::testing::ValuesIn(kTransforms),
                         [](const auto& info) { return std::string(info.param.amount); });

}  // namespace
