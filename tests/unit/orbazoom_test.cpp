// orbazoom~: dominance towards a look direction, its start values, messages
// and glides.
#include <cstddef>
#include <limits>

#include "axis_support.h"
#include "transform/orbazoom/orbazoom.h"

namespace {

using Z = t_orbazoom_tilde;

static_assert(offsetof(Z, x_f) < offsetof(Z, azimuth_rad) &&
                  offsetof(Z, azimuth_rad) < offsetof(Z, elevation_rad) &&
                  offsetof(Z, elevation_rad) < offsetof(Z, zoom_amt) &&
                  offsetof(Z, zoom_amt) < offsetof(Z, target) &&
                  offsetof(Z, target) < offsetof(Z, smooth) &&
                  offsetof(Z, smooth) < offsetof(Z, zoom_smooth) &&
                  offsetof(Z, zoom_smooth) < offsetof(Z, out) && offsetof(Z, out) < offsetof(Z, cur) &&
                  offsetof(Z, cur) < offsetof(Z, azimuth) &&
                  offsetof(Z, azimuth) < offsetof(Z, elevation) &&
                  offsetof(Z, elevation) < offsetof(Z, zoom) && offsetof(Z, zoom) < offsetof(Z, work) &&
                  offsetof(Z, work) < offsetof(Z, verbose) &&
                  offsetof(Z, verbose) + sizeof(t_float) + sizeof(double) > sizeof(Z),
              "the record's fields in their published order, verbose last");

using Zoom = Loaded;

TEST_F(Zoom, StartsTransparentLookingAQuarterRadianBelowTheFront)
{
    host::Object o("orbazoom~");
    const Z* x = o.as<Z>();
    EXPECT_EQ(x->azimuth_rad, 0);
    EXPECT_EQ(x->elevation_rad, 0.25);  // not what "elevation" 0.5 would give
    EXPECT_EQ(x->zoom_amt, 0);
    expectStartCoefficients(x->target, x->smooth, true);
    EXPECT_EQ(x->zoom_smooth, 0);
    EXPECT_EQ(x->azimuth, 0);
    EXPECT_EQ(x->elevation, 0);
    EXPECT_EQ(x->zoom, 0);
    EXPECT_EQ(x->verbose, 0);
}

TEST_F(Zoom, MessagesClampConvertAndPostWhileVerbose)
{
    const double pi = 3.141592653589793;
    expectMessages<Z>(
        "orbazoom~",
        {
            {"azimuth", 0.25f, true, 0.25f, -pi / 2, "Changed azimuth to 0.250000\n"},
            {"azimuth", 1.5f, true, 1, -2 * pi, "Changed azimuth to 1.000000\n"},
            {"azimuth", 0, false, 0, 0, "Changed azimuth to 0.000000\n"},
            {"elevation", 0, true, 0, -pi / 2, "Changed elevation to 0.000000\n"},
            {"elevation", 0.5f, true, 0.5f, 0, "Changed elevation to 0.500000\n"},
            {"elevation", -7, true, 0, -pi / 2, "Changed elevation to 0.000000\n"},
            {"zoom", -2, true, 0, 1, "Changed Zoom to 0.000000\n"},
            {"zoom", 0.75f, true, 0.75f, -0.5, "Changed Zoom to 0.750000\n"},
            {"zoom", 3, true, 1, -1, "Changed Zoom to 1.000000\n"},
            {"zoom", 0, false, 0, 1, "Changed Zoom to 0.000000\n"},
        },
        [](const Z* x, const std::string& sel) {
            return sel == "azimuth"     ? std::pair(x->azimuth, x->azimuth_rad)
                   : sel == "elevation" ? std::pair(x->elevation, x->elevation_rad)
                                        : std::pair(x->zoom, x->zoom_amt);
        });
}

TEST_F(Zoom, PostsOnlyWhileVerboseIsOneAndIgnoresNan)
{
    host::clearLog();
    host::Object o("orbazoom~");
    o.send("zoom", 0.2f);  // a fresh object is silent
    o.send("verbose", 0.5f);
    o.send("zoom", 0.3f);
    EXPECT_TRUE(host::console().empty());
    o.send("verbose", 2);  // clamps to 1
    EXPECT_EQ(o.as<Z>()->verbose, 1);
    EXPECT_TRUE(host::console().empty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const char* sel : {"azimuth", "elevation", "zoom", "verbose"}) o.send(sel, nan);
    const Z* x = o.as<Z>();
    EXPECT_EQ(x->zoom, 0.3f);
    EXPECT_DOUBLE_EQ(x->zoom_amt, (0.5 - double(0.3f)) * 2);
    EXPECT_EQ(x->elevation_rad, 0.25);
    EXPECT_EQ(x->verbose, 1);
    EXPECT_TRUE(host::console().empty());
    o.send("verbose", 0);
    o.send("zoom", 0.4f);
    EXPECT_TRUE(host::console().empty());
}

// The settled result, stated without turns: with the look direction d and
// s the input's component along it,
//   W' = (1 + 0.414 |u|) W + 0.5 u s,
//   (X', Y', Z') = (u W + s) d + sqrt(1 - u^2) ((X, Y, Z) - s d).
using Look = Setting;  // azimuth, elevation, zoom

Bformat dominance(const Look& l, const Bformat& in)
{
    const double pi = 3.141592653589793;
    const Dir d = direction(2 * pi * l.azimuth, (0.5 - l.elevation) * pi);
    const double u = (0.5 - l.amount) * 2;
    const double s = in[1] * d.x + in[2] * d.y + in[3] * d.z;
    const double g = std::sqrt(1 - u * u);
    const double along = u * in[0] + s;
    return {static_cast<float>((1 + 0.414 * std::fabs(u)) * in[0] + 0.5 * u * s),
            static_cast<float>(along * d.x + g * (in[1] - s * d.x)),
            static_cast<float>(along * d.y + g * (in[2] - s * d.y)),
            static_cast<float>(along * d.z + g * (in[3] - s * d.z))};
}

Bformat settleLooking(const Look& l, const Bformat& in)
{
    host::Object o("orbazoom~");
    aim(o, "zoom", l);
    return settle(o, in);
}

TEST_F(Zoom, SettlesToDominanceTowardsTheLookDirection)
{
    const Look looks[] = {
        {0, 0.5f, 0.5f},     {0.3f, 0.2f, 0.5f},  // transparent, whatever the direction
        {0, 0.5f, 0},        {0.25f, 0.5f, 0},    {0.6f, 0.35f, 0},  // u = 1: only d remains
        {0, 0.5f, 1},        {0.8f, 0.9f, 1},                        // u = -1
        {0.1f, 0.4f, 0.3f},  {0.55f, 0.05f, 0.8f}, {0.0f, 0.0f, 0.2f}, {0.4f, 1.0f, 0.65f},
    };
    const Bformat inputs[] = {{1, 0, 0, 0}, {0.5f, 1, 0, 0}, {0.3f, -0.2f, 0.7f, 0.4f},
                              {0.707f, 0, -1, 0}, {-0.4f, 0.1f, 0.2f, -0.9f}};
    for (const Look& l : looks)
        for (const Bformat& in : inputs) {
            const Bformat got = settleLooking(l, in), want = dominance(l, in);
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(got[c], want[c], 2e-6) << "WXYZ"[c] << " azimuth " << l.azimuth
                                                   << " elevation " << l.elevation << " zoom " << l.amount;
        }
}

// Looking left with full zoom: a source on the left is emphasised, one on
// the right is nearly cancelled.
TEST_F(Zoom, LookingLeftKeepsOnlyTheLeftRightComponent)
{
    const Look left = {0.25f, 0.5f, 0};
    const Bformat fromLeft = settleLooking(left, {0.5f, 0, 1, 0});
    EXPECT_NEAR(fromLeft[0], 1.414 * 0.5 + 0.5, 1e-6);
    EXPECT_NEAR(fromLeft[1], 0, 1e-6);
    EXPECT_NEAR(fromLeft[2], 0.5 + 1, 1e-6);
    EXPECT_NEAR(fromLeft[3], 0, 1e-6);
    const Bformat fromRight = settleLooking(left, {0.5f, 0, -1, 0});
    EXPECT_NEAR(fromRight[0], 1.414 * 0.5 - 0.5, 1e-6);
    EXPECT_NEAR(fromRight[1], 0, 1e-6);
    EXPECT_NEAR(fromRight[2], 0.5 - 1, 1e-6);
    EXPECT_NEAR(fromRight[3], 0, 1e-6);
}

// "zoom" 0 alone zooms towards the start direction, a quarter radian below
// the front: a source there stays, one at right angles to it goes.
TEST_F(Zoom, WithoutAnElevationMessageItZoomsAQuarterRadianDown)
{
    host::Object o("orbazoom~");
    o.send("zoom", 0);
    const Dir d = direction(0, -0.25);
    const float w = 0.5f;
    const Bformat there = settle(o, {w, float(d.x), float(d.y), float(d.z)});
    EXPECT_NEAR(there[0], 1.414 * w + 0.5, 1e-6);
    EXPECT_NEAR(there[1], (w + 1) * d.x, 1e-6);
    EXPECT_NEAR(there[3], (w + 1) * d.z, 1e-6);
    host::Object p("orbazoom~");
    p.send("zoom", 0);
    const Bformat across = settle(p, {0, 0, 1, 0});
    for (int c = 0; c < 4; c++) EXPECT_NEAR(across[c], 0, 1e-6) << c;
}

// While the look elevation glides from 0 to its start value the turn's
// (cos E, sin E) runs along the chord of the circle: X and Z shrink by at
// most 1 - cos^2(0.125), about 1.55 %, half-way; W and Y are untouched.
// The look direction of a fresh object glides from straight ahead to 0.25
// rad below the horizon along its arc: at zoom 0.5 the field passes
// unchanged throughout (a straight glide of the working cosine and sine
// made X and Z dip by up to cos^2(0.125), 1.55 %).
TEST_F(Zoom, FreshObjectPassesTheFieldWhileItsLookGlidesToItsStart)
{
    host::Object o("orbazoom~");
    const Bformat in = {0.5f, 0.8f, -0.6f, 0.4f};
    const auto out = runConstant(o, in, 20000);
    for (size_t i = 0; i < out[0].size(); i++) {
        ASSERT_EQ(bits(out[0][i]), bits(in[0])) << i;
        ASSERT_NEAR(out[2][i], in[2], 1e-7) << i;
        ASSERT_NEAR(out[1][i], in[1], 1e-4 * in[1]) << i;
        ASSERT_NEAR(out[3][i], in[3], 1e-4 * in[3]) << i;
    }
    // And the look did move: zoom 0 now zooms towards 0.25 rad below the front.
    EXPECT_NEAR(o.as<t_orbazoom_tilde>()->smooth[3], std::sin(0.25) + 1e-20, 1e-6);
}

// u glides: a thousand samples after "zoom" 0 about 63 % of the way is done,
// and no sample jumps.
TEST_F(Zoom, ZoomGlidesInWithoutAStep)
{
    host::Object o("orbazoom~");
    o.send("elevation", 0.5f);
    runConstant(o, {1, 0, 0, 0}, kSettle);
    o.send("zoom", 0);
    const auto out = runConstant(o, {1, 0, 0, 0}, 1000);
    // Straight ahead and level, W alone: X' = u.
    EXPECT_NEAR(out[1][0], 0, 1e-6);
    EXPECT_NEAR(out[1][999], 1 - std::exp(-1.0), 1e-3);
    for (size_t i = 1; i < out[1].size(); i++) ASSERT_LT(std::fabs(out[1][i] - out[1][i - 1]), 0.0011);
}

// The offsets on the inputs keep silence from ever giving 0 or a denormal,
// whichever way the object looks.
TEST_F(Zoom, SilenceGivesTinyOutputsNeitherZeroNorDenormal)
{
    const Look looks[] = {{0, 0, 0.5f}, {0, 0.5f, 0}, {0.25f, 0.5f, 1}, {0.5f, 1, 0.3f}, {0.75f, 0.3f, 0}};
    for (const Look& l : looks) {
        host::Object o("orbazoom~");
        aim(o, "zoom", l);
        const auto out = runConstant(o, {0, 0, 0, 0}, kSettle);
        for (int c = 0; c < 4; c++)
            for (size_t i = 0; i < out[c].size(); i++) {
                ASSERT_NE(out[c][i], 0.0f) << "WXYZ"[c] << " " << i << " azimuth " << l.azimuth;
                ASSERT_FALSE(isDenormal(out[c][i])) << "WXYZ"[c] << " " << i;
                ASSERT_LT(std::fabs(out[c][i]), 1e-19f);
            }
    }
}

TEST_F(Zoom, AtRestGivesTheGlidingSamples)
{
    expectRestingMatchesGliding("orbazoom~", "zoom", &t_orbazoom_tilde::zoom_smooth, &t_orbazoom_tilde::zoom_amt);
}

}  // namespace

namespace {

// Where W and the component along the look cancel to the last bit (zoom 1,
// looking straight ahead with working values exactly 1 and 0): on silence
// X' = u (W + e) + (X + e) and the components across, scaled by
// sqrt(1 - u^2) = 0, are exactly 0. They come out as the offset instead:
// tiny, never 0 nor denormal.
TEST_F(Zoom, OnSilenceNoOutputIsZeroWhereWAndTheLookCancel)
{
    host::Object o("orbazoom~");
    o.send("elevation", 0.5f);
    o.send("zoom", 1);
    settle(o, {0, 0, 0, 0});
    auto* x = o.as<t_orbazoom_tilde>();
    const double exact[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    for (int k = 0; k < 8; k++) x->smooth[k] = x->target[k] = exact[k];
    x->zoom_smooth = x->zoom_amt = -1;
    const auto out = runConstant(o, {0, 0, 0, 0}, 640);
    EXPECT_EQ(x->work[1], 0);  // the front after the turns: the cancellation did happen
    for (int c = 0; c < 4; c++)
        for (float v : out[c]) {
            ASSERT_NE(v, 0) << "outlet " << c;
            ASSERT_FALSE(isDenormal(v)) << "outlet " << c;
            ASSERT_LT(std::fabs(v), 1e-19) << "outlet " << c;
        }
}

}  // namespace
