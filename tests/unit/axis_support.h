// Pieces shared by the tests of the two axis transforms, orbazoom~ and
// orbaplane~: constant B-format in, the outputs out.
#pragma once

#include <array>
#include <vector>

#include "rest_support.h"
#include "support.h"

using Bformat = std::array<t_sample, 4>;  // W, X, Y, Z, as the host samples them

// Long enough for every glide to settle to far below float resolution
// (0.999^30000 is about 1e-13).
constexpr int kSettle = 30000;

// The four outputs of `samples` samples of constant input, in 64-sample blocks.
inline std::vector<std::vector<t_sample>> runConstant(host::Object& o, const Bformat& in, int samples)
{
    std::vector<std::vector<t_sample>> ins;
    for (float v : in) ins.push_back(constant(samples, v));
    return host::run(o, ins, 4);
}

// The last output sample after the coefficients have settled.
inline Bformat settle(host::Object& o, const Bformat& in, int samples = kSettle)
{
    const auto out = runConstant(o, in, samples);
    return {out[0].back(), out[1].back(), out[2].back(), out[3].back()};
}

// A unit direction from its azimuth phi (front towards the left) and
// elevation psi (up), as the B-format axes define them.
struct Dir {
    double x, y, z;
};
inline Dir direction(double phi, double psi)
{
    return {std::cos(psi) * std::cos(phi), std::cos(psi) * std::sin(phi), std::sin(psi)};
}

// Azimuth, elevation and the amount ("zoom" or "mirror"), as messages.
struct Setting {
    float azimuth, elevation, amount;
};
inline void aim(host::Object& o, const char* amountSelector, const Setting& s)
{
    o.send("azimuth", s.azimuth);
    o.send("elevation", s.elevation);
    o.send(amountSelector, s.amount);
}

// The start targets of both classes: the turns of the front onto itself.
inline void expectStartCoefficients(const double (&target)[8], const double (&smooth)[8],
                                    bool smoothFromTargets)
{
    const double start[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(target[k], start[k]) << k;
        EXPECT_EQ(smooth[k], smoothFromTargets ? start[k] : 1e-20) << k;
    }
}

// One parameter message to a fresh object with verbose on: the clamped value
// it stores, the internal value it converts to, the line it posts.
struct Message {
    const char* selector;
    float arg;
    bool hasArg;
    float stored;
    double internal;
    const char* posted;
};

// `read(record, selector)` gives the stored float and the internal value.
template <class Record, class Read>
void expectMessages(const char* cls, std::initializer_list<Message> messages, Read read)
{
    for (const Message& m : messages) {
        host::Object o(cls);
        o.send("verbose", 3);  // clamps to 1
        host::clearLog();
        if (m.hasArg) o.send(m.selector, m.arg);
        else o.send(m.selector);
        const auto [stored, internal] = read(o.as<Record>(), std::string(m.selector));
        EXPECT_EQ(stored, m.stored) << m.selector << " " << m.arg;
        EXPECT_DOUBLE_EQ(internal, m.internal) << m.selector << " " << m.arg;
        EXPECT_EQ(host::console(), std::vector<std::string>{m.posted}) << m.selector << " " << m.arg;
    }
}

// Aimed up and to one side, the amount half-way: all nine working values
// matter, and a block at rest must give, bit for bit, what the gliding loop
// gives with the same values. `working` and `goal` are the amount's fields.
template <class Record>
void expectRestingMatchesGliding(const char* cls, const char* amountSelector, double Record::*working,
                                 double Record::*goal)
{
    host::Object resting(cls), gliding(cls);
    for (host::Object* o : {&resting, &gliding}) aim(*o, amountSelector, {0.2f, 0.7f, 0.25f});
    expectRestingMatchesGliding<Record>(
        resting, gliding,
        [working](Record* x) {
            std::vector<double*> v{&(x->*working)};
            for (double& s : x->smooth) v.push_back(&s);
            return v;
        },
        [goal](Record* x) -> double& { return x->*goal; });
}
