// Turns that turn: while an angle glides, a rotation keeps the field's size
// and a transparent zoom or mirror stays transparent, whatever the angles;
// the angle takes the shorter way round and carries on from where it is
// when a new value arrives mid-glide.
#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include "support.h"
#include "transform/orbaproc/orbaproc.h"

namespace {

using Field = std::array<float, 4>;  // W, X, Y, Z

// A plane wave from the front as the measurements used it, and one
// from up and to the left, so that every turn has something to turn.
const Field kFront = {0.7f, 1, 0, 0};
const Field kAside = {0.5f, 0.3f, 0.5f, -0.6f};

std::vector<std::vector<t_sample>> play(host::Object& o, const Field& in, int samples, int block = 64)
{
    std::vector<std::vector<t_sample>> ins;
    for (float v : in) ins.push_back(constant(samples, v));
    return host::run(o, ins, 4, block);
}

double size(const std::vector<std::vector<t_sample>>& out, size_t i)
{
    return std::sqrt(double(out[1][i]) * out[1][i] + double(out[2][i]) * out[2][i] +
                     double(out[3][i]) * out[3][i]);
}

double size(const Field& f) { return std::sqrt(double(f[1]) * f[1] + double(f[2]) * f[2] + double(f[3]) * f[3]); }

double dB(double ratio) { return 20 * std::log10(ratio); }

using Arc = Loaded;

// Every order, from settled angles to others (half turns, the wrap across
// 0/1, all three at once): |X Y Z| within 0.1 dB of the input's at every
// sample, W its own bits.
TEST_F(Arc, EveryRotationKeepsTheFieldsSizeThroughoutItsGlide)
{
    const std::array<float, 3> sets[][2] = {
        {{0, 0, 0}, {0.5f, 0, 0}},         {{0, 0, 0}, {0.25f, 0, 0}},
        {{0, 0, 0}, {0.5f, 0.5f, 0.5f}},   {{0.95f, 0.1f, 0.3f}, {0.05f, 0.6f, 0.8f}},
        {{0.2f, 0.7f, 0.4f}, {0.7f, 0.2f, 0.9f}}, {{1, 0, 0.5f}, {0, 1, 0}}};
    double worstOfAll = 0;
    for (int order = 0; order < 6; order++)
        for (const auto& s : sets)
            for (const Field& in : {kFront, kAside}) {
                host::Object o("orbaproc~", float(order));
                o.send("rotate", s[0][0]);
                o.send("tilt", s[0][1]);
                o.send("tumble", s[0][2]);
                play(o, in, 30000);
                o.send("rotate", s[1][0]);
                o.send("tilt", s[1][1]);
                o.send("tumble", s[1][2]);
                const auto out = play(o, in, 12000);
                double worst = 0;
                for (size_t i = 0; i < out[0].size(); i++) {
                    worst = std::max(worst, std::fabs(dB(size(out, i) / size(in))));
                    ASSERT_EQ(bits(out[0][i]), bits(in[0])) << order << " " << i;
                }
                worstOfAll = std::max(worstOfAll, worst);
                EXPECT_LT(worst, 0.1) << "order " << order << " from " << s[0][0] << " " << s[0][1] << " "
                                      << s[0][2] << " to " << s[1][0] << " " << s[1][1] << " " << s[1][2];
            }
    std::printf("    largest change of |X Y Z| during the glides: %.2g dB\n", worstOfAll);
}

// A fresh object's quarter turns glide back along the arc too.
TEST_F(Arc, AFreshRotationGlidesFromItsQuarterTurnsKeepingTheSize)
{
    for (int order = 0; order < 6; order++) {
        host::Object o("orbaproc~", float(order));
        const auto out = play(o, kAside, 12000);
        for (size_t i = 0; i < out[0].size(); i++)
            ASSERT_LT(std::fabs(dB(size(out, i) / size(kAside))), 0.1) << order << " " << i;
        EXPECT_NEAR(out[1].back(), kAside[1], 1e-3);
    }
}

// rotate 0.95 -> 0.05 goes through 0 (a front source swings through the
// front, never behind), not the long way through 0.5; 0.6 -> 0.4 goes
// through 0.5 (the source passes straight behind).
TEST_F(Arc, TheShorterWayRound)
{
    struct Way {
        float from, to, through;
    };
    for (const Way w : {Way{0.95f, 0.05f, 0}, Way{0.05f, 0.95f, 0}, Way{0.6f, 0.4f, 0.5f}, Way{0.4f, 0.6f, 0.5f}}) {
        host::Object o("orbaproc~");
        o.send("rotate", w.from);
        play(o, kFront, 30000);
        o.send("rotate", w.to);
        const auto out = play(o, kFront, 20000);
        // X of the front source is cos of the angle: it passes through the
        // `through` angle's cosine (1 or -1) and never beyond the ends' on the other side.
        const double ends = std::cos(2 * M_PI * w.from);
        double nearest = 2;
        for (size_t i = 0; i < out[0].size(); i++) {
            const double x = out[1][i];
            nearest = std::min(nearest, std::fabs(x - std::cos(2 * M_PI * w.through)));
            if (w.through == 0) ASSERT_GT(x, ends - 1e-3) << w.from << " -> " << w.to << " at " << i;
            else ASSERT_LT(x, ends + 1e-3) << w.from << " -> " << w.to << " at " << i;
        }
        EXPECT_LT(nearest, 1e-3) << w.from << " -> " << w.to;
        EXPECT_NEAR(out[2].back(), -std::sin(2 * M_PI * w.to), 1e-3);
    }
}

// A new value in the middle of a glide: no step, the turn goes on from where
// it is; and 63 % of the angle after about 1000 samples, as before.
TEST_F(Arc, ANewValueMidGlideContinuesFromWhereTheAngleIs)
{
    host::Object o("orbaproc~");
    play(o, kFront, 30000);
    o.send("rotate", 0.25f);
    const auto a = play(o, kFront, 1024);  // whole blocks: the host runs no part of one
    // 63 % of a quarter turn: the front source at 0.63 x 90 degrees to the right.
    EXPECT_NEAR(std::atan2(-a[2][999], a[1][999]), (1 - std::exp(-1.0)) * M_PI / 2, 0.01);
    o.send("rotate", 0.75f);  // now a quarter turn the other way: back through the front
    const auto b = play(o, kFront, 20000);
    double prev = std::atan2(-a[2].back(), a[1].back());
    for (size_t i = 0; i < b[0].size(); i++) {
        const double now = std::atan2(-b[2][i], b[1][i]);
        ASSERT_LT(std::fabs(now - prev), 0.003) << i;  // at most the per-sample step of the glide
        prev = now;
    }
    EXPECT_NEAR(std::atan2(-b[2].back(), b[1].back()), -M_PI / 2, 1e-3);
}

// Blocks of any size give the same samples during a glide along the arc.
TEST_F(Arc, TheGlideDoesNotDependOnTheBlockSize)
{
    std::vector<std::vector<t_sample>> reference;
    for (int block : {64, 1, 7, 100, 8191}) {
        host::Object o("orbaproc~", 3);
        o.send("rotate", 0.4f);
        o.send("tumble", 0.7f);
        const auto out = play(o, kAside, 16384, block);
        if (reference.empty()) reference = out;
        for (int c = 0; c < 4; c++)
            for (size_t i = 0; i < out[c].size(); i++)
                ASSERT_EQ(bits(out[c][i]), bits(reference[c][i])) << block << " " << c << " " << i;
    }
}

// orbazoom~ at zoom 0.5 and orbaplane~ at mirror 0 are transparent whatever
// their direction: within 1e-4 of the peak at every sample while azimuth and
// elevation glide anywhere.
struct Transparent {
    const char* cls;
    const char* amount;
    float value;
};

void PrintTo(const Transparent& t, std::ostream* os) { *os << t.cls; }

class ArcTransparent : public Loaded, public ::testing::WithParamInterface<Transparent> {};

TEST_P(ArcTransparent, StaysTransparentWhileItsDirectionGlides)
{
    const Transparent& t = GetParam();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 1);
    for (int round = 0; round < 12; round++) {
        host::Object o(t.cls);
        o.send(t.amount, t.value);
        const Field in = round % 2 ? kFront : kAside;
        o.send("azimuth", round == 0 ? 0 : u(rng));
        o.send("elevation", round == 0 ? 0.5f : u(rng));
        play(o, in, 40000);
        o.send("azimuth", round == 0 ? 0.5f : u(rng));
        o.send("elevation", round == 0 ? 0.5f : u(rng));
        const auto out = play(o, in, 12000);
        const double peak = std::max({std::fabs(in[0]), std::fabs(in[1]), std::fabs(in[2]), std::fabs(in[3])});
        for (int c = 0; c < 4; c++)
            for (size_t i = 0; i < out[c].size(); i++)
                ASSERT_NEAR(out[c][i], in[c], 1e-4 * peak) << t.cls << " round " << round << " outlet " << c << " at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Axis, ArcTransparent,
                         ::testing::Values(Transparent{"orbazoom~", "zoom", 0.5f},
                                           Transparent{"orbaplane~", "mirror", 0}),
                         [](const auto& info) { return std::string(info.param.amount); });

}  // namespace
