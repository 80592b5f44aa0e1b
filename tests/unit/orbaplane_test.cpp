// orbaplane~: scaling, removing and mirroring the field along an axis, its
// start values, messages and fade-in.
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "axis_support.h"
#include "transform/orbaplane/orbaplane.h"

namespace {

using P = t_orbaplane_tilde;

static_assert(offsetof(P, x_f) < offsetof(P, verbose) && offsetof(P, verbose) < offsetof(P, azimuth_rad) &&
                  offsetof(P, azimuth_rad) < offsetof(P, elevation_rad) &&
                  offsetof(P, elevation_rad) < offsetof(P, mirror_amt) &&
                  offsetof(P, mirror_amt) < offsetof(P, target) &&
                  offsetof(P, target) < offsetof(P, smooth) &&
                  offsetof(P, smooth) < offsetof(P, mirror_smooth) &&
                  offsetof(P, mirror_smooth) < offsetof(P, work) &&
                  offsetof(P, work) < offsetof(P, azimuth) &&
                  offsetof(P, azimuth) < offsetof(P, elevation) &&
                  offsetof(P, elevation) < offsetof(P, mirror),
              "the record's fields in their published order, verbose third");

using Plane = Loaded;

TEST_F(Plane, StartsRemovingAnAxisHalfARadianBelowTheFrontWithCoefficientsNearZero)
{
    host::Object o("orbaplane~");
    const P* x = o.as<P>();
    EXPECT_EQ(x->azimuth_rad, 0);
    EXPECT_EQ(x->elevation_rad, 0.5);  // not what "elevation" 0.5 would give
    EXPECT_EQ(x->mirror_amt, 0);
    expectStartCoefficients(x->target, x->smooth, false);
    EXPECT_EQ(x->mirror_smooth, 0);
    EXPECT_EQ(x->verbose, 0);
    EXPECT_EQ(x->azimuth, 0);
    EXPECT_EQ(x->elevation, 0);
    EXPECT_EQ(x->mirror, 0);
}

TEST_F(Plane, MessagesClampConvertAndPostWhileVerbose)
{
    const double pi = 3.141592653589793;
    expectMessages<P>(
        "orbaplane~",
        {
            {"azimuth", 0.25f, true, 0.25f, pi / 2, "Changed azimuth to 0.250000\n"},  // not negated
            {"azimuth", -1, true, 0, 0, "Changed azimuth to 0.000000\n"},
            {"azimuth", 9, true, 1, 2 * pi, "Changed azimuth to 1.000000\n"},
            {"elevation", 1, true, 1, pi / 2, "Changed elevation to 1.000000\n"},
            {"elevation", 2, true, 1, pi / 2, "Changed elevation to 1.000000\n"},
            {"mirror", 1, true, 1, -1, "Changed Mirror to 1.000000\n"},
            {"mirror", 0.5f, true, 0.5f, 0, "Changed Mirror to 0.500000\n"},
            {"mirror", -0.5f, true, 0, 1, "Changed Mirror to 0.000000\n"},
        },
        [](const P* x, const std::string& sel) {
            return sel == "azimuth"     ? std::pair(x->azimuth, x->azimuth_rad)
                   : sel == "elevation" ? std::pair(x->elevation, x->elevation_rad)
                                        : std::pair(x->mirror, x->mirror_amt);
        });
}

TEST_F(Plane, MessageWithoutArgumentIsZeroAndNanIsIgnored)
{
    host::Object o("orbaplane~");
    o.send("mirror", 0.8f);
    o.send("elevation", 0.8f);
    o.send("verbose", 1);
    host::clearLog();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const char* sel : {"azimuth", "elevation", "mirror", "verbose"}) o.send(sel, nan);
    EXPECT_TRUE(host::console().empty());
    EXPECT_EQ(o.as<P>()->mirror, 0.8f);
    EXPECT_EQ(o.as<P>()->verbose, 1);
    o.send("mirror");
    EXPECT_EQ(o.as<P>()->mirror, 0);
    EXPECT_EQ(o.as<P>()->mirror_amt, 1);
    EXPECT_EQ(host::console(), std::vector<std::string>{"Changed Mirror to 0.000000\n"});
    o.send("verbose");
    o.send("mirror", 0.3f);
    EXPECT_EQ(host::console().size(), 1u);
}

// The settled result, stated without turns: the axis d at -360 x "azimuth"
// degrees, s the input's component along it; W' = W and
// (X', Y', Z') = (X, Y, Z) + (m - 1) s d.
using Axis = Setting;  // azimuth, elevation, mirror

Bformat mirrored(const Axis& a, const Bformat& in)
{
    const double pi = 3.141592653589793;
    const Dir d = direction(-2 * pi * a.azimuth, (0.5 - a.elevation) * pi);
    const double m = (0.5 - a.amount) * 2;
    const double s = in[1] * d.x + in[2] * d.y + in[3] * d.z;
    return {in[0], static_cast<float>(in[1] + (m - 1) * s * d.x),
            static_cast<float>(in[2] + (m - 1) * s * d.y), static_cast<float>(in[3] + (m - 1) * s * d.z)};
}

Bformat settleAlong(const Axis& a, const Bformat& in)
{
    host::Object o("orbaplane~");
    aim(o, "mirror", a);
    return settle(o, in);
}

void expectNear(const Bformat& got, const Bformat& want, const std::string& what)
{
    for (int c = 0; c < 4; c++) EXPECT_NEAR(got[c], want[c], 2e-6) << "WXYZ"[c] << " " << what;
}

// The three cases that define the mirror: each axis mirrored, removed, left alone.
TEST_F(Plane, MirrorsRemovesOrKeepsTheComponentAlongTheAxis)
{
    const Bformat in = {0.4f, 0.3f, -0.5f, 0.7f};
    const struct {
        Axis axis;
        Bformat want;
        const char* what;
    } cases[] = {
        {{0, 0.5f, 1}, {0.4f, -0.3f, -0.5f, 0.7f}, "mirror on X"},
        {{0.25f, 0.5f, 1}, {0.4f, 0.3f, 0.5f, 0.7f}, "mirror on Y"},
        {{0, 0, 1}, {0.4f, 0.3f, -0.5f, -0.7f}, "mirror on Z (elevation 0)"},
        {{0.6f, 1, 1}, {0.4f, 0.3f, -0.5f, -0.7f}, "mirror on Z (elevation 1)"},
        {{0, 0.5f, 0.5f}, {0.4f, 0, -0.5f, 0.7f}, "remove X"},
        {{0.3f, 0.2f, 0}, {0.4f, 0.3f, -0.5f, 0.7f}, "keep all"},
    };
    for (const auto& c : cases) expectNear(settleAlong(c.axis, in), c.want, c.what);
}

// At "azimuth" 0.125 the axis points front-right, so the mirror plane runs
// front-left to back-right: the front goes to the left.
TEST_F(Plane, AxisAtAnEighthLiesFrontRight)
{
    const Axis diagonal = {0.125f, 0.5f, 1};
    expectNear(settleAlong(diagonal, {0, 1, 0, 0}), {0, 0, 1, 0}, "front");
    expectNear(settleAlong(diagonal, {0, 0.3f, -0.4f, 0}), {0, -0.4f, 0.3f, 0}, "0.3, -0.4");
}

TEST_F(Plane, SettlesToTheMirrorFormulaForAnyAxis)
{
    const Axis axes[] = {{0.1f, 0.4f, 0.3f}, {0.55f, 0.05f, 0.8f}, {0.9f, 0.7f, 0.15f}, {0.375f, 0.5f, 1}};
    const Bformat inputs[] = {{1, 0, 0, 0}, {0.3f, -0.2f, 0.7f, 0.4f}, {-0.4f, 0.1f, 0.2f, -0.9f}};
    for (const Axis& a : axes)
        for (const Bformat& in : inputs)
            expectNear(settleAlong(a, in), mirrored(a, in),
                       "azimuth " + std::to_string(a.azimuth) + " elevation " + std::to_string(a.elevation));
}

// A fresh object removes the component along its start axis (front, 0.5 rad
// down), and its X, Y, Z fade in from near silence; W is there at once.
TEST_F(Plane, FreshObjectFadesInTowardsTheStartAxisResult)
{
    host::Object o("orbaplane~");
    const auto out = runConstant(o, {0, 1, 0, 0}, kSettle);
    EXPECT_LT(std::fabs(out[1][0]), 1e-15f);
    EXPECT_LT(std::fabs(out[3][0]), 1e-15f);
    EXPECT_LT(std::fabs(out[1][64]), 1e-3f);  // still far from the end after a block
    EXPECT_NEAR(out[1].back(), std::sin(0.5) * std::sin(0.5), 1e-6);
    EXPECT_NEAR(out[2].back(), 0, 1e-6);
    EXPECT_NEAR(out[3].back(), std::sin(0.5) * std::cos(0.5), 1e-6);
    for (float w : out[0]) ASSERT_TRUE(w > 1.9e-20f && w < 2.1e-20f) << w;

    host::Object p("orbaplane~");
    const auto withW = runConstant(p, {0.7f, 1, 0, 0}, 256);
    for (float w : withW[0]) ASSERT_EQ(bits(w), bits(0.7f));
}

// Every output sample passes through a last float offset: silence gives
// about 2e-20 on W and tiny values elsewhere, never 0 nor a denormal.
TEST_F(Plane, SilenceNeverGivesZeroOrDenormalOutputs)
{
    const Axis axes[] = {{0, 0.5f, 0.5f}, {0.125f, 0.5f, 1}, {0.25f, 0, 0}, {0.7f, 0.9f, 0.4f}};
    for (const Axis& a : axes) {
        host::Object o("orbaplane~");
        aim(o, "mirror", a);
        const auto out = runConstant(o, {0, 0, 0, 0}, kSettle);
        for (int c = 0; c < 4; c++)
            for (size_t i = 0; i < out[c].size(); i++) {
                ASSERT_NE(out[c][i], 0.0f) << "WXYZ"[c] << " " << i;
                ASSERT_FALSE(isDenormal(out[c][i])) << "WXYZ"[c] << " " << i;
                ASSERT_LT(std::fabs(out[c][i]), 1e-18f);
            }
        EXPECT_NEAR(out[0].back(), 2e-20f, 1e-22f);
    }
}

// A transparent mirror stays transparent however often its axis moves, from
// creation on. Its X, Y, Z fade in: the two turns' pairs of coefficients
// grow as g = 1 - 0.999^i, each turn scaling its plane by g, and the amount m
// (from 0 towards "mirror" 0's 1) does too, so at sample i the size of X Y Z
// is at least g^5 times the input's, whatever the axis, and after the fade
// it is the input's. A new axis glided as a chord across the unit circle
// would dip far below that: to half the size for a quarter turn, to nothing
// for a half turn.
TEST_F(Plane, TransparentWhileItsAxisMovesDuringAndAfterTheFadeIn)
{
    host::Object o("orbaplane~");
    o.send("mirror", 0);
    const Bformat in = {0.7f, 1, 0, 0};  // a plane wave from the front
    // A half turn early in the fade, then a new axis every 6400 samples.
    const struct {
        int at;
        const char* selector;
        float value;
    } moves[] = {{640, "azimuth", 0.5f},     {6400, "azimuth", 0.25f},  {12800, "azimuth", 0.625f},
                 {19200, "elevation", 0.8f}, {25600, "azimuth", 0.1f},  {32000, "azimuth", 0.6f},
                 {38400, "elevation", 0.3f}, {44800, "azimuth", 0.95f}, {51200, "azimuth", 0.45f}};
    std::vector<double> size;
    int done = 0;
    const auto play = [&](int until) {
        const auto out = runConstant(o, in, until - done);
        for (size_t i = 0; i < out[1].size(); i++)
            size.push_back(std::sqrt(double(out[1][i]) * out[1][i] + double(out[2][i]) * out[2][i] +
                                     double(out[3][i]) * out[3][i]));
        done = until;
    };
    for (const auto& m : moves) {
        play(m.at);
        o.send(m.selector, m.value);
    }
    play(51200 + 25600);
    for (size_t i = 64; i < size.size(); i++) {
        const double g = 1 - std::pow(0.999, double(i));
        ASSERT_GT(size[i], 0.99 * std::pow(g, 5)) << i;
        ASSERT_LT(size[i], 1.0001) << i;
        if (i >= 16000) {
            ASSERT_NEAR(size[i], 1, 1e-3) << i;  // the fade is over
        }
    }
}

TEST_F(Plane, AtRestGivesTheGlidingSamples)
{
    expectRestingMatchesGliding("orbaplane~", "mirror", &t_orbaplane_tilde::mirror_smooth,
                                &t_orbaplane_tilde::mirror_amt);
}

}  // namespace
