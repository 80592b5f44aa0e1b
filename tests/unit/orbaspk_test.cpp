// orbaspk~: layouts from directions and from AmbDec presets (read from
// Debian's ambdec package, never copied here), the two bands and their
// crossover, delays and levels from distances, the subwoofer feed, and the
// refusals. Expected numbers come from the preset files themselves (read
// here by a reader of the test's own), from orbadec~'s fixed matrices, and
// from what a decoder must do physically (the energy vector of a source
// points at it).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "speakers/orbaspk/orbaspk.h"
#include "support.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kRate = 48000;
const std::string kPresets = "/usr/share/ambdec/presets/";

struct Speaker {
    double az, el;  // degrees
};

// A plane wave of amplitude 1, this library's B-format: W 0.707, X Y Z the
// direction cosines.
std::array<double, 4> wave(double az, double el)
{
    const double a = az * kPi / 180, e = el * kPi / 180;
    return {std::sqrt(0.5), std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
}

// Four input signals: `b` times a sine of `hz`.
std::vector<std::vector<t_sample>> sine(const std::array<double, 4>& b, double hz, int n)
{
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(n));
    for (int i = 0; i < n; i++) {
        const double s = std::sin(2 * kPi * hz * i / kRate);
        for (int c = 0; c < 4; c++) in[c][i] = static_cast<float>(b[c] * s);
    }
    return in;
}

// The complex amplitude of `hz` in the last `span` samples of `x` (a whole
// number of periods), relative to the input sine's phase.
std::complex<double> phasor(const std::vector<t_sample>& x, double hz, int span)
{
    std::complex<double> sum = 0;
    const int from = static_cast<int>(x.size()) - span;
    for (int i = from; i < static_cast<int>(x.size()); i++)
        sum += static_cast<double>(x[i]) * std::polar(1.0, -2 * kPi * hz * i / kRate);
    // sin = (e^{j} - e^{-j}) / 2j: the sine's own phasor is 1.
    return sum * 2.0 / static_cast<double>(span) * std::complex<double>(0, 1);
}

std::vector<std::vector<t_sample>> impulses(host::Object& o, int channel, int n)
{
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(n, 0));
    in[channel][0] = 1;
    return host::run(o, in, o.outlets());
}

// The object's one-band matrix, read off its response to an impulse on each
// input: rows per outlet, W X Y Z.
std::vector<std::array<double, 4>> matrixOf(host::Object& o)
{
    std::vector<std::array<double, 4>> m(o.outlets());
    for (int c = 0; c < 4; c++) {
        const auto out = impulses(o, c, 64);
        for (int k = 0; k < o.outlets(); k++) m[k][c] = out[k][0];
    }
    return m;
}

// ------------------------------------------------- the test's preset reader

struct PresetFile {
    std::vector<Speaker> speakers;
    std::vector<double> distances;
    unsigned mask = 0;  // version 3
    int verOrder = -1;  // version 2: columns W X Y, and Z with ver_order 1
    std::string scale;
    double xover = 0;
    bool delays = false, levels = false;
    std::string nearField;  // /opt/nfeff_comp
    // Per band: order gains and rows as written (lf first; one band: lf only).
    std::vector<std::vector<double>> gains;
    std::vector<std::vector<std::vector<double>>> rows;
};

PresetFile readFile(const std::string& path)
{
    PresetFile p;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "/dec/chan_mask") s >> std::hex >> p.mask;
        if (key == "/dec/ver_order") s >> p.verOrder;
        std::string word;
        if (key == "/opt/delay_comp") s >> word, p.delays = word == "on";
        if (key == "/opt/level_comp") s >> word, p.levels = word == "on";
        if (key == "/dec/coeff_scale") s >> p.scale;
        if (key == "/opt/xover_freq") s >> p.xover;
        if (key == "/opt/nfeff_comp") s >> p.nearField;
        if (key == "add_spkr") {
            std::string name;
            double d, az, el;
            s >> name >> d >> az >> el;
            p.speakers.push_back({az, el});
            p.distances.push_back(d);
        }
        if (key == "/matrix/{" || key == "/lfmatrix/{" || key == "/hfmatrix/{") {
            p.gains.emplace_back();
            p.rows.emplace_back();
        }
        double v;
        if (key == "order_gain")
            while (s >> v) p.gains.back().push_back(v);
        if (key == "add_row") {
            p.rows.back().emplace_back();
            while (s >> v) p.rows.back().back().push_back(v);
        }
    }
    return p;
}

// The preset's band applied to a plane wave: the wave in the preset's own
// normalisation (FuMa: W at 0.707; SN3D: W at 1; N3D: first order times
// sqrt 3), columns in ACN order W Y Z X (version 3's mask) or W X Y Z
// (version 2), the row times the order gains, times d / d_max with level
// compensation; the first-order columns times `filter`.
std::complex<double> presetGain(const PresetFile& p, int band, int k, double az, double el,
                                std::complex<double> filter = 1)
{
    const auto b = wave(az, el);
    const double w = p.scale == "fuma" ? std::sqrt(0.5) : 1;
    const double first = p.scale == "n3d" ? std::sqrt(3.0) : 1;
    std::vector<double> columns;  // the wave's value for each column
    if (p.mask) {
        const double acn[4] = {w, b[2] * first, b[3] * first, b[1] * first};
        for (int c = 0; c < 4; c++)
            if (p.mask & (1u << c)) columns.push_back(acn[c]);
    } else {
        columns = {w, b[1] * first, b[2] * first};
        if (p.verOrder == 1) columns.push_back(b[3] * first);
    }
    std::complex<double> g = 0;
    for (size_t j = 0; j < columns.size(); j++)
        g += p.rows[band][k][j] * p.gains[band][j == 0 ? 0 : 1] * columns[j] * (j == 0 ? 1.0 : filter);
    const double dmax = *std::max_element(p.distances.begin(), p.distances.end());
    return p.levels ? g * p.distances[k] / dmax : g;
}

// With delay compensation a feed comes (d_max - d) / 340 s late (AmbDec's
// speed of sound), in whole samples.
double delaySamples(const PresetFile& p, int k)
{
    const double dmax = *std::max_element(p.distances.begin(), p.distances.end());
    return p.delays ? std::round((dmax - p.distances[k]) / 340 * kRate) : 0;
}

// AmbDec's filters as its documentation gives them, in the analogue, taken
// to the sampled domain by the bilinear transform with its corner kept
// exact: a response at `hz` is the analogue one at s = j tan(pi hz / rate) /
// tan(pi corner / rate), s normalised to the corner.
std::complex<double> warped(double hz, double corner)
{
    return {0, std::tan(kPi * hz / kRate) / std::tan(kPi * corner / kRate)};
}
// The crossover: second-order Linkwitz-Riley, the high band inverted.
std::complex<double> lowBand(double hz, double xover)
{
    const auto s = warped(hz, xover);
    return 1.0 / ((1.0 + s) * (1.0 + s));
}
std::complex<double> highBand(double hz, double xover)
{
    const auto s = warped(hz, xover);
    return -s * s / ((1.0 + s) * (1.0 + s));
}
// Near-field compensation of a loudspeaker at r metres: s / (s + c / r).
std::complex<double> nearField(double hz, double r)
{
    const auto s = warped(hz, 340 / r / (2 * kPi));
    return s / (s + 1.0);
}
// What the preset's first-order columns go through for feed k: none, the
// farthest loudspeaker's compensation (input) or feed k's own (output).
std::complex<double> firstOrderFilter(const PresetFile& p, int k, double hz)
{
    const double dmax = *std::max_element(p.distances.begin(), p.distances.end());
    if (p.nearField == "input") return nearField(hz, dmax);
    if (p.nearField == "output") return nearField(hz, p.distances[k]);
    return 1;
}

class Spk : public Loaded {
protected:
    void SetUp() override
    {
        Loaded::SetUp();
        host::setSampleRate(kRate);
    }
    // A preset file of the test's own in a temporary folder.
    std::string writePreset(const std::string& name, const std::string& text)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    void TearDown() override
    {
        // Not through a shell: under qemu-user the board's programs have none.
        std::filesystem::remove_all(dir_);
        Loaded::TearDown();
    }
    std::string dir_ = [] {
        char t[] = "/tmp/orbaspkXXXXXX";
        return std::string(mkdtemp(t));
    }();
};

// ------------------------------------------------------------ presets

class PresetResponse : public Spk, public ::testing::WithParamInterface<const char*> {};

// Each loudspeaker's direction in turn, a sine a decade inside each band
// (one band: 1 kHz): every feed's settled complex amplitude is the preset's
// bands applied to that wave through AmbDec's crossover, its near-field
// compensation on the first-order columns, and its delay.
TEST_P(PresetResponse, EveryFeedIsThePresetsMatrixAppliedToAPlaneWave)
{
    const std::string file = std::string(GetParam()) + ".ambdec";
    const PresetFile p = readFile(kPresets + file);
    ASSERT_FALSE(p.speakers.empty()) << "is Debian's ambdec package installed?";
    host::Object o("orbaspk~", file);
    ASSERT_TRUE(o.ok()) << (host::errors().empty() ? "" : host::errors().back());
    ASSERT_EQ(o.outlets(), static_cast<int>(p.speakers.size()));
    const int bands = static_cast<int>(p.rows.size());
    for (int band = 0; band < bands; band++) {
        const double hz = bands == 1 ? 1000 : (band == 0 ? p.xover / 10 : p.xover * 10);
        for (const Speaker& s : p.speakers) {
            const auto out = host::run(o, sine(wave(s.az, s.el), hz, 60000), o.outlets());
            std::vector<std::complex<double>> g, a;
            double largest = 0;
            for (size_t k = 0; k < p.speakers.size(); k++) {
                const int K = static_cast<int>(k);
                const auto first = firstOrderFilter(p, K, hz);
                g.push_back(bands == 1 ? presetGain(p, 0, K, s.az, s.el, first)
                                       : lowBand(hz, p.xover) * presetGain(p, 0, K, s.az, s.el, first) +
                                             highBand(hz, p.xover) * presetGain(p, 1, K, s.az, s.el, first));
                // the feed's own delay taken out of its phase
                a.push_back(phasor(out[k], hz, 48000) *
                            std::polar(1.0, 2 * kPi * hz * delaySamples(p, K) / kRate));
                largest = std::max(largest, std::abs(g.back()));
            }
            for (size_t k = 0; k < g.size(); k++)
                EXPECT_LT(std::abs(a[k] - g[k]), 2e-3 * largest)
                    << file << " band " << band << ", wave from " << s.az << " " << s.el << ", feed " << k
                    << ": " << a[k] << " for " << g[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, PresetResponse,
                         ::testing::Values("square", "rectangle", "hexagon-1h0v", "octagon-1h0v", "ring10-1h0v",
                                           "cube", "birectangleA-1h1v", "dodecahedron-1h1v",
                                           "itu5.1-ord1-optim",
                                           // and the rest of the package's first order: version 2's
                                           // in-phase ones, delays and levels (extcube), two outlets
                                           // from one direction (stereo)
                                           "square-ip", "rectangle-ip", "hexagon-1h0v-ip", "octagon-1h0v-ip",
                                           "ring10-1h0v-ip", "ring12-1h0v", "ring12-1h0v-ip", "cube-ip",
                                           "birectangleB-1h1v", "roma1", "roma2", "extcube-1h1v", "stereo"),
                         [](const auto& info) {
                             std::string s = info.param;
                             for (char& c : s)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return s;
                         });

// A preset's text with the given pieces.
std::string presetText(const std::string& settings, const std::string& speakers, const std::string& matrices)
{
    return "# a test preset\n/description test\n/version 3\n" + settings + "\n/speakers/{\n" + speakers +
           "/}\n" + matrices + "\n/end\n";
}

const std::string kSquareSpeakers =
    "add_spkr LF 1.0 45 0 x\nadd_spkr RF 1.0 -45 0 x\nadd_spkr RB 1.0 -135 0 x\nadd_spkr LB 1.0 135 0 x\n";
const std::string kSquareRows =
    "order_gain 1 1 1 1\nadd_row 0.35 0.25 0.25\nadd_row 0.35 -0.25 0.25\nadd_row 0.35 -0.25 -0.25\n"
    "add_row 0.35 0.25 -0.25\n";
std::string settings(int bands, const std::string& extra = "")
{
    return "/dec/chan_mask b\n/dec/freq_bands " + std::to_string(bands) +
           "\n/dec/speakers 4\n/dec/coeff_scale fuma\n/opt/input_scale fuma\n/opt/nfeff_comp off\n"
           "/opt/delay_comp off\n/opt/level_comp off\n/opt/xover_freq 300\n/opt/xover_ratio 0.0\n" +
           extra;
}

// The same matrix in both bands: what the crossover adds is an all-pass, so
// an impulse comes out with its matrix weight at every frequency.
TEST_F(Spk, CrossoverWithTheSameMatrixInBothBandsSumsFlat)
{
    const std::string both = "/lfmatrix/{\n" + kSquareRows + "/}\n/hfmatrix/{\n" + kSquareRows + "/}\n";
    const std::string path = writePreset("same.ambdec", presetText(settings(2), kSquareSpeakers, both));
    for (float xover : {300.0f, 80.0f, 2500.0f}) {
        host::Object o("orbaspk~", path + " xover " + std::to_string(xover));
        ASSERT_TRUE(o.ok());
        const auto out = impulses(o, 0, 48000);  // W alone: weight 0.35 on every feed
        double worst = 0;
        for (double f = 20; f <= 20000; f *= 1.05) {
            std::complex<double> h = 0;
            for (int i = 0; i < 48000; i++) h += static_cast<double>(out[2][i]) * std::polar(1.0, -2 * kPi * f * i / kRate);
            worst = std::max(worst, std::fabs(20 * std::log10(std::abs(h) / 0.35)));
        }
        EXPECT_LT(worst, 0.1) << "crossover at " << xover << " Hz: " << worst << " dB";
        std::printf("crossover at %g Hz: flat within %.2g dB from 20 Hz to 20 kHz\n", xover, worst);
    }
}

// Distances 1, 1.5, 2 and 3 m: delays (3 - d) / 340 s in whole samples
// (AmbDec's speed of sound) and levels d / 3, from one band's plain matrix.
TEST_F(Spk, DelayAndLevelCompensationFollowTheDistances)
{
    const std::string speakers =
        "add_spkr A 1.0 45 0 x\nadd_spkr B 1.5 -45 0 x\nadd_spkr C 2.0 -135 0 x\nadd_spkr D 3.0 135 0 x\n";
    const std::string one = "/matrix/{\n" + kSquareRows + "/}\n";
    std::string s = settings(1);
    s.replace(s.find("delay_comp off"), 14, "delay_comp on");
    s.replace(s.find("level_comp off"), 14, "level_comp on");
    host::Object o("orbaspk~", writePreset("far.ambdec", presetText(s, speakers, one)));
    ASSERT_TRUE(o.ok());
    const auto out = impulses(o, 0, 2048);
    const double d[4] = {1.0, 1.5, 2.0, 3.0};
    for (int k = 0; k < 4; k++) {
        const int at = static_cast<int>(std::lround((3.0 - d[k]) / 340 * kRate));
        int first = 0;
        while (first < 2048 && out[k][first] == 0) first++;
        EXPECT_EQ(first, at) << "feed " << k;
        EXPECT_NEAR(out[k][first], 0.35 * d[k] / 3, 1e-6) << "feed " << k;
    }
}

// ----------------------------------------------------- designed decoders

// orbadec~'s layouts and their directions: the designed in-phase decoder
// (the shape of orbadec~'s matrices: W and the direction cosines, first
// order at half of W's weight on a circle) must agree after one overall
// gain. orbadec~'s cube rounds its direction cosines (1/sqrt3) to 0.6.
struct Regular {
    int layout;
    const char* directions;
    double tolerance;
};
const Regular kRegular[] = {
    {1, "45 0 315 0 225 0 135 0", 3e-3},
    {3, "30 0 90 0 150 0 210 0 270 0 330 0", 3e-3},
    {4, "22.5 0 67.5 0 112.5 0 157.5 0 202.5 0 247.5 0 292.5 0 337.5 0", 3e-3},
    {5, "0 0 45 0 90 0 135 0 180 0 225 0 270 0 315 0", 3e-3},
    {0, "45 -35 -45 -35 -135 -35 135 -35 45 35 -45 35 -135 35 135 35", 0.06},
};

TEST_F(Spk, InPhaseDesignsOfRegularLayoutsAgreeWithOrbadec)
{
    for (const Regular& r : kRegular) {
        host::Object dec("orbadec~", static_cast<float>(r.layout));
        host::Object spk("orbaspk~", std::string(r.directions) + " xover 0 weights inphase");
        ASSERT_TRUE(spk.ok());
        ASSERT_EQ(spk.outlets(), dec.outlets());
        auto a = matrixOf(spk), b = matrixOf(dec);
        const double scale = b[0][0] / a[0][0];
        for (size_t k = 0; k < a.size(); k++)
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(a[k][c] * scale, b[k][c], r.tolerance * b[0][0])
                    << "orbadec~ " << r.layout << " feed " << k << " input " << c;
    }
}

// Basic on a regular ring: the sampling decoder, 1 + 2 cos(angle to the
// loudspeaker) on a circle, its energy 1 for a source of amplitude 1.
TEST_F(Spk, BasicDesignOfASquareIsTheSamplingDecoder)
{
    host::Object o("orbaspk~", "45 0 135 0 225 0 315 0 xover 0 weights basic");
    const auto m = matrixOf(o);
    for (double src : {0.0, 30.0, 90.0, 200.0}) {
        const auto b = wave(src, 0);
        double energy = 0;
        for (int k = 0; k < 4; k++) {
            const double g = m[k][0] * b[0] + m[k][1] * b[1] + m[k][2] * b[2];
            const double expected = (1 + 2 * std::cos((src - 45 - 90 * k) * kPi / 180)) / std::sqrt(12.0);
            EXPECT_NEAR(g, expected, 1e-6) << src << " feed " << k;
            energy += g * g;
        }
        EXPECT_NEAR(energy, 1, 1e-6);
    }
}

// Sines at 4 kHz (the max-rE band above the default 400 Hz) from every
// frontal azimuth: the energy vector of the feeds points within 10° of the
// source; its length and the summed energy stay within the measured figures.
struct Irregular {
    const char* name;
    const char* directions;
    std::vector<double> az;
    double minLength, maxLength;
};
const Irregular kIrregular[] = {
    {"ITU 5.0", "0 0 30 0 -30 0 110 0 -110 0", {0, 30, -30, 110, -110}, 0.65, 0.87},
    {"7-ring, gap behind", "0 0 45 0 90 0 135 0 -135 0 -90 0 -45 0", {0, 45, 90, 135, -135, -90, -45}, 0.70, 0.78},
};

TEST_F(Spk, EnergyVectorOfIrregularLayoutsPointsAtTheSource)
{
    for (const Irregular& l : kIrregular) {
        host::Object o("orbaspk~", l.directions);
        ASSERT_TRUE(o.ok());
        double worst = 0, shortest = 9, longest = 0, eLow = 9, eHigh = 0;
        for (int src = -90; src <= 90; src += 5) {
            const auto out = host::run(o, sine(wave(src, 0), 4000, 4800), o.outlets());
            double e = 0, ex = 0, ey = 0;
            for (size_t k = 0; k < l.az.size(); k++) {
                const double p2 = std::norm(phasor(out[k], 4000, 2400));
                e += p2;
                ex += p2 * std::cos(l.az[k] * kPi / 180);
                ey += p2 * std::sin(l.az[k] * kPi / 180);
            }
            double err = std::atan2(ey, ex) * 180 / kPi - src;
            err = std::fmod(err + 540, 360) - 180;
            const double length = std::hypot(ex, ey) / e;
            worst = std::max(worst, std::fabs(err));
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
            eLow = std::min(eLow, e);
            eHigh = std::max(eHigh, e);
            EXPECT_LT(std::fabs(err), 10) << l.name << ", source at " << src;
            EXPECT_GE(length, l.minLength) << l.name << ", source at " << src;
            EXPECT_LE(length, l.maxLength) << l.name << ", source at " << src;
            EXPECT_NEAR(e, 1, 0.01) << l.name << ", source at " << src;
        }
        std::printf("%s: energy vector within %.1f deg of the source, length %.3f..%.3f, energy %.4f..%.4f\n",
                    l.name, worst, shortest, longest, eLow, eHigh);
    }
}

// Below the crossover (80 Hz, the basic band): the velocity vector of the
// feeds (their amplitudes, signed against the summed pressure) points
// within the measured figures of the source, its length near 1.
struct Velocity {
    const char* name;
    const char* directions;
    std::vector<double> az;
    double maxError, minLength, maxLength;
};
const Velocity kVelocity[] = {
    {"ITU 5.0", "0 0 30 0 -30 0 110 0 -110 0", {0, 30, -30, 110, -110}, 13, 0.85, 1.05},
    {"7-ring, gap behind", "0 0 45 0 90 0 135 0 -135 0 -90 0 -45 0", {0, 45, 90, 135, -135, -90, -45}, 4.5,
     0.85, 1.1},
};

TEST_F(Spk, VelocityVectorOfIrregularLayoutsBelowTheCrossover)
{
    for (const Velocity& l : kVelocity) {
        host::Object o("orbaspk~", l.directions);
        double worst = 0, shortest = 9, longest = 0;
        for (int src = -90; src <= 90; src += 10) {
            const auto out = host::run(o, sine(wave(src, 0), 80, 24000), o.outlets());
            std::vector<std::complex<double>> a;
            std::complex<double> pressure = 0;
            for (size_t k = 0; k < l.az.size(); k++) {
                a.push_back(phasor(out[k], 80, 12000));
                pressure += a.back();
            }
            const std::complex<double> turn = std::conj(pressure) / std::abs(pressure);
            double vx = 0, vy = 0;
            for (size_t k = 0; k < l.az.size(); k++) {
                const double p = (a[k] * turn).real();
                vx += p * std::cos(l.az[k] * kPi / 180);
                vy += p * std::sin(l.az[k] * kPi / 180);
            }
            double err = std::atan2(vy, vx) * 180 / kPi - src;
            err = std::fmod(err + 540, 360) - 180;
            const double length = std::hypot(vx, vy) / std::abs(pressure);
            worst = std::max(worst, std::fabs(err));
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
            EXPECT_LT(std::fabs(err), l.maxError) << l.name << ", source at " << src;
            EXPECT_GE(length, l.minLength) << l.name << ", source at " << src;
            EXPECT_LE(length, l.maxLength) << l.name << ", source at " << src;
        }
        std::printf("%s at 80 Hz: velocity vector within %.1f deg of the source, length %.3f..%.3f\n", l.name,
                    worst, shortest, longest);
    }
}

// Layouts the creation arguments accept, drawn at random (clusters, domes,
// rings, a degree apart, single planes): every feed finite.
TEST_F(Spk, NoGainIsNaNOrInfiniteForAnyAcceptedLayout)
{
    std::mt19937 rng(3);
    int accepted = 0;
    for (int trial = 0; trial < 300; trial++) {
        const int n = std::uniform_int_distribution<int>(2, 64)(rng);
        const int kind = trial % 4;
        std::ostringstream args;
        for (int k = 0; k < n; k++) {
            double az = std::uniform_real_distribution<double>(-400, 400)(rng);
            double el = std::uniform_real_distribution<double>(-90, 90)(rng);
            if (kind == 1) el = 0;                                       // a ring
            if (kind == 2) az = 1.01 * k, el = std::fmod(0.37 * k, 3);  // a tight cluster
            if (kind == 3) az = k % 2 ? 0 : 180, el = -80 + 160.0 * k / n;  // one vertical plane
            args << az << " " << el << " ";
        }
        host::Object o("orbaspk~", args.str());
        if (!o.ok()) continue;
        accepted++;
        for (int c = 0; c < 4; c++) {
            const auto out = impulses(o, c, 4096);
            for (const auto& feed : out)
                for (float v : feed) ASSERT_TRUE(std::isfinite(v)) << args.str();
        }
    }
    EXPECT_GT(accepted, 150);
}

TEST_F(Spk, OneNumberIsARegularRingAndAzimuthsWrap)
{
    host::Object ring("orbaspk~", "6");
    host::Object given("orbaspk~", "0 0 60 0 120 0 180 0 240 0 300 0");
    host::Object wrapped("orbaspk~", "360 0 420 0 -240 0 540 0 -120 0 660 0");
    ASSERT_EQ(ring.outlets(), 6);
    const auto a = matrixOf(ring);
    for (auto* o : {&given, &wrapped}) {
        const auto b = matrixOf(*o);
        for (int k = 0; k < 6; k++)
            for (int c = 0; c < 4; c++) EXPECT_NEAR(a[k][c], b[k][c], 1e-6);
    }
}

// The subwoofer feed: W through an LR4 low pass (-6 dB at its frequency,
// some -80 dB a decade above); the main feeds unchanged by it.
TEST_F(Spk, LfeOutletCarriesWLowPassed)
{
    host::Object plain("orbaspk~", "0 0 72 0 144 0 216 0 288 0");
    host::Object sub("orbaspk~", "0 0 72 0 144 0 216 0 288 0 lfe 80");
    ASSERT_EQ(sub.outlets(), 6);
    const auto in = sine(wave(30, 0), 800, 9600);
    const auto a = host::run(plain, in, 5), b = host::run(sub, in, 6);
    for (int k = 0; k < 5; k++) EXPECT_EQ(a[k], b[k]) << "feed " << k;
    const double w = std::sqrt(0.5);
    EXPECT_LT(std::abs(phasor(b[5], 800, 4800)), w * 1.2e-4);
    const auto at80 = host::run(sub, sine(wave(30, 0), 80, 48000), 6);
    EXPECT_NEAR(std::abs(phasor(at80[5], 80, 24000)), w / 2, 1e-3);
    const auto at10 = host::run(sub, sine(wave(30, 0), 10, 96000), 6);
    EXPECT_NEAR(std::abs(phasor(at10[5], 10, 48000)), w, 2e-3);
    sub.send("lfe", 160);
    const auto moved = host::run(sub, sine(wave(30, 0), 160, 48000), 6);
    EXPECT_NEAR(std::abs(phasor(moved[5], 160, 24000)), w / 2, 1e-3);
}

// One band follows `weights`; two bands differ from every one-band form.
TEST_F(Spk, XoverZeroLeavesOneBandChosenByWeights)
{
    host::Object o("orbaspk~", "0 0 30 0 -30 0 110 0 -110 0");
    host::Object basic("orbaspk~", "0 0 30 0 -30 0 110 0 -110 0 xover 0 weights basic");
    o.send("xover", 0);
    o.sendSymbol("weights", "basic");
    EXPECT_EQ(matrixOf(o), matrixOf(basic));
    o.sendSymbol("weights", "loud");
    EXPECT_EQ(host::errors().size(), 1u);
    EXPECT_EQ(matrixOf(o), matrixOf(basic));
    o.send("verbose", 1);
    host::clearLog();
    o.send("xover", 5);  // below 20 Hz: raised to it
    ASSERT_FALSE(host::console().empty());
    EXPECT_EQ(host::console().back(), "xover 20 Hz\n");
}

// ------------------------------------------------------------- refusals

struct Bad {
    const char* args;
    const char* says;
};
const Bad kBadArgs[] = {
    {"", "give loudspeaker directions"},
    {"0 0 30", "pairs"},
    {"0 0", "1 loudspeakers"},
    {"0 0 90 0", "at least 3"},
    {"0 0 120 95 240 0", "elevation 95"},
    {"0 0 120 0 360 0", "the same direction"},
    {"0 0 120 0 240 0 lfe", "needs a value"},
    {"0 0 120 0 240 0 lfe low", "frequency"},
    {"0 0 120 0 240 0 weights loud", "basic, maxre or inphase"},
    {"0 0 120 0 240 0 treble 3", "unknown flag"},
    {"0 0 120 0 240 0 lfe 80 lfe 100", "lfe given twice"},
    {"0 0 120 0 240 0 weights basic xover 300 weights inphase", "weights given twice"},
    {"nowhere.ambdec", "no such preset"},
    {"hexagon-2h0v.ambdec", "second-order preset: orbalib~ is first order"},
    {"itu5.1-ord2-optim.ambdec", "second-order preset: orbalib~ is first order"},
    {"octagon-2h0v.ambdec", "second-order preset: orbalib~ is first order"},
    {"nonlin4.ambdec", "/dec/coeff_scale fmset: fuma, sn3d or n3d only"},
};

class Refusal : public Spk, public ::testing::WithParamInterface<Bad> {};

// Nothing half-made: no record, inlet or outlet was made before the refusal.
bool madeNothing()
{
    for (const auto& c : host::calls())
        if (c.rfind("pd_new", 0) == 0 || c.rfind("inlet_new", 0) == 0 || c.rfind("outlet_new", 0) == 0) return false;
    return true;
}

TEST_P(Refusal, OneConsoleLineAndNoObject)
{
    host::clearLog();
    host::Object o("orbaspk~", GetParam().args);
    EXPECT_FALSE(o.ok());
    EXPECT_TRUE(madeNothing());
    ASSERT_EQ(host::errors().size(), 1u);
    EXPECT_NE(host::errors()[0].find(GetParam().says), std::string::npos) << host::errors()[0];
    EXPECT_EQ(host::errors()[0].rfind("orbaspk~: ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Arguments, Refusal, ::testing::ValuesIn(kBadArgs));

TEST_F(Spk, SixtyFiveLoudspeakersAreRefused)
{
    std::string args;
    for (int k = 0; k < 65; k++) args += std::to_string(k * 5) + " " + std::to_string(k % 3) + " ";
    host::Object o("orbaspk~", args);
    EXPECT_FALSE(o.ok());
    ASSERT_EQ(host::errors().size(), 1u);
    EXPECT_NE(host::errors()[0].find("2 to 64"), std::string::npos);
}

TEST_F(Spk, MalformedPresetsAreRefusedWithOneLine)
{
    const std::string one = "/matrix/{\n" + kSquareRows + "/}\n";
    std::string text = presetText(settings(1), kSquareSpeakers, one);
    struct Case {
        std::string name, text, says;
    };
    std::string shortRow = text, notNumber = text, count = text, secondOrder = text, thirdOrder = text;
    secondOrder.replace(secondOrder.find("/dec/chan_mask b"), 16, "/dec/hor_order 2\n/dec/ver_order 0");
    thirdOrder.replace(thirdOrder.find("/dec/chan_mask b"), 16, "/dec/hor_order 1\n/dec/ver_order 3");
    shortRow.replace(shortRow.find("add_row 0.35 -0.25 0.25"), 23, "add_row 0.35 -0.25");
    notNumber.replace(notNumber.find("0.25 0.25"), 9, "0.25 zero");
    count.replace(count.find("/dec/speakers 4"), 15, "/dec/speakers 5");
    const std::vector<Case> cases = {
        {"noend", text.substr(0, text.find("/end")), "no /end"},
        {"short", shortRow, "2 coefficients"},
        {"nan", notNumber, "not a number"},
        {"count", count, "/dec/speakers says 5 but 4 add_spkr lines"},
        {"order2", secondOrder, "second-order preset: orbalib~ is first order"},  // version 2's orders
        {"order3", thirdOrder, "third-order preset: orbalib~ is first order"},
    };
    for (const Case& c : cases) {
        const size_t before = host::errors().size();
        const std::string path = writePreset(c.name + ".ambdec", c.text);
        host::clearLog();
        host::Object o("orbaspk~", path);
        EXPECT_FALSE(o.ok()) << c.name;
        EXPECT_TRUE(madeNothing()) << c.name;
        ASSERT_EQ(host::errors().size(), before + 1) << c.name;
        EXPECT_NE(host::errors().back().find(c.says), std::string::npos) << host::errors().back();
    }
    host::Object fine("orbaspk~", writePreset("fine.ambdec", text));
    EXPECT_TRUE(fine.ok());
}

// A preset is found beside the patch or on the search path before
// Debian's folder.
TEST_F(Spk, PresetNamedWithoutItsSuffixIsFound)
{
    host::Object o("orbaspk~", "itu5.1-ord1-optim");
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.outlets(), 5);
}

TEST_F(Spk, PresetOnTheSearchPathComesFirst)
{
    const std::string one = "/matrix/{\n" + kSquareRows + "/}\n";
    writePreset("square.ambdec", presetText(settings(1), kSquareSpeakers, one));
    host::setSearchPath({dir_});
    host::Object o("orbaspk~", "square.ambdec");
    ASSERT_TRUE(o.ok());
    EXPECT_NEAR(matrixOf(o)[0][0], 0.35, 1e-7);  // Debian's square has two bands, other numbers
}

// ------------------------------------------- near-field compensation

// One band, the first loudspeaker taking X alone: its feed is X through the
// compensation. At 1.5 m, s / (s + 340 / 1.5) is -1.82 dB and 35.8 degrees
// ahead at 50 Hz, -0.53 dB at 100 Hz; at 2.5 m -0.75 dB at 50 Hz. On the
// inputs the farthest loudspeaker's distance counts, on each feed its own.
TEST_F(Spk, NearFieldCompensationHighPassesTheFirstOrderParts)
{
    const std::string xOnly = "/matrix/{\norder_gain 1 1 1 1\nadd_row 0 0 1\nadd_row 0 0 1\nadd_row 0.35 0 0\n"
                              "add_row 0.35 0 0\n/}\n";
    struct Case {
        const char* mode;
        double nearest, farthest, hz, db, degrees;
    };
    const Case cases[] = {
        {"input", 1.5, 1.5, 50, -1.82, 35.8}, {"input", 1.5, 1.5, 100, -0.53, 19.8},
        {"input", 1.0, 2.5, 50, -0.75, 23.4},  // the farthest counts
        {"output", 1.5, 2.5, 50, -1.82, 35.8}, {"output", 2.5, 2.5, 50, -0.75, 23.4},
        {"none", 1.5, 1.5, 50, 0, 0},          {"off", 1.5, 1.5, 50, 0, 0},
    };
    for (const Case& c : cases) {
        char speakers[300];
        std::snprintf(speakers, sizeof speakers,
                      "add_spkr A %g 45 0 x\nadd_spkr B %g -45 0 x\nadd_spkr C %g -135 0 x\nadd_spkr D %g 135 0 x\n",
                      c.nearest, c.farthest, c.farthest, c.farthest);
        std::string set = settings(1);
        set.replace(set.find("nfeff_comp off"), 14, std::string("nfeff_comp ") + c.mode);
        host::Object o("orbaspk~", writePreset("nfc.ambdec", presetText(set, speakers, xOnly)));
        ASSERT_TRUE(o.ok()) << c.mode;
        const auto out = host::run(o, sine({0, 1, 0, 0}, c.hz, 48000), o.outlets());
        const auto a = phasor(out[0], c.hz, 24000);
        EXPECT_NEAR(20 * std::log10(std::abs(a)), c.db, 0.01) << c.mode << " at " << c.hz;
        EXPECT_NEAR(std::arg(a) * 180 / kPi, c.degrees, 0.1) << c.mode << " at " << c.hz;
    }
}

// AmbDec's `none` is `off`: the same samples and no word of compensation on
// the console; `input` and `output` say where it is; other words are refused.
TEST_F(Spk, NearFieldNoneIsOffAndTheConsoleSaysWhere)
{
    const std::string one = "/matrix/{\n" + kSquareRows + "/}\n";
    auto make = [&](const std::string& mode) {
        std::string set = settings(1);
        set.replace(set.find("nfeff_comp off"), 14, "nfeff_comp " + mode);
        return writePreset(mode + ".ambdec", presetText(set, kSquareSpeakers, one));
    };
    std::vector<std::vector<t_sample>> off;
    for (const char* mode : {"off", "none", "input", "output"}) {
        host::clearLog();
        host::Object o("orbaspk~", make(mode));
        ASSERT_TRUE(o.ok()) << mode;
        ASSERT_FALSE(host::console().empty());
        const std::string line = host::console().back();
        EXPECT_NE(line.find("4 loudspeakers, one band"), std::string::npos) << line;
        const auto out = impulses(o, 1, 4096);
        if (std::string(mode) == "off") off = out;
        const std::string says = std::string(mode) == "input"    ? "; near-field compensation on the inputs"
                                 : std::string(mode) == "output" ? "; near-field compensation on each feed"
                                                                 : "";
        if (says.empty()) {
            EXPECT_EQ(line.find("near-field"), std::string::npos) << line;
            EXPECT_EQ(out, off) << mode;
        } else {
            EXPECT_NE(line.find(says), std::string::npos) << line;
            EXPECT_NE(out, off) << mode;
        }
    }
    host::clearLog();
    host::Object bad("orbaspk~", make("maybe"));
    EXPECT_FALSE(bad.ok());
    ASSERT_EQ(host::errors().size(), 1u);
    EXPECT_NE(host::errors()[0].find("/opt/nfeff_comp maybe: off, none, input or output"), std::string::npos)
        << host::errors()[0];
}

std::string debianText(const std::string& name)
{
    std::ifstream f(kPresets + name);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// After a burst of noise, 3 s of silence leave every filter state of both
// compensations and of the crossover finite and off the denormal range; an
// infinite input sample is forgotten within a block.
TEST_F(Spk, NearFieldStatesStayFiniteAndOffDenormals)
{
    const std::string text = debianText("itu5.1-ord1-optim.ambdec");
    ASSERT_FALSE(text.empty());
    for (const char* mode : {"input", "output"}) {
        std::string t = text;
        t.replace(t.find("/opt/nfeff_comp   input"), 23, std::string("/opt/nfeff_comp   ") + mode);
        host::Object o("orbaspk~", writePreset(std::string(mode) + ".ambdec", t));
        ASSERT_TRUE(o.ok());
        const int n = 3 * 48000;
        std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(n, 0));
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> noise(-1, 1);
        for (auto& c : in)
            for (int i = 0; i < 4800; i++) c[i] = noise(rng);
        const auto out = host::run(o, in, o.outlets());
        for (const auto& feed : out)
            for (int i = n - 4800; i < n; i++) ASSERT_FALSE(isDenormal(feed[i])) << mode;
        const auto& d = orba::dspOf(o.as<t_orbaspk_tilde>()).dec;
        std::vector<double> states(d.inputState, d.inputState + 4);
        for (int k = 0; k < d.speakers; k++) states.push_back(d.feedState[0][k]), states.push_back(d.feedState[1][k]);
        for (const auto& s : d.bandState)
            for (const auto& t2 : s)
                for (double v : t2) states.push_back(v);
        for (double v : states) {
            EXPECT_TRUE(std::isfinite(v)) << mode;
            EXPECT_FALSE(isDenormal(v)) << mode << ": " << v;
        }
        // One infinite sample on X, then a sine: finite again from the next block on.
        auto burst = sine(wave(30, 0), 200, 4800);
        burst[1][10] = INFINITY;
        const auto after = host::run(o, burst, o.outlets());
        for (const auto& feed : after)
            for (int i = 128; i < 4800; i++) ASSERT_TRUE(std::isfinite(feed[i])) << mode << " sample " << i;
    }
}

// ------------------------------------------ numbers no decoder can mean

// Debian's itu5.1-ord1-optim with one or two lines edited: each refused
// with one console line naming the line and the value as written.
struct Edit {
    const char* name;
    const char* from;
    const char* to;
    const char* says;
    bool numbered;  // the reason names the edited line
};
const Edit kHuge[] = {
    {"ratio", "/opt/xover_ratio   0.0", "/opt/xover_ratio   400", "/opt/xover_ratio 400: beyond -40..40 dB", true},
    {"ratio308", "/opt/xover_ratio   0.0", "/opt/xover_ratio   1e308", "/opt/xover_ratio 1e308", true},
    {"gain", "order_gain     2.05000", "order_gain     1e308", "order_gain 1e308: beyond -100..100", true},
    {"row", "add_row     0.312680", "add_row     1e308", "add_row 1e308: beyond -100..100", true},
    {"speakers", "/dec/speakers     5", "/dec/speakers     1e10", "/dec/speakers 1e10: 2 to 64 loudspeakers", true},
    {"order", "/dec/chan_mask    b", "/dec/hor_order 1e10", "/dec/hor_order 1e10: an order above 10", true},
    {"far", "CE     1.500", "CE     1e7", "is 1e+07 m nearer than the farthest: delays up to 34 m (0.1 s)", false},
    {"far5", "CE     1.500", "CE     1e5", "is 99998.5 m nearer than the farthest", false},
    {"far36", "CE     1.500", "CE     36.0", "is 34.5 m nearer than the farthest", false},
};

void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }

class Huge : public Spk, public ::testing::WithParamInterface<Edit> {};

TEST_P(Huge, RefusedWithTheLineAndTheValue)
{
    const Edit& e = GetParam();
    std::string t = debianText("itu5.1-ord1-optim.ambdec");
    ASSERT_NE(t.find(e.from), std::string::npos);
    const size_t at = t.find(e.from);
    const int line = 1 + static_cast<int>(std::count(t.begin(), t.begin() + at, '\n'));
    t.replace(at, std::string(e.from).size(), e.to);
    t.replace(t.find("/opt/delay_comp   off"), 21, "/opt/delay_comp   on");
    host::clearLog();
    host::Object o("orbaspk~", writePreset(std::string(e.name) + ".ambdec", t));
    EXPECT_FALSE(o.ok());
    EXPECT_TRUE(madeNothing());
    ASSERT_EQ(host::errors().size(), 1u);
    const std::string& why = host::errors()[0];
    EXPECT_NE(why.find(e.says), std::string::npos) << why;
    if (e.numbered) {
        EXPECT_NE(why.find("line " + std::to_string(line) + ": "), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(ItuEdited, Huge, ::testing::ValuesIn(kHuge),
                         [](const auto& info) { return std::string(info.param.name); });

// Just inside the bound: the centre 33.5 m farther than the rest, so they
// come (35 - 1.5) / 340 s late, 4729 samples at 48 kHz, and DSP starts.
TEST_F(Spk, DelayJustInsideTheBoundIsKept)
{
    std::string t = debianText("itu5.1-ord1-optim.ambdec");
    t.replace(t.find("CE     1.500"), 12, "CE     35.0");
    t.replace(t.find("/opt/delay_comp   off"), 21, "/opt/delay_comp   on");
    host::Object o("orbaspk~", writePreset("inside.ambdec", t));
    ASSERT_TRUE(o.ok());
    const auto out = impulses(o, 0, 8192);
    for (int k : {0, 1, 3, 4}) {
        int first = 0;
        while (first < 8192 && out[k][first] == 0) first++;
        EXPECT_EQ(first, 4729) << "feed " << k;
    }
    EXPECT_NE(out[2][0], 0);  // the centre itself, not delayed
}

}  // namespace
