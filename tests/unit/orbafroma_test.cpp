// orbafroma~: the order and signs of every preset and mounting, the
// filters against the array model they are designed from (written out here
// again from its physics: capsule gains (1 - P) + P cos, arrival r cos / c
// ahead of the centre), calibration gains and delays, and bad input.
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "exchange/orbafroma/dsp.h"
#include "exchange/orbafroma/orbafroma.h"
#include "exchange/orbafroma/presets.h"
#include "support.h"

namespace {

namespace fa = orba::froma;
using Complex = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr double kRate = 44100;
const double kEl = std::atan(1 / std::sqrt(2.0)) * 180 / kPi;  // 35.26°

struct Vec {
    double x, y, z;
};

Vec fromDegrees(double az, double el)
{
    const double a = az * kPi / 180, e = el * kPi / 180;
    return {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
}

double angleDeg(Vec a, Vec b)
{
    const double d = (a.x * b.x + a.y * b.y + a.z * b.z) /
                     std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z));
    return std::acos(std::fmax(-1.0, std::fmin(1.0, d))) * 180 / kPi;
}

// A step on one inlet, the others silent, through the object; the settled
// B-format (the filters pass 0 Hz unchanged).
std::vector<double> settledFromInlet(host::Object& o, int inlet)
{
    std::vector<std::vector<float>> in(4, std::vector<float>(512, 0.0f));
    for (float& v : in[inlet]) v = 1;
    const auto out = host::run(o, in, 4);
    return {out[0].back(), out[1].back(), out[2].back(), out[3].back()};
}

// ---------------------------------------------------------------- order and signs

// The corners, by their names (azimuth anticlockwise from the front, elevation up).
Vec corner(const char* name)
{
    const double az = name[0] == 'F' ? (name[1] == 'L' ? 45 : -45) : (name[1] == 'L' ? 135 : -135);
    return fromDegrees(az, name[2] == 'U' ? kEl : -kEl);
}

struct PresetCase {
    const char* name;
    const char* order[4];  // docs/microphones.md's table
};

const PresetCase kPresetCases[] = {
    {"", {"FLU", "FRD", "BLD", "BRU"}},       {"ambeo", {"FLU", "FRD", "BLD", "BRU"}},
    {"tetramic", {"FLU", "FRD", "BLD", "BRU"}}, {"ntsf1", {"FLU", "FRD", "BLD", "BRU"}},
    {"sps200", {"FLU", "FRD", "BLD", "BRU"}},
};

class FromaPreset : public Loaded, public ::testing::WithParamInterface<PresetCase> {};

// A capsule's signal alone is what a source on that capsule's own axis
// gives most of: it decodes to W > 0 and X Y Z along that axis.
TEST_P(FromaPreset, EachInletDecodesToItsCapsulesDirection)
{
    const PresetCase c = GetParam();
    host::Object o("orbafroma~", c.name);
    ASSERT_TRUE(o.ok());
    for (int q = 0; q < 4; q++) {
        const auto b = settledFromInlet(o, q);
        EXPECT_GT(b[0], 0) << c.order[q];
        EXPECT_LT(angleDeg({b[1], b[2], b[3]}, corner(c.order[q])), 0.01) << "inlet " << q + 1 << " " << c.order[q];
    }
    EXPECT_TRUE(host::errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Presets, FromaPreset, ::testing::ValuesIn(kPresetCases),
                         [](const auto& info) { return *info.param.name ? std::string(info.param.name) : "none"; });

// A plane wave at 0 Hz (each capsule its pattern's gain, no delay that
// matters) comes out as every object's B-format: W at 0.707 of the source,
// X Y Z its direction.
TEST_F(Loaded, FromaPlaneWaveIsThisLibrarysBFormat)
{
    host::Object o("orbafroma~", "ambeo");
    const Vec corners[4] = {corner("FLU"), corner("FRD"), corner("BLD"), corner("BRU")};
    for (const Vec s : {fromDegrees(0, 0), fromDegrees(90, 0), fromDegrees(0, 90), fromDegrees(-120, -30)}) {
        std::vector<std::vector<float>> in(4, std::vector<float>(512));
        for (int q = 0; q < 4; q++) {
            const double c = corners[q].x * s.x + corners[q].y * s.y + corners[q].z * s.z;
            for (float& v : in[q]) v = static_cast<float>(0.5 + 0.5 * c);
        }
        const auto out = host::run(o, in, 4);
        EXPECT_NEAR(out[0].back(), 0.707, 1e-5);
        EXPECT_NEAR(out[1].back(), s.x, 1e-5);
        EXPECT_NEAR(out[2].back(), s.y, 1e-5);
        EXPECT_NEAR(out[3].back(), s.z, 1e-5);
    }
}

struct MountCase {
    const char* label;
    const char* selector;
    const char* words;
    Vec first;  // where inlet 1 (front-left-up on the microphone) now points
};

// Upside down: turned over about the front axis, left and up change sign.
// End-fire: lying with its top to the front and its front face up, the
// microphone's left is the room's right.
const MountCase kMounts[] = {
    {"upright", "mount", "upright", fromDegrees(45, kEl)},
    {"upsidedown", "mount", "upsidedown", fromDegrees(-45, -kEl)},
    {"endfire", "mount", "endfire", fromDegrees(-45, kEl)},
    {"invertx", "invert", "x 1", fromDegrees(135, kEl)},
    {"inverty", "invert", "y 1", fromDegrees(-45, kEl)},
    {"invertz", "invert", "z 1", fromDegrees(45, -kEl)},
};

class FromaMount : public Loaded, public ::testing::WithParamInterface<MountCase> {};

TEST_P(FromaMount, TurnsOrMirrorsTheField)
{
    const MountCase c = GetParam();
    host::Object o("orbafroma~", "ambeo");
    ASSERT_TRUE(o.ok());
    if (c.selector == std::string("mount")) o.sendSymbol(c.selector, c.words);
    else o.sendWords(c.selector, c.words);
    const auto b = settledFromInlet(o, 0);
    EXPECT_GT(b[0], 0);
    EXPECT_LT(angleDeg({b[1], b[2], b[3]}, c.first), 0.01);
    EXPECT_TRUE(host::errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Mounts, FromaMount, ::testing::ValuesIn(kMounts),
                         [](const auto& info) { return std::string(info.param.label); });

// ------------------------------------------------------------- filters and model

// The response of linear-phase taps at f, with their delay taken out (real).
Complex tapsAt(const double* h, int taps, double f, double rate)
{
    Complex sum = 0;
    const int half = (taps - 1) / 2;
    for (int k = 0; k < taps; k++) sum += h[k] * std::polar(1.0, -2 * kPi * f * (k - half) / rate);
    return sum;
}

// 500 directions of a spiral other than the design's.
std::vector<Vec> directions(int n)
{
    std::vector<Vec> d;
    for (int i = 0; i < n; i++) {
        const double z = 1 - 2 * (i + 0.5) / n, r = std::sqrt(1 - z * z), ph = 2.399963 * i + 0.7;
        d.push_back({r * std::cos(ph), r * std::sin(ph), z});
    }
    return d;
}

struct Levels {
    double loW, hiW, loXyz, hiXyz, diffuseW, diffuseXyz;  // dB against the ideal
};

// The model's plane waves through the designed matrix and filters.
Levels levels(const fa::Config& c, const fa::Setting& s, double f, double rate)
{
    const Complex hw = tapsAt(s.w, s.taps, f, rate), hx = tapsAt(s.xyz, s.taps, f, rate);
    Vec u[4];
    for (int q = 0; q < 4; q++) u[q] = fromDegrees(c.capsule[q].azimuth, c.capsule[q].elevation);
    Levels l{1e9, -1e9, 1e9, -1e9, 0, 0};
    const auto dirs = directions(500);
    for (const Vec& d : dirs) {
        Complex a[4];
        for (int q = 0; q < 4; q++) {
            const double cq = u[q].x * d.x + u[q].y * d.y + u[q].z * d.z;
            a[q] = ((1 - c.pattern) + c.pattern * cq) * std::polar(1.0, 2 * kPi * f * c.radiusMm * 1e-3 * cq / 343.0);
        }
        double p[4];
        for (int r = 0; r < 4; r++) {
            Complex b = 0;
            for (int q = 0; q < 4; q++) b += s.matrix[r][q] * a[q];
            p[r] = std::norm((r ? hx : hw) * b);
        }
        const double w = p[0] / (0.707 * 0.707), xyz = p[1] + p[2] + p[3];
        const double dw = 10 * std::log10(w), dx = 10 * std::log10(xyz);
        l.loW = std::fmin(l.loW, dw), l.hiW = std::fmax(l.hiW, dw);
        l.loXyz = std::fmin(l.loXyz, dx), l.hiXyz = std::fmax(l.hiXyz, dx);
        l.diffuseW += w / dirs.size(), l.diffuseXyz += xyz / dirs.size();
    }
    l.diffuseW = 10 * std::log10(l.diffuseW), l.diffuseXyz = 10 * std::log10(l.diffuseXyz);
    return l;
}

struct RateCase {
    double rate;
    double radiusMm;
};

class FromaFilters : public ::testing::TestWithParam<RateCase> {};

// Below the blend (half an octave under c / 2 pi r) the worst directions
// lie evenly about the ideal; from the limit to 16 kHz the diffuse field is
// at the ideal level. Within 0.3 dB: the design averages over other
// directions, and the taps fit the gains in the least-squares sense.
TEST_P(FromaFilters, MatchTheModelsOwnResponse)
{
    const RateCase rc = GetParam();
    fa::Config c = fa::tetrahedron(rc.radiusMm);
    const fa::Setting s = fa::design(c, rc.rate);
    const double limit = 343.0 / (2 * kPi * rc.radiusMm * 1e-3);
    for (double f = 100; f < limit / std::sqrt(2.0); f *= 1.25) {
        const Levels l = levels(c, s, f, rc.rate);
        EXPECT_NEAR(l.loW + l.hiW, 0, 0.3) << f << " Hz";
        EXPECT_NEAR(l.loXyz + l.hiXyz, 0, 0.3) << f << " Hz";
    }
    for (double f = limit; f <= 16000; f *= 1.25) {
        const Levels l = levels(c, s, f, rc.rate);
        EXPECT_NEAR(l.diffuseW, 0, 0.3) << f << " Hz";
        EXPECT_NEAR(l.diffuseXyz, 0, 0.3) << f << " Hz";
    }
}

// W and X Y Z leave the filters in phase at every frequency: the same
// length, both symmetric about the same middle tap.
TEST_P(FromaFilters, KeepWAndXyzInPhase)
{
    const fa::Setting s = fa::design(fa::tetrahedron(GetParam().radiusMm), GetParam().rate);
    ASSERT_EQ(s.taps % 2, 1);
    for (int k = 0; k < s.taps; k++) {
        EXPECT_EQ(s.w[k], s.w[s.taps - 1 - k]);
        EXPECT_EQ(s.xyz[k], s.xyz[s.taps - 1 - k]);
    }
    for (double f = 50; f < GetParam().rate / 2; f *= 1.5) {
        EXPECT_GT(tapsAt(s.w, s.taps, f, GetParam().rate).real(), 0) << f;
        EXPECT_GT(tapsAt(s.xyz, s.taps, f, GetParam().rate).real(), 0) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FromaFilters,
                         ::testing::Values(RateCase{44100, 14}, RateCase{48000, 20}, RateCase{96000, 12},
                                           RateCase{44100, 20}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.rate)) + "Hz_" +
                                    std::to_string(static_cast<int>(info.param.radiusMm)) + "mm";
                         });

double largestGainDb(const fa::Setting& s, double rate)
{
    double top = -1e9;
    for (double f = 0; f < rate / 2; f += 50)
        for (const double* h : {s.w, s.xyz}) top = std::fmax(top, 20 * std::log10(std::abs(tapsAt(h, s.taps, f, rate))));
    return top;
}

// Subcardioid capsules on a wide array need W boosted by some 9 dB (no
// regular tetrahedron of this model needs more than about 10.5 dB, under
// the default limit of 15 dB); a lower limit holds every filter under it.
TEST(FromaLimit, NoFilterGainsMoreThanTheLimit)
{
    fa::Config c = fa::tetrahedron(30);
    c.pattern = 0.1;
    c.limitDb = 40;
    const double free = largestGainDb(fa::design(c, kRate), kRate);
    EXPECT_GT(free, 8);
    for (double limit : {0.0, 3.0, 6.0}) {
        c.limitDb = limit;
        EXPECT_LT(largestGainDb(fa::design(c, kRate), kRate), limit + 0.02) << limit;
    }
}

// --------------------------------------------------------------- calibration

class FromaObject : public Loaded {
protected:
    fa::Processor& dsp(host::Object& o) { return orba::dspOf(o.as<t_orbafroma_tilde>()); }
};

// An impulse on an inlet comes out as that capsule's column of the matrix
// times each filter, the filters' delay later.
TEST_F(FromaObject, ImpulseIsMatrixTimesFilters)
{
    host::Object o("orbafroma~", "ambeo");
    std::vector<std::vector<float>> in(4, std::vector<float>(256, 0.0f));
    in[1][0] = 1;
    const auto out = host::run(o, in, 4);
    const fa::Setting& s = dsp(o).setting();
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < s.taps; k++)
            EXPECT_NEAR(out[r][k], s.matrix[r][1] * (r ? s.xyz : s.w)[k], 1e-6) << r << " " << k;
    EXPECT_EQ(out[0][s.taps], 0.0f);
}

// A block with an infinite input: the filters start again from silence at
// the next block.
TEST_F(FromaObject, AWildBlockIsForgotten)
{
    host::Object o("orbafroma~", "ambeo");
    std::vector<std::vector<float>> in(4, std::vector<float>(256, 0.0f));
    in[2][63] = INFINITY;
    const auto out = host::run(o, in, 4);
    for (int r = 0; r < 4; r++)
        for (int i = 64; i < 256; i++) EXPECT_EQ(out[r][i], 0.0f) << r << " " << i;
}

// The same impulse on all four capsules is a pressure wave: W alone, and
// W symmetric about its middle sample, the object's delay (0.2 ms in
// whole samples, docs/microphones.md's figures).
TEST_F(FromaObject, PressureWaveIsWAloneDelayedByTheStatedSamples)
{
    for (auto [rate, delay] : {std::pair{44100.0f, 9}, {48000.0f, 10}, {96000.0f, 19}}) {
        host::setSampleRate(rate);
        host::Object o("orbafroma~", "ambeo");
        std::vector<std::vector<float>> in(4, std::vector<float>(256, 0.0f));
        for (auto& c : in) c[0] = 1;
        const auto out = host::run(o, in, 4);
        EXPECT_GT(out[0][delay], 0.5f) << rate;
        for (int k = 1; k <= delay; k++) EXPECT_NEAR(out[0][delay - k], out[0][delay + k], 1e-7) << rate << " " << k;
        for (int k = 2 * delay + 1; k < 256; k++) EXPECT_EQ(out[0][k], 0.0f) << rate;
        for (int r = 1; r < 4; r++)
            for (float v : out[r]) EXPECT_LT(std::fabs(v), 1e-6f) << rate;
    }
    host::setSampleRate(44100);
}

// gain Q DB scales that capsule before the matrix: 6.0206 dB doubles it.
TEST_F(FromaObject, CapsuleGainScalesItsInlet)
{
    host::Object a("orbafroma~", "ambeo"), b("orbafroma~", "ambeo");
    b.sendWords("gain", "3 6.0206");
    const auto x = settledFromInlet(a, 2), y = settledFromInlet(b, 2);
    for (int r = 0; r < 4; r++) EXPECT_NEAR(y[r], 2 * x[r], 2e-5 * std::fabs(x[r]) + 1e-7);
    EXPECT_TRUE(host::errors().empty());
}

// The phase of a tone on one inlet, through W, over whole periods.
double phaseDeg(host::Object& o, int inlet, double hz)
{
    const int n = 4096 + 8800;
    std::vector<std::vector<float>> in(4, std::vector<float>(n, 0.0f));
    for (int i = 0; i < n; i++) in[inlet][i] = static_cast<float>(std::sin(2 * kPi * hz * i / kRate));
    const auto out = host::run(o, in, 4);
    Complex acc = 0;
    for (int i = n - 8800; i < n; i++) acc += static_cast<double>(out[0][i]) * std::polar(1.0, -2 * kPi * hz * i / kRate);
    return std::arg(acc) * 180 / kPi;
}

// delay Q US delays that capsule by US microseconds; once any is set every
// capsule is one sample later than its own delay (so that the fractional
// part is interpolated between samples on both sides).
TEST_F(FromaObject, CapsuleDelayDelaysItsInlet)
{
    for (double us : {100.0, 37.5, 900.0, 11.337868}) {
        host::Object a("orbafroma~", "ambeo"), b("orbafroma~", "ambeo");
        b.sendList("delay", {[] { t_atom t; SETFLOAT(&t, 1); return t; }(),
                             [us] { t_atom t; SETFLOAT(&t, static_cast<float>(us)); return t; }()});
        const double hz = kRate / 88;  // 100 periods in 8800 samples
        double lag = phaseDeg(a, 0, hz) - phaseDeg(b, 0, hz);
        const double expected = 360 * hz * (us * 1e-6 + 1 / kRate);
        lag += 360 * std::round((expected - lag) / 360);
        EXPECT_NEAR(lag, expected, 0.01) << us;
    }
    EXPECT_TRUE(host::errors().empty());
}

// ------------------------------------------------------------------ bad input

struct BadCreation {
    const char* label;
    const char* args;
};

const BadCreation kBadCreations[] = {
    {"unknown", "nosuch"},
    {"radius0", "0 45 35.26 -45 -35.26 135 -35.26 -135 35.26"},
    {"negative", "-14 45 35.26 -45 -35.26 135 -35.26 -135 35.26"},
    {"absurd", "1000 45 35.26 -45 -35.26 135 -35.26 -135 35.26"},
    {"horizontal", "14 0 0 90 0 180 0 270 0"},
    {"cone", "14 0 30 90 30 180 30 270 30"},
    {"twice", "14 45 35.26 45 35.26 135 -35.26 -135 35.26"},
    {"elevation", "14 45 95 -45 -35.26 135 -35.26 -135 35.26"},
    {"eight", "14 45 35.26"},
    {"nanDirection", "14 45 nan -45 -35.26 135 -35.26 -135 35.26"},
    {"tiny", "0.001 45 35.26 -45 -35.26 135 -35.26 -135 35.26"},
};

class FromaBadCreation : public Loaded, public ::testing::WithParamInterface<BadCreation> {};

TEST_P(FromaBadCreation, RefusedWithOneLine)
{
    host::Object o("orbafroma~", GetParam().args);
    EXPECT_FALSE(o.ok());
    EXPECT_EQ(host::errors().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FromaBadCreation, ::testing::ValuesIn(kBadCreations),
                         [](const auto& info) { return std::string(info.param.label); });

t_atom num(float v)
{
    t_atom a;
    SETFLOAT(&a, v);
    return a;
}

t_atom word(const char* s)
{
    t_atom a;
    SETSYMBOL(&a, gensym(s));
    return a;
}

struct BadMessage {
    const char* label;
    const char* selector;
    std::vector<t_atom> args;
    size_t lines;  // 1: refused with a line; 0: a NaN, ignored as every parameter ignores it
};

const std::vector<BadMessage>& badMessages()
{
    static const std::vector<BadMessage> cases = {
        {"radiusNan", "radius", {num(NAN)}, 1},
        {"radius0", "radius", {num(0)}, 1},
        {"radiusNegative", "radius", {num(-3)}, 1},
        {"radiusAbsurd", "radius", {num(5000)}, 1},
        {"radiusInfinite", "radius", {num(INFINITY)}, 1},
        {"mountSideways", "mount", {word("sideways")}, 1},
        {"invertW", "invert", {word("w"), num(1)}, 1},
        {"invertAxis4", "invert", {num(4), num(1)}, 1},
        {"invertNan", "invert", {word("x"), num(NAN)}, 1},
        {"gainCapsule5", "gain", {num(5), num(1)}, 1},
        {"gainCapsuleHalf", "gain", {num(1.5f), num(1)}, 1},
        {"gainWord", "gain", {word("one"), num(1)}, 1},
        {"delayOneNumber", "delay", {num(2)}, 1},
        {"patternNan", "pattern", {num(NAN)}, 0},
        {"limitNan", "limit", {num(NAN)}, 0},
        {"correctionNan", "correction", {num(NAN)}, 0},
        {"gainNan", "gain", {num(1), num(NAN)}, 0},
        {"delayNan", "delay", {num(1), num(NAN)}, 0},
    };
    return cases;
}

void deliver(host::Object& o, const char* selector, const std::vector<t_atom>& args)
{
    const std::string sel = selector;
    if (sel == "mount") o.sendSymbol(sel, args[0].a_w.w_symbol->s_name);
    else if (sel == "gain" || sel == "delay" || sel == "invert") o.sendList(sel, args);
    else o.send(sel, args[0].a_w.w_float);
}

class FromaBadMessage : public Loaded, public ::testing::WithParamInterface<size_t> {};

// The object goes on exactly as before.
TEST_P(FromaBadMessage, RefusedAndNothingChanged)
{
    const BadMessage& m = badMessages()[GetParam()];
    host::Object o("orbafroma~", "tetramic");
    ASSERT_TRUE(o.ok());
    std::vector<std::vector<float>> in(4, std::vector<float>(256, 0.0f));
    in[0][0] = 1;
    const auto before = host::run(o, in, 4);
    auto* x = o.as<t_orbafroma_tilde>();
    fa::Config config = orba::dspOf(x).config();
    host::clearLog();
    deliver(o, m.selector, m.args);
    EXPECT_EQ(host::errors().size(), m.lines);
    EXPECT_EQ(std::memcmp(&config, &orba::dspOf(x).config(), sizeof config), 0);
    orba::dspOf(x).reset();
    const auto after = host::run(o, in, 4);
    EXPECT_EQ(before, after);
}

INSTANTIATE_TEST_SUITE_P(Cases, FromaBadMessage, ::testing::Range<size_t>(0, badMessages().size()),
                         [](const auto& info) { return std::string(badMessages()[info.param].label); });

struct ClampCase {
    const char* label;
    const char* selector;
    std::vector<t_atom> args;
    double expected;
    double fa::Config::*field;  // or, for a capsule's, nullptr and the capsule below
    int capsule;
    bool delay;
};

// Beyond their ranges the settings are clamped, as this library clamps
// every parameter, silently.
TEST_F(FromaObject, SettingsAreClampedIntoTheirRanges)
{
    const ClampCase cases[] = {
        {"pattern 0", "pattern", {num(0)}, 0.05, &fa::Config::pattern, 0, false},
        {"pattern 1", "pattern", {num(1)}, 0.95, &fa::Config::pattern, 0, false},
        {"limit -1", "limit", {num(-1)}, 0, &fa::Config::limitDb, 0, false},
        {"limit 90", "limit", {num(90)}, 40, &fa::Config::limitDb, 0, false},
        {"gain 1 60", "gain", {num(1), num(60)}, 20, nullptr, 0, false},
        {"gain 4 -60", "gain", {num(4), num(-60)}, -20, nullptr, 3, false},
        {"delay 1 -10", "delay", {num(1), num(-10)}, 0, nullptr, 0, true},
        {"delay 2 5000", "delay", {num(2), num(5000)}, 1000, nullptr, 1, true},
    };
    for (const ClampCase& c : cases) {
        host::Object o("orbafroma~", "ambeo");
        host::clearLog();
        deliver(o, c.selector, c.args);
        const fa::Config& cfg = dsp(o).config();
        const double got = c.field ? cfg.*c.field : c.delay ? cfg.delayUs[c.capsule] : cfg.gainDb[c.capsule];
        EXPECT_NEAR(got, c.expected, 1e-6) << c.label;
        EXPECT_TRUE(host::errors().empty()) << c.label;
    }
}

}  // namespace
