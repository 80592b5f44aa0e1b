// orbabin~'s design heard against the set it comes from: every direction of
// Debian's default set (/usr/share/libmysofa/default.sofa, read at run time)
// as a plane wave in B-format (W = 0.707 s, X front, Y left, Z up) through
// the designed filters, against plain convolution with that direction's
// measured HRIR. The cues compared: interaural level differences (octave
// bands), interaural time (the peak of the ears' cross-correlation below
// 1.5 kHz) and the colouration above 6 kHz that varies with direction.
// The tests skip when the set is missing.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <vector>

#include "binaural/orbabin/design.h"
#include "binaural/orbabin/fft.h"
#include "cues.h"
#include "support.h"

namespace {

using namespace cues;

// The ears of one direction: measured, and rendered through the design.
struct Ears {
    std::vector<cplx> set[2], design[2];
};

struct Rendering {
    const orba::bin::HrirSet& s;
    std::vector<cplx> H[2][4];

    Rendering(const orba::bin::HrirSet& set, const orba::bin::Design& d) : s(set)
    {
        for (int e = 0; e < 2; e++)
            for (int c = 0; c < 4; c++) {
                std::vector<double> taps = d.filter[d.mirror ? 0 : e][c];
                if (d.mirror && e == 1 && c == 2)
                    for (double& t : taps) t = -t;
                spectrum(taps.data(), d.taps, H[e][c]);
            }
    }
    Ears ears(int m) const
    {
        Ears out;
        const double* u = &s.dir[3 * m];
        const double y[4] = {0.707, u[0], u[1], u[2]};
        for (int e = 0; e < 2; e++) {
            spectrum(s.at(m, e), s.taps, out.set[e]);
            out.design[e].assign(kBins, 0);
            for (int c = 0; c < 4; c++)
                for (int k = 0; k < kBins; k++) out.design[e][k] += y[c] * H[e][c][k];
        }
        return out;
    }
    int horizontal(double az) const { return cues::horizontal(s, az); }
};

double ild1k(const Ears& x, bool design, double rate)
{
    return ild(design ? x.design : x.set, 1000 / std::sqrt(2.0), 1000 * std::sqrt(2.0), rate);
}

// ---------------------------------------------------------- the horizon

TEST(BinCues, InterauralTimeRisesWithAzimuthAtEveryFifteenDegreesOnTheHorizon)
{
    NEED_SET();
    const Designed& f = designedSet();
    const Rendering r(f.set, f.design);
    double last[2] = {-1, -1};
    for (int az = 0; az <= 90; az += 15) {
        const Ears x = r.ears(r.horizontal(az));
        const double set = itd(x.set[0], x.set[1], kRate), ours = itd(x.design[0], x.design[1], kRate);
        std::printf("%2d deg: ITD %4.0f us, the set %4.0f us\n", az, 1e6 * ours, 1e6 * set);
        if (az == 0) {
            EXPECT_NEAR(ours, 0, 1e-6);
        } else {
            EXPECT_GT(set, last[0]) << az << " deg: the set itself";
            EXPECT_GT(ours, last[1]) << az << " deg";
        }
        last[0] = set;
        last[1] = ours;
    }
}

TEST(BinCues, LevelDifferenceAt1kHzIsWithin3dBOfTheSetsAt15To45Degrees)
{
    NEED_SET();
    const Designed& f = designedSet();
    const Rendering r(f.set, f.design);
    for (int az : {15, 30, 45}) {
        const Ears x = r.ears(r.horizontal(az));
        const double set = ild1k(x, false, kRate), ours = ild1k(x, true, kRate);
        std::printf("%2d deg: ILD at 1 kHz %5.2f dB, the set %5.2f dB\n", az, ours, set);
        EXPECT_GT(set, 0) << az;
        EXPECT_NEAR(ours, set, 3.0) << az << " deg";
    }
}

// ------------------------------------------------------- the whole set

struct Errors {
    std::vector<double> ild1k, ildAll, colour, itd;
    double diffuseLo = 0, diffuseHi = 0;
};

// Each direction counts once, as the set measured it.
Errors errors(const orba::bin::HrirSet& s, const orba::bin::Design& d)
{
    const Rendering r(s, d);
    Errors out;
    std::vector<double> octaves, thirds;
    for (double fc = 250; fc < 17000; fc *= 2) octaves.push_back(fc);
    for (double fc = 6300; fc < 17000; fc *= std::pow(2.0, 1.0 / 3)) thirds.push_back(fc);
    const int M = s.measurements;
    const size_t T = thirds.size();
    // Rendered less measured level, per direction, ear and third octave.
    std::vector<double> level(static_cast<size_t>(M) * 2 * T);
    for (int m = 0; m < M; m++) {
        const Ears x = r.ears(m);
        out.ild1k.push_back(std::fabs(ild1k(x, true, s.rate) - ild1k(x, false, s.rate)));
        for (double fc : octaves) {
            const double lo = fc / std::sqrt(2.0), hi = std::min(fc * std::sqrt(2.0), s.rate / 2);
            out.ildAll.push_back(std::fabs(ild(x.design, lo, hi, s.rate) - ild(x.set, lo, hi, s.rate)));
        }
        out.itd.push_back(std::fabs(itd(x.design[0], x.design[1], s.rate) - itd(x.set[0], x.set[1], s.rate)));
        for (int e = 0; e < 2; e++)
            for (size_t b = 0; b < T; b++) {
                const double lo = thirds[b] * std::pow(2.0, -1.0 / 6), hi = thirds[b] * std::pow(2.0, 1.0 / 6);
                level[(static_cast<size_t>(m) * 2 + e) * T + b] =
                    db(power(x.design[e], lo, hi, s.rate)) - db(power(x.set[e], lo, hi, s.rate));
            }
    }
    // The colouration that varies with direction: the level error less its
    // mean over the directions, which the diffuse-field equaliser sets.
    for (int e = 0; e < 2; e++)
        for (size_t b = 0; b < T; b++) {
            double mean = 0;
            for (int m = 0; m < M; m++) mean += level[(static_cast<size_t>(m) * 2 + e) * T + b] / M;
            for (int m = 0; m < M; m++)
                out.colour.push_back(std::fabs(level[(static_cast<size_t>(m) * 2 + e) * T + b] - mean));
        }
    // Diffuse sound (W power 1/2, X Y Z 1/3 each) in third octaves from
    // 200 Hz to 16 kHz, about its mean.
    std::vector<double> diffuse;
    for (double fc = 200; fc < 17000; fc *= std::pow(2.0, 1.0 / 3)) {
        const double lo = fc * std::pow(2.0, -1.0 / 6), hi = fc * std::pow(2.0, 1.0 / 6);
        double p = 0;
        for (int e = 0; e < 2; e++)
            for (int c = 0; c < 4; c++) p += (c == 0 ? 0.5 : 1 / 3.0) * power(r.H[e][c], lo, hi, s.rate) / (hi - lo);
        diffuse.push_back(db(p));
    }
    double mean = 0;
    for (double v : diffuse) mean += v / diffuse.size();
    out.diffuseLo = *std::min_element(diffuse.begin(), diffuse.end()) - mean;
    out.diffuseHi = *std::max_element(diffuse.begin(), diffuse.end()) - mean;
    return out;
}

TEST(BinCues, ErrorsOverEveryDirectionOfTheSetStayWithinTheirAims)
{
    NEED_SET();
    const Designed& f = designedSet();
    const Errors e = errors(f.set, f.design);
    const double ild1kMedian = percentile(e.ild1k, 0.5), ild1k95 = percentile(e.ild1k, 0.95);
    const double ildAll95 = percentile(e.ildAll, 0.95), colour95 = percentile(e.colour, 0.95);
    std::printf("ILD at 1 kHz: median %.2f dB, 95th percentile %.2f dB\n", ild1kMedian, ild1k95);
    std::printf("ILD in octaves 250 Hz .. 16 kHz: median %.2f dB, 95th percentile %.2f dB\n",
                percentile(e.ildAll, 0.5), ildAll95);
    std::printf("colouration above 6 kHz: median %.2f dB, 95th percentile %.2f dB\n", percentile(e.colour, 0.5),
                colour95);
    std::printf("ITD: median %.0f us, 95th percentile %.0f us\n", 1e6 * percentile(e.itd, 0.5),
                1e6 * percentile(e.itd, 0.95));
    std::printf("diffuse field: %+.2f .. %+.2f dB\n", e.diffuseLo, e.diffuseHi);
    EXPECT_LE(ild1kMedian, 1.5);
    EXPECT_LE(ild1k95, 3.5);
    EXPECT_LE(ildAll95, 7.5);
    EXPECT_LE(colour95, 10.0);
    EXPECT_GE(e.diffuseLo, -1.5);
    EXPECT_LE(e.diffuseHi, 1.5);
}

}  // namespace

namespace {

// ------------------------------------------------ sets without a level

// A set of `taps`-sample IRs on 50 directions spread over the sphere, every
// IR `make(measurement, ear)` placed at its start.
orba::bin::HrirSet synthetic(double (*make)(int m, int ear, int t))
{
    orba::bin::HrirSet s;
    s.measurements = 50;
    s.taps = 64;
    s.rate = 44100;
    for (int m = 0; m < s.measurements; m++) {
        const double z = 1 - (2.0 * m + 1) / s.measurements, r = std::sqrt(1 - z * z);
        s.dir.insert(s.dir.end(), {r * std::cos(2.4 * m), r * std::sin(2.4 * m), z});
    }
    s.ir.resize(static_cast<size_t>(s.measurements) * 2 * s.taps);
    for (int m = 0; m < s.measurements; m++)
        for (int e = 0; e < 2; e++)
            for (int t = 0; t < s.taps; t++) s.ir[(2 * static_cast<size_t>(m) + e) * s.taps + t] = make(m, e, t);
    return s;
}

// Whatever finite samples a set holds (a file's are 32-bit floats), the
// filters are finite; a silent set gives silent filters.
TEST(BinDesignLimits, EveryFiniteSetGivesFiniteFilters)
{
    const struct {
        const char* name;
        double (*make)(int, int, int);
        bool silent;
    } cases[] = {
        {"silent", [](int, int, int) { return 0.0; }, true},
        {"one click in one ear of one direction", [](int m, int e, int t) { return m == 7 && e == 1 && t == 3 ? 1.0 : 0.0; }, false},
        {"right ear silent", [](int, int e, int t) { return e == 0 && t == 2 ? 0.5 : 0.0; }, false},
        {"the largest float", [](int m, int, int t) { return t == m % 8 ? 3.4028234663852886e38 : 0.0; }, false},
        {"the smallest float", [](int m, int, int t) { return t == m % 8 ? 1.401298464324817e-45 : 0.0; }, false},
    };
    for (const auto& c : cases) {
        const orba::bin::HrirSet set = synthetic(c.make);
        orba::bin::Design d;
        ASSERT_TRUE(orba::bin::design(set, orba::bin::Method::MagLS, d)) << c.name;
        bool finite = true, zero = true;
        for (int e = 0; e < 2; e++)
            for (int ch = 0; ch < 4; ch++) {
                ASSERT_EQ(d.filter[e][ch].size(), static_cast<size_t>(set.taps)) << c.name;
                for (double v : d.filter[e][ch]) {
                    finite = finite && std::isfinite(v);
                    zero = zero && v == 0;
                }
            }
        EXPECT_TRUE(finite) << c.name;
        if (c.silent) {
            EXPECT_TRUE(zero) << c.name;
        }
    }
}

}  // namespace
