// orbabin~'s parametric mode heard against the set it renders (Debian's
// default set, read at run time; the tests skip without it): plane waves of
// noise from a subset of the set's directions against plain convolution
// with the measured HRIRs (the cues of orbabin_cues_test.cpp, averaged over
// the signal), diffuse noise against the linear mode and the set's own
// diffuse-field coherence, two sources at once in different bands; then the
// object: its latency, a switch of mode without a step, and bursts of
// samples that are not finite.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <random>
#include <vector>

#include "binaural/orbabin/design.h"
#include "binaural/orbabin/orbabin.h"
#include "binaural/orbabin/sharp.h"
#include "binrig.h"
#include "cues.h"
#include "host/host.h"
#include "support.h"

namespace {

using namespace cues;
using orba::bin::kSharpLatency;

constexpr int kLong = 131072;   // the signals' transform: periodic noise, IRs far shorter
constexpr int kSignal = 40960;  // samples rendered of a plane wave
constexpr int kDiffuse = 122880;  // of diffuse sound, whose level varies more
constexpr int kSettle = 8192;   // left out at the start: the estimates settle
constexpr float kW = 0.707f;

// The shared set and filters (cues.h) and the parametric spectra made from them.
struct Fixture {
    const orba::bin::HrirSet& set;
    const orba::bin::Design& design;
    orba::bin::SharpDesign sharp;
};

const Fixture& designed()
{
    static const Fixture f = [] {
        const Designed& d = designedSet();
        Fixture f{d.set, d.design, {}};
        EXPECT_TRUE(orba::bin::designSharp(d.set, d.design, f.sharp, nullptr));
        return f;
    }();
    return f;
}

using Signal = std::vector<double>;
using Spectrum = std::vector<cplx>;

orba::bin::RealFft<double>& longFft()
{
    static orba::bin::RealFft<double> fft(kLong);
    return fft;
}

Spectrum longSpectrum(const double* x, int count)
{
    std::vector<double> buf(kLong, 0.0), re(kLong / 2 + 1), im(kLong / 2 + 1);
    std::copy_n(x, std::min(count, kLong), buf.begin());
    longFft().forward(buf.data(), re.data(), im.data());
    Spectrum s(kLong / 2 + 1);
    for (size_t k = 0; k < s.size(); k++) s[k] = {re[k], im[k]};
    return s;
}

Signal longSignal(const Spectrum& s)
{
    std::vector<double> re(s.size()), im(s.size()), out(kLong);
    for (size_t k = 0; k < s.size(); k++) re[k] = s[k].real(), im[k] = s[k].imag();
    longFft().inverse(re.data(), im.data(), out.data());
    for (double& v : out) v /= kLong;
    return out;
}

// Noise of one period of kLong samples with a flat spectrum in [lo, hi) Hz.
Signal bandNoise(unsigned seed, double lo, double hi)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g;
    Spectrum s(kLong / 2 + 1, 0.0);
    for (size_t k = 1; k < s.size() - 1; k++) {
        const double f = k * kRate / kLong;
        if (f >= lo && f < hi) s[k] = {g(rng), g(rng)};
    }
    Signal x = longSignal(s);
    double p = 0;
    for (double v : x) p += v * v / kLong;
    for (double& v : x) v /= std::sqrt(p) * 4;  // -12 dB rms
    return x;
}

// x filtered by the taps (circularly over kLong samples: the noise is periodic).
Signal filtered(const Spectrum& x, const double* taps, int count)
{
    const Spectrum h = longSpectrum(taps, count);
    Spectrum y(x.size());
    for (size_t k = 0; k < x.size(); k++) y[k] = x[k] * h[k];
    return longSignal(y);
}

struct BFormat {
    Signal c[4];
};

void addPlaneWave(BFormat& b, const Signal& s, const double* u, double gain = 1)
{
    const double g[4] = {kW * gain, u[0] * gain, u[1] * gain, u[2] * gain};
    for (int c = 0; c < 4; c++) {
        b.c[c].resize(kLong, 0.0);
        for (int t = 0; t < kLong; t++) b.c[c][t] += g[c] * s[t];
    }
}

// Both ears, kSignal samples from kSettle on.
struct Ears {
    std::vector<float> e[2];
    Averaged spectra() const { return welch(e[0].data(), e[1].data(), e[0].size()); }
};

// The parametric rendering in blocks of 64, aligned by its latency.
Ears sharp(const orba::bin::SharpDesign& d, const BFormat& b, int length = kSignal)
{
    orba::bin::SharpRenderer r;
    r.prepare();
    const int total = kSettle + length + kSharpLatency;
    std::vector<float> in[4], out[2];
    for (int c = 0; c < 4; c++) {
        in[c].resize(total);
        for (int t = 0; t < total; t++) in[c][t] = static_cast<float>(b.c[c][t % kLong]);
    }
    for (auto& o : out) o.resize(total);
    for (int t = 0; t < total; t += 64) {
        const float* const ins[4] = {&in[0][t], &in[1][t], &in[2][t], &in[3][t]};
        r.process(ins, &out[0][t], &out[1][t], std::min(64, total - t), &d);
    }
    Ears x;
    for (int e = 0; e < 2; e++) x.e[e].assign(out[e].begin() + kSettle + kSharpLatency, out[e].end());
    return x;
}

Ears slice(const Signal* ears, int length = kSignal)
{
    Ears x;
    for (int e = 0; e < 2; e++)
        for (int t = kSettle; t < kSettle + length; t++) x.e[e].push_back(static_cast<float>(ears[e][t % kLong]));
    return x;
}

// The linear mode's rendering (the designed filters), its filters'
// spectra made once.
Ears linear(const orba::bin::Design& d, const BFormat& b, int length = kSignal)
{
    static std::vector<Spectrum> filters = [&d] {
        std::vector<Spectrum> f;
        for (int e = 0; e < 2; e++)
            for (int c = 0; c < 4; c++) {
                std::vector<double> taps = d.filter[d.mirror ? 0 : e][c];
                if (d.mirror && e == 1 && c == 2)
                    for (double& t : taps) t = -t;
                f.push_back(longSpectrum(taps.data(), d.taps));
            }
        return f;
    }();
    Spectrum in[4];
    for (int c = 0; c < 4; c++) in[c] = longSpectrum(b.c[c].data(), kLong);
    Signal ears[2];
    for (int e = 0; e < 2; e++) {
        Spectrum y(in[0].size(), 0.0);
        for (int c = 0; c < 4; c++)
            for (size_t k = 0; k < y.size(); k++) y[k] += in[c][k] * filters[4 * e + c][k];
        ears[e] = longSignal(y);
    }
    return slice(ears, length);
}

// Plain convolution of the source with measurement m's HRIRs.
Ears measured(const orba::bin::HrirSet& s, int m, const Spectrum& source)
{
    Signal ears[2];
    for (int e = 0; e < 2; e++) ears[e] = filtered(source, s.at(m, e), s.taps);
    return slice(ears);
}

std::vector<double> octaves()
{
    std::vector<double> f;
    for (double fc = 250; fc < 17000; fc *= 2) f.push_back(fc);
    return f;
}

std::vector<double> thirds(double from)
{
    std::vector<double> f;
    for (double fc = from; fc < 17000; fc *= std::pow(2.0, 1.0 / 3)) f.push_back(fc);
    return f;
}

double third(double fc, int side) { return fc * std::pow(2.0, side / 6.0); }

struct Errors {
    std::vector<double> ild, itd, colour;
};

// Errors of a rendering over the directions `dirs` against the set's own:
// octave ILDs 250 Hz to 16 kHz, ITDs, and the third-octave level of each
// ear from 200 Hz less its mean over the directions (the equalisation).
template <class Render>
Errors errors(const orba::bin::HrirSet& s, const std::vector<int>& dirs, Render render)
{
    const Signal noise = bandNoise(1, 20, 20000);
    const Spectrum source = longSpectrum(noise.data(), kLong);
    const std::vector<double> bands = thirds(200);
    Errors out;
    std::vector<double> level;  // [direction][ear][band]
    for (int m : dirs) {
        BFormat b;
        addPlaneWave(b, noise, &s.dir[3 * m]);
        const Averaged ours = render(b).spectra(), set = measured(s, m, source).spectra();
        for (double fc : octaves()) {
            const double lo = fc / std::sqrt(2.0), hi = std::min(fc * std::sqrt(2.0), s.rate / 2);
            out.ild.push_back(std::fabs(ild(ours, lo, hi, s.rate) - ild(set, lo, hi, s.rate)));
        }
        out.itd.push_back(std::fabs(itdOfCross(ours.cross, s.rate) - itdOfCross(set.cross, s.rate)));
        for (int e = 0; e < 2; e++)
            for (double fc : bands)
                level.push_back(db(bandSum(ours.psd[e], third(fc, -1), third(fc, 1), s.rate)) -
                                db(bandSum(set.psd[e], third(fc, -1), third(fc, 1), s.rate)));
    }
    const size_t per = 2 * bands.size();
    for (size_t j = 0; j < per; j++) {
        double mean = 0;
        for (size_t d = 0; d < dirs.size(); d++) mean += level[d * per + j] / dirs.size();
        for (size_t d = 0; d < dirs.size(); d++) out.colour.push_back(std::fabs(level[d * per + j] - mean));
    }
    return out;
}

void print(const char* mode, const Errors& e)
{
    std::printf("%s: ILD error median %.2f dB, 95th percentile %.2f dB; ITD error median %.0f us, 95th "
                "percentile %.0f us; colouration 95th percentile %.2f dB\n",
                mode, percentile(e.ild, 0.5), percentile(e.ild, 0.95), 1e6 * percentile(e.itd, 0.5),
                1e6 * percentile(e.itd, 0.95), percentile(e.colour, 0.95));
}

// Every 30th measurement: 24 directions spread over the set.
std::vector<int> subset(const orba::bin::HrirSet& s)
{
    std::vector<int> dirs;
    for (int m = 0; m < s.measurements; m += 30) dirs.push_back(m);
    return dirs;
}

TEST(BinSharp, PlaneWavesFromTheSetsDirectionsKeepItsCues)
{
    NEED_SET();
    const Fixture& f = designed();
    const std::vector<int> dirs = subset(f.set);
    const Errors ours = errors(f.set, dirs, [&](const BFormat& b) { return sharp(f.sharp, b); });
    const Errors lin = errors(f.set, dirs, [&](const BFormat& b) { return linear(f.design, b); });
    print("sharp", ours);
    print("linear", lin);
    EXPECT_LE(percentile(ours.ild, 0.5), 1.0);
    EXPECT_LE(percentile(ours.ild, 0.95), 3.0);
    EXPECT_LE(percentile(ours.itd, 0.5), 30e-6);
    EXPECT_LE(percentile(ours.itd, 0.95), 100e-6);
    EXPECT_LE(percentile(ours.colour, 0.95), 4.0);
}

TEST(BinSharp, InterauralTimeRisesAtEveryFifteenDegreesOnTheHorizonToTheSets)
{
    NEED_SET();
    const Fixture& f = designed();
    const Signal noise = bandNoise(2, 20, 20000);
    double last = -1;
    for (int az = 0; az <= 90; az += 15) {
        const int m = horizontal(f.set, az);
        BFormat b;
        addPlaneWave(b, noise, &f.set.dir[3 * m]);
        const double ours = itdOfCross(sharp(f.sharp, b).spectra().cross, kRate);
        const double lin = itdOfCross(linear(f.design, b).spectra().cross, kRate);
        std::printf("%2d deg: ITD %4.0f us, linear %4.0f us\n", az, 1e6 * ours, 1e6 * lin);
        if (az > 0) {
            EXPECT_GT(ours, last) << az << " deg";
        }
        last = ours;
    }
    EXPECT_GE(last, 600e-6);
}

// The direction lookup: for every direction the measurement it gives is
// the nearest, or one farther by less than a cell's diagonal (1.3 degrees,
// the nearest of the cell's centre); every measured direction gives its own
// measurement.
TEST(BinSharp, TheDirectionLookupFindsTheNearestMeasurement)
{
    NEED_SET();
    const Fixture& f = designed();
    const orba::bin::HrirSet& s = f.set;
    auto angle = [&](const double* u, int m) {
        return std::acos(std::clamp(u[0] * s.dir[3 * m] + u[1] * s.dir[3 * m + 1] + u[2] * s.dir[3 * m + 2], -1.0, 1.0));
    };
    std::mt19937 rng(9);
    std::normal_distribution<double> g;
    double worst = 0;
    for (int q = 0; q < 20000; q++) {
        double u[3] = {g(rng), g(rng), g(rng)};
        const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& c : u) c /= len;
        double best = 10;
        for (int m = 0; m < s.measurements; m++) best = std::min(best, angle(u, m));
        worst = std::max(worst, angle(u, f.sharp.lookup(u[0], u[1], u[2])) - best);
    }
    std::printf("the lookup's measurement at most %.2f degrees farther than the nearest\n", worst * 180 / kPi);
    EXPECT_LT(worst * 180 / kPi, 1.3);
    for (int m = 0; m < s.measurements; m++) {
        const double* u = &s.dir[3 * m];
        EXPECT_EQ(f.sharp.lookup(u[0], u[1], u[2]), m) << m;
    }
}

// The direct part takes the nearest measurement's HRTF, not one interpolated
// between neighbours: a source between two errs by at most half their
// difference, which on the default set's horizon (5 degrees apart) stays
// within the 95th percentiles the set's own directions are held to (ITD
// 100 us, octave ILD 3 dB).
TEST(BinSharp, NeighboursOnTheHorizonDifferByLessThanTheAimsAllow)
{
    NEED_SET();
    const Fixture& f = designed();
    double itdStep = 0, ildStep = 0;
    for (int az = 0; az < 180; az += 5) {
        std::vector<cplx> a[2], b[2];
        for (int e = 0; e < 2; e++) {
            spectrum(f.set.at(horizontal(f.set, az), e), f.set.taps, a[e]);
            spectrum(f.set.at(horizontal(f.set, az + 5), e), f.set.taps, b[e]);
        }
        itdStep = std::max(itdStep, std::fabs(itd(a[0], a[1], kRate) - itd(b[0], b[1], kRate)));
        for (double fc : octaves()) {
            const double lo = fc / std::sqrt(2.0), hi = std::min(fc * std::sqrt(2.0), kRate / 2);
            ildStep = std::max(ildStep, std::fabs(ild(a, lo, hi, kRate) - ild(b, lo, hi, kRate)));
        }
    }
    std::printf("neighbours 5 degrees apart on the horizon: ITD up to %.0f us apart, octave ILD up to %.1f dB\n",
                1e6 * itdStep, ildStep);
    EXPECT_LE(itdStep / 2, 100e-6);
    EXPECT_LE(ildStep / 2, 3.0);
}

// Sources on a Fibonacci lattice, each its own noise.
BFormat diffuse(int sources)
{
    BFormat b;
    for (int i = 0; i < sources; i++) {
        const double z = 1 - (2.0 * i + 1) / sources, r = std::sqrt(1 - z * z);
        const double u[3] = {r * std::cos(2.399963 * i), r * std::sin(2.399963 * i), z};
        addPlaneWave(b, bandNoise(100 + i, 20, 20000), u, 1 / std::sqrt(double(sources)));
    }
    return b;
}

// The set's diffuse-field coherence in [lo, hi): its directions under the
// quadrature weights.
double setCoherence(const orba::bin::HrirSet& s, double lo, double hi)
{
    std::vector<double> w;
    orba::bin::quadrature(s, w);
    double cross = 0, pl = 0, pr = 0;
    for (int m = 0; m < s.measurements; m++) {
        std::vector<cplx> l, r;
        spectrum(s.at(m, 0), s.taps, l);
        spectrum(s.at(m, 1), s.taps, r);
        for (int k = std::max(1, bin(lo, s.rate)); k < std::min(kBins, bin(hi, s.rate)); k++) {
            cross += w[m] * (r[k] * std::conj(l[k])).real();
            pl += w[m] * std::norm(l[k]);
            pr += w[m] * std::norm(r[k]);
        }
    }
    return cross / std::sqrt(pl * pr);
}

TEST(BinSharp, DiffuseNoiseHasTheLinearModesLevelAndTheSetsCoherence)
{
    NEED_SET();
    const Fixture& f = designed();
    const BFormat b = diffuse(64);
    const Averaged ours = sharp(f.sharp, b, kDiffuse).spectra(), lin = linear(f.design, b, kDiffuse).spectra();
    for (double fc : thirds(200))
        for (int e = 0; e < 2; e++) {
            const double d = db(bandSum(ours.psd[e], third(fc, -1), third(fc, 1), kRate)) -
                             db(bandSum(lin.psd[e], third(fc, -1), third(fc, 1), kRate));
            std::printf("%5.0f Hz ear %d: %+.2f dB against linear\n", fc, e, d);
            EXPECT_NEAR(d, 0, 1.5) << fc << " Hz, ear " << e;
        }
    for (double fc : octaves()) {
        const double lo = fc / std::sqrt(2.0), hi = std::min(fc * std::sqrt(2.0), kRate / 2);
        const double set = setCoherence(f.set, lo, hi);
        const double c = coherence(ours, lo, hi, kRate), cl = coherence(lin, lo, hi, kRate);
        std::printf("%5.0f Hz: coherence %.2f, linear %.2f, the set %.2f\n", fc, c, cl, set);
        EXPECT_NEAR(c, set, 0.15) << fc << " Hz";
    }
}

TEST(BinSharp, TwoSourcesInTheirOwnBandsEachKeepTheirSide)
{
    NEED_SET();
    const Fixture& f = designed();
    struct Source {
        double az, lo, hi;
    };
    const Source sources[] = {{30, 700, 1400}, {-30, 4000, 8000}};
    BFormat b;
    Averaged alone[2];
    for (int i = 0; i < 2; i++) {
        const int m = horizontal(f.set, sources[i].az);
        const Signal s = bandNoise(10 + i, sources[i].lo, sources[i].hi);
        addPlaneWave(b, s, &f.set.dir[3 * m]);
        alone[i] = measured(f.set, m, longSpectrum(s.data(), kLong)).spectra();
    }
    const Averaged both = sharp(f.sharp, b).spectra();
    for (int i = 0; i < 2; i++) {
        const Source& s = sources[i];
        const double ours = ild(both, s.lo, s.hi, kRate), own = ild(alone[i], s.lo, s.hi, kRate);
        std::printf("source at %+.0f deg, %.0f..%.0f Hz: ILD %+.2f dB, alone through the set %+.2f dB\n", s.az,
                    s.lo, s.hi, ours, own);
        EXPECT_GT(ours * s.az, 0) << s.az;
        EXPECT_NEAR(ours, own, 3.0) << s.az;
    }
}

// ------------------------------------------------------------ the object

std::vector<float> whiteNoise(size_t len, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0, 0.25f);
    std::vector<float> x(len);
    for (float& v : x) v = g(rng);
    return x;
}

// A rig whose set has loaded, in the mode its creation words give.
struct Ready : binrig::Rig {
    explicit Ready(const std::string& words) : binrig::Rig(words) { EXPECT_EQ(report(), "loaded 1 710 512 44100"); }
};

class BinSharpObject : public Loaded {};

// An impulse from a measured direction (45 degrees left): nothing before
// kSharpLatency samples (float rounding aside), then the measured HRIR as
// the linear mode equalises it, sample for sample.
TEST_F(BinSharpObject, RendersAnImpulseAsItsHrirKSharpLatencySamplesLate)
{
    NEED_SET();
    const Fixture& f = designed();
    const int m = horizontal(f.set, 45);
    const int n = orba::bin::designSize(f.set);
    std::vector<cplx> spectra;
    std::vector<double> w;
    double wsum;
    ASSERT_TRUE(orba::bin::equalisedSpectra(f.set, n, spectra, w, wsum, nullptr));
    Ready sharp("sharp");
    std::vector<float> click(4096, 0.0f);
    click[0] = 1;
    const double* u = &f.set.dir[3 * m];
    const auto out = sharp.run(binrig::planeWave(click, std::atan2(u[1], u[0]) * 180 / kPi, std::asin(u[2]) * 180 / kPi));
    orba::bin::RealFft<double> fft(n);
    for (int e = 0; e < 2; e++) {
        std::vector<double> re(n / 2 + 1), im(n / 2 + 1), h(n);
        for (int k = 0; k <= n / 2; k++) {
            re[k] = spectra[(2 * m + e) * static_cast<size_t>(n / 2 + 1) + k].real();
            im[k] = spectra[(2 * m + e) * static_cast<size_t>(n / 2 + 1) + k].imag();
        }
        fft.inverse(re.data(), im.data(), h.data());
        double peak = 0, before = 0, error = 0;
        for (double& v : h) peak = std::max(peak, std::fabs(v /= n));
        for (int t = 0; t < kSharpLatency; t++) before = std::max(before, std::fabs(double(out[e][t])));
        for (int t = 0; t < 400; t++) error = std::max(error, std::fabs(out[e][kSharpLatency + t] - h[t]));
        std::printf("ear %d: before the latency %.1f dB, then %.1f dB off the HRIR (both against its peak)\n", e,
                    db(before * before / (peak * peak)), db(error * error / (peak * peak)));
        EXPECT_LT(before, 1e-5 * peak) << "ear " << e;
        EXPECT_LT(error, 1e-3 * peak) << "ear " << e;
    }
    EXPECT_EQ(kSharpLatency, 512);  // as the help patch says
}

double largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from + 1; i < to; i++) s = std::max(s, std::fabs(double(x[i]) - x[i - 1]));
    return s;
}

TEST_F(BinSharpObject, SwitchesModeWithoutAStepLargerThanTheSignalsOwn)
{
    NEED_SET();
    Ready r("");
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); i++) tone[i] = static_cast<float>(0.5 * std::sin(2 * kPi * 200 * i / kRate));
    const auto in = binrig::planeWave(tone, 60, 0);
    r.flush();
    std::vector<float> out[2];
    const size_t toSharp = 172 * 64, toLinear = 413 * 64;
    for (size_t at = 0; at + 64 <= tone.size(); at += 64) {
        if (at == toSharp) r.o.sendSymbol("mode", "sharp");
        if (at == toLinear) r.o.sendSymbol("mode", "linear");
        for (int c = 0; c < 4; c++) std::copy_n(in[c].begin() + at, 64, r.buf[c].begin());
        r.o.perform();
        for (int e = 0; e < 2; e++) out[e].insert(out[e].end(), r.buf[4 + e].begin(), r.buf[4 + e].end());
    }
    // The sharp stretch differs from the linear one (a later, other rendering).
    Ready lin("");
    const auto ref = lin.run(in);
    double diff = 0;
    for (size_t i = 20000; i < 26000; i++) diff = std::max(diff, std::fabs(double(out[0][i]) - ref[0][i]));
    EXPECT_GT(diff, 0.05);
    for (int e = 0; e < 2; e++) {
        const double own = std::max(largestStep(out[e], 4410, toSharp), largestStep(out[e], 20000, toLinear));
        const double atSwitch = std::max(largestStep(out[e], toSharp, 20000), largestStep(out[e], toLinear, out[e].size()));
        std::printf("ear %d: largest step %.4f at the switches, %.4f of the signal's own\n", e, atSwitch, own);
        EXPECT_LE(atSwitch, 1.2 * own) << "ear " << e;
    }
}

double rms(const std::vector<float>& x, size_t from, size_t len)
{
    double p = 0;
    for (size_t i = from; i < from + len; i++) p += double(x[i]) * x[i];
    return std::sqrt(p / len);
}

TEST_F(BinSharpObject, RecoversFromBurstsOfSamplesThatAreNotFiniteWithinAFrame)
{
    NEED_SET();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float bursts[] = {nan, inf, -inf, 3e38f, 1e-40f};
    for (float bad : bursts) {
        Ready clean("sharp"), hit("sharp");
        auto in = binrig::planeWave(whiteNoise(32768, 4), 45, 0);
        const auto ref = clean.run(in);
        const size_t from = 8192, to = 9192;
        for (int c = 0; c < 4; c++)
            for (size_t i = from; i < to; i++) in[c][i] = bad;
        const auto out = hit.run(in);
        for (int e = 0; e < 2; e++) {
            for (size_t i = 0; i < out[e].size(); i++)
                ASSERT_TRUE(std::isfinite(out[e][i])) << bad << ": ear " << e << ", sample " << i;
            // One frame after the burst has come through, the level is back.
            const size_t back = to + kSharpLatency + orba::bin::kSharpFrame;
            EXPECT_NEAR(db(rms(out[e], back, 4096)), db(rms(ref[e], back, 4096)), 1.0) << bad << ": ear " << e;
        }
    }
}

// The creation words and the message: which ones start or switch to the
// parametric mode (its 512 samples of latency tell), and which are refused
// with one console line, leaving the mode as it was.
TEST_F(BinSharpObject, TakesSharpAfterTheFileOrAloneAndModeSharpOrLinear)
{
    NEED_SET();
    const auto in = binrig::planeWave(whiteNoise(8192, 5), 90, 0);
    // Sharp once the first 512 samples of a click's response are silent.
    auto isSharp = [&](Ready& r) {
        std::vector<float> click(4096, 0.0f);
        click[0] = 1;
        const auto out = r.run(binrig::planeWave(click, 90, 0));
        double early = 0;
        for (int t = 0; t < 400; t++) early = std::max(early, std::fabs(double(out[0][t])));
        return early < 1e-4;
    };
    const struct {
        const char* words;
        const char* message;  // then sent, if any
        bool sharp;
        int errors;
    } cases[] = {
        {"", nullptr, false, 0},
        {"sharp", nullptr, true, 0},
        {"/usr/share/libmysofa/default.sofa sharp", nullptr, true, 0},
        {"/usr/share/libmysofa/default.sofa", nullptr, false, 0},
        {"0", nullptr, false, 0},  // Pd's stand-in for no symbol
        {"/usr/share/libmysofa/default.sofa blunt", nullptr, false, 1},
        {"", "sharp", true, 0},
        {"sharp", "linear", false, 0},
        {"sharp", "blunt", true, 1},
        {"", "", false, 1},
    };
    for (const auto& c : cases) {
        const size_t before = host::errors().size();
        Ready r(c.words);
        if (c.message) r.o.sendSymbol("mode", c.message);
        const size_t errors = host::errors().size() - before;
        EXPECT_EQ(isSharp(r), c.sharp) << "[orbabin~ " << c.words << "], mode " << (c.message ? c.message : "-");
        EXPECT_EQ(errors, static_cast<size_t>(c.errors)) << c.words;
    }
}

// Created in the parametric mode, the object plays it from its first
// sample: nothing of the linear rendering before it.
TEST_F(BinSharpObject, CreatedSharpPlaysItFromTheFirstSample)
{
    NEED_SET();
    Ready r("sharp");
    const auto in = binrig::planeWave(std::vector<float>(2048, 0.0f), 90, 0);
    std::vector<float> out;
    for (int at = 0; at < 2048; at += 64) {
        for (int c = 0; c < 4; c++) std::fill(r.buf[c].begin(), r.buf[c].end(), 0.0f);
        if (at == 0) {
            r.buf[0][0] = 0.707f;
            r.buf[2][0] = 1;
        }
        r.o.perform();
        out.insert(out.end(), r.buf[4].begin(), r.buf[4].end());
    }
    double early = 0, late = 0;
    for (int t = 0; t < kSharpLatency; t++) early = std::max(early, std::fabs(double(out[t])));
    for (int t = kSharpLatency; t < 2048; t++) late = std::max(late, std::fabs(double(out[t])));
    EXPECT_LT(early, 1e-5 * late);
    EXPECT_GT(late, 0.1);
}

// A mode sent before the object's first block starts it as that creation
// word would: the same samples from the first one, with no fade between the
// two renderings.
TEST_F(BinSharpObject, AModeBeforeTheFirstBlockIsAsTheCreationWord)
{
    NEED_SET();
    const auto in = binrig::planeWave(whiteNoise(4096, 7), 90, 0);
    auto play = [&](Ready& r) {
        std::vector<float> out;
        for (size_t at = 0; at + 64 <= in[0].size(); at += 64) {
            for (int c = 0; c < 4; c++) std::copy_n(in[c].begin() + at, 64, r.buf[c].begin());
            r.o.perform();
            out.insert(out.end(), r.buf[4].begin(), r.buf[4].end());
        }
        return out;
    };
    const struct {
        const char* words;
        const char* message;
        const char* as;
    } cases[] = {{"", "sharp", "sharp"}, {"sharp", "linear", ""}};
    for (const auto& c : cases) {
        Ready sent(c.words), created(c.as);
        sent.o.sendSymbol("mode", c.message);
        EXPECT_EQ(play(sent), play(created)) << "[orbabin~ " << c.words << "], mode " << c.message;
    }
}

}  // namespace
