#include "design.h"

#include <mysofa.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/constants.h"
#include "fft.h"
#include "sofalib.h"

namespace orba::bin {

bool aborted(const std::atomic<bool>* abort) { return abort && abort->load(std::memory_order_relaxed); }

namespace {

using cplx = std::complex<double>;

std::atomic<bool> gHold{false};

// The W weight of a source, as the encoder gives it.
constexpr double kW = 0.707;
// Least squares below, magnitude least squares above. First order holds the
// phase of a head about 8.75 cm in radius up to about c / (2 pi r) = 0.6 kHz;
// fitted higher, least squares pulls the far ear's level down and overstates
// the level difference of sources near the front (at 1.5 kHz: 15 dB at 30
// degrees where the head gives 6.5).
constexpr double kCutoffHz = 700;
// Above the cutoff each direction's squared error counts in proportion to
// |h|^-kRelative (|h| relative to the bin's rms over the directions), so the
// far ear, the quieter, is not fitted only in absolute terms; measurements
// more than 40 dB below the rms count as 40 dB below.
constexpr double kRelative = 0.75;
constexpr double kRelativeFloor = 0.01;
// At most 120 dB of make-up in the diffuse-field step.
constexpr double kMaxDiffuseGain = 1e6;
// Weight of the holes' "quiet" target against the measured area, and the
// Tikhonov term relative to the mean diagonal of the normal matrix.
constexpr double kHoleWeight = 0.5;
constexpr double kTikhonov = 1e-4;
// Quadrature points on the sphere (a Fibonacci lattice).
constexpr int kQuadraturePoints = 16384;

std::string format(const char* fmt, double a, double b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

std::string loadError(int err)
{
    switch (err) {
    case MYSOFA_INVALID_FORMAT: return "not a SOFA file";
    case MYSOFA_UNSUPPORTED_FORMAT: return "a SOFA/HDF5 layout libmysofa cannot read";
    case MYSOFA_NO_MEMORY: return "out of memory while reading";
    case MYSOFA_READ_ERROR: return "cannot read the file";
    default: return format("libmysofa cannot read it (error %g)", err);
    }
}

// libmysofa, opened when first needed rather than linked: the library then
// loads (and its other objects work) where libmysofa1 is missing, and builds
// for other processors need only its header.
struct Mysofa {
    decltype(&mysofa_load) load = nullptr;
    decltype(&mysofa_check) check = nullptr;
    decltype(&mysofa_getAttribute) getAttribute = nullptr;
    decltype(&mysofa_resample) resample = nullptr;
    decltype(&mysofa_tocartesian) tocartesian = nullptr;
    decltype(&mysofa_free) free = nullptr;
    bool ok = false;
};

template <class F>
void symbol(void* lib, const char* name, F& f)
{
    f = reinterpret_cast<F>(sofaSymbol(lib, name));
}

const Mysofa& mysofa()
{
    static const Mysofa m = [] {
        Mysofa m;
        void* lib = openSofaLibrary();
        if (!lib) return m;
        symbol(lib, "mysofa_load", m.load);
        symbol(lib, "mysofa_check", m.check);
        symbol(lib, "mysofa_getAttribute", m.getAttribute);
        symbol(lib, "mysofa_resample", m.resample);
        symbol(lib, "mysofa_tocartesian", m.tocartesian);
        symbol(lib, "mysofa_free", m.free);
        m.ok = m.load && m.check && m.getAttribute && m.resample && m.tocartesian && m.free;
        return m;
    }();
    return m;
}

struct SofaFile {
    MYSOFA_HRTF* h = nullptr;
    ~SofaFile() { if (h) mysofa().free(h); }
};

std::string attribute(MYSOFA_ATTRIBUTE* list, const char* name)
{
    const char* v = mysofa().getAttribute(list, const_cast<char*>(name));
    return v ? v : "";
}

// Direction u mirrored left to right.
bool sameDirection(const double* a, const double* b, double ySign)
{
    return std::fabs(a[0] - b[0]) < 1e-4 && std::fabs(a[1] - ySign * b[1]) < 1e-4 && std::fabs(a[2] - b[2]) < 1e-4;
}

// Right ear of every measurement equal (to float rounding) to the left ear of
// its mirror image.
bool mirrorSymmetric(const HrirSet& s)
{
    double peak = 0;
    for (double v : s.ir) peak = std::max(peak, std::fabs(v));
    const double tol = 1e-6 * peak;
    for (int m = 0; m < s.measurements; m++) {
        int j = -1;
        for (int k = 0; k < s.measurements && j < 0; k++)
            if (sameDirection(&s.dir[3 * m], &s.dir[3 * k], -1)) j = k;
        if (j < 0) return false;
        const double* l = s.at(m, 0);
        const double* r = s.at(j, 1);
        for (int t = 0; t < s.taps; t++)
            if (std::fabs(l[t] - r[t]) > tol) return false;
    }
    return true;
}

int nextPow2(int n)
{
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// Solves the 4 x 4 system a x = b in place (a is destroyed); Gauss-Jordan
// with partial pivoting. The matrices here are symmetric positive definite.
void solve4(double a[4][4], double inv[4][4])
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) inv[i][j] = i == j;
    for (int c = 0; c < 4; c++) {
        int p = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        for (int j = 0; j < 4; j++) {
            std::swap(a[c][j], a[p][j]);
            std::swap(inv[c][j], inv[p][j]);
        }
        const double d = a[c][c];
        for (int j = 0; j < 4; j++) {
            a[c][j] /= d;
            inv[c][j] /= d;
        }
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int j = 0; j < 4; j++) {
                a[r][j] -= f * a[c][j];
                inv[r][j] -= f * inv[c][j];
            }
        }
    }
}

// The four channels' responses at one bin that fit `goal` over the
// directions (basis rows Y, 4 per direction) under the weights v, with the
// holes taken as quiet at kHoleWeight times the weights' mean and the
// Tikhonov term relative to the normal matrix's mean diagonal.
void fitBin(const std::vector<double>& Y, const std::vector<double>& v, const std::vector<cplx>& goal,
            const double hole[4][4], double wsum, cplx out[4])
{
    const size_t M = v.size();
    double g[4][4] = {}, vsum = 0;
    cplx b[4] = {};
    for (size_t m = 0; m < M; m++) {
        const double* y = &Y[4 * m];
        vsum += v[m];
        for (int i = 0; i < 4; i++) {
            b[i] += v[m] * y[i] * goal[m];
            for (int j = 0; j < 4; j++) g[i][j] += v[m] * y[i] * y[j];
        }
    }
    const double trace = (g[0][0] + g[1][1] + g[2][2] + g[3][3]) / 4;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) g[i][j] += kHoleWeight * vsum / wsum * hole[i][j];
        g[i][i] += kTikhonov * trace;
    }
    double inv[4][4];
    solve4(g, inv);
    for (int i = 0; i < 4; i++) {
        out[i] = 0;
        for (int j = 0; j < 4; j++) out[i] += inv[i][j] * b[j];
    }
}

void basis(const double* u, double y[4])
{
    y[0] = kW;
    y[1] = u[0];
    y[2] = u[1];
    y[3] = u[2];
}

// Fibonacci lattice point q of `count`, a unit vector.
void latticePoint(int q, int count, double p[3])
{
    const double golden = 2.399963229728653;  // pi (3 - sqrt 5)
    const double z = 1 - (2.0 * q + 1) / count;
    const double r = std::sqrt(std::max(0.0, 1 - z * z));
    p[0] = r * std::cos(golden * q);
    p[1] = r * std::sin(golden * q);
    p[2] = z;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

int nearest(const HrirSet& s, const double* p, double* best = nullptr)
{
    int m = 0;
    double d = -2;
    for (int k = 0; k < s.measurements; k++) {
        const double c = dot(p, &s.dir[3 * k]);
        if (c > d) {
            d = c;
            m = k;
        }
    }
    if (best) *best = d;
    return m;
}

// The widest of the angles from a measurement to its nearest neighbour, as
// a cosine: the grid's own spacing.
double widestSpacingCos(const HrirSet& s)
{
    double widest = 1;
    for (int m = 0; m < s.measurements; m++) {
        double nn = -2;
        for (int k = 0; k < s.measurements; k++)
            if (k != m) nn = std::max(nn, dot(&s.dir[3 * m], &s.dir[3 * k]));
        widest = std::min(widest, nn);
    }
    return widest;
}

// Third-octave smoothing of a power spectrum over bins 1..; bin 0 kept.
std::vector<double> smoothThirdOctave(const std::vector<double>& p)
{
    const int bins = static_cast<int>(p.size());
    std::vector<double> sum(bins + 1, 0);
    for (int k = 0; k < bins; k++) sum[k + 1] = sum[k] + p[k];
    std::vector<double> out(bins);
    out[0] = p[0];
    const double f = std::pow(2.0, 1.0 / 6);
    for (int k = 1; k < bins; k++) {
        const int lo = std::max(1, static_cast<int>(std::floor(k / f)));
        const int hi = std::min(bins - 1, static_cast<int>(std::ceil(k * f)));
        out[k] = (sum[hi + 1] - sum[lo]) / (hi - lo + 1);
    }
    return out;
}

// The minimum-phase spectrum (bins 0..n/2) whose magnitude is `mag`.
std::vector<cplx> minimumPhase(const std::vector<double>& mag, int n)
{
    const int bins = n / 2 + 1;
    std::vector<double> re(n), im(n, 0);
    for (int k = 0; k < bins; k++) re[k] = std::log(mag[k]);
    for (int k = bins; k < n; k++) re[k] = re[n - k];
    ComplexFft<double> fft(n);
    fft.transform(re.data(), im.data(), true);
    // Real cepstrum folded onto positive quefrencies.
    for (int q = 0; q < n; q++) {
        const double c = re[q] / n;
        re[q] = (q == 0 || q == n / 2) ? c : (q < n / 2 ? 2 * c : 0);
        im[q] = 0;
    }
    fft.transform(re.data(), im.data(), false);
    std::vector<cplx> out(bins);
    for (int k = 0; k < bins; k++) out[k] = std::exp(cplx(re[k], im[k]));
    return out;
}

}  // namespace

void holdLoads(bool hold) { gHold.store(hold); }

std::string checkSizes(long measurements, long receivers, long taps, double rate)
{
    if (measurements <= 0) return "no measurements";
    if (measurements < kMinMeasurements) return format("only %g measurements (at least %g needed)", measurements, kMinMeasurements);
    if (measurements > kMaxMeasurements) return format("%g measurements (at most %g)", measurements, kMaxMeasurements);
    if (receivers == 1) return "one ear only (two receivers needed)";
    if (receivers != 2) return format("%g receivers (two ears needed)", receivers);
    if (taps < kMinTaps || taps > kMaxTaps) return format("IRs of %g samples (%g to 16384 allowed)", taps, kMinTaps);
    if (!(rate >= kMinRate && rate <= kMaxRate)) return format("a sample rate of %g Hz (8000 to %g allowed)", rate, kMaxRate);
    return "";
}

std::string readSofa(const char* path, double rate, HrirSet& set, const std::atomic<bool>* abort)
{
    if (!(rate >= kMinRate && rate <= kMaxRate)) return format("cannot design for %g Hz", rate);
    if (!mysofa().ok) return noSofaLibrary();
    SofaFile f;
    int err = 0;
    f.h = mysofa().load(path, &err);
    if (!f.h) return loadError(err);
    MYSOFA_HRTF* h = f.h;
    const std::string conv = attribute(h->attributes, "SOFAConventions");
    if (conv != "SimpleFreeFieldHRIR")
        return "SOFA convention \"" + conv + "\", not SimpleFreeFieldHRIR";
    const double fileRate = h->DataSamplingRate.elements >= 1 ? h->DataSamplingRate.values[0] : 0;
    std::string bad = checkSizes(h->M, h->R, h->N, fileRate);
    if (!bad.empty()) return bad;
    err = mysofa().check(h);
    if (err != MYSOFA_OK) return format("not a valid SimpleFreeFieldHRIR set (libmysofa check %g)", err);
    if (h->DataIR.elements != h->M * h->R * h->N) return "its IR data do not match its sizes";
    if (aborted(abort)) return "aborted";
    if (std::fabs(fileRate - rate) > 0.5) {
        if (mysofa().resample(h, static_cast<float>(rate)) != MYSOFA_OK)
            return format("cannot resample from %g Hz to %g Hz", fileRate, rate);
        if (static_cast<long>(h->N) > kMaxTaps) return format("IRs of %g samples once resampled (at most %g)", h->N, kMaxTaps);
    }
    if (aborted(abort)) return "aborted";
    mysofa().tocartesian(h);

    // Per-receiver or per-measurement delays (samples) go into the IRs.
    const int M = static_cast<int>(h->M), N = static_cast<int>(h->N);
    const unsigned delays = h->DataDelay.elements;
    const bool perMeasurement = delays == h->M * 2u;
    auto delayOf = [&](int m, int e) -> int {
        if (delays != 2 && !perMeasurement) return 0;
        const float d = h->DataDelay.values[perMeasurement ? 2 * m + e : e];
        return std::isfinite(d) && d > 0 ? static_cast<int>(std::lround(d)) : 0;
    };
    int longest = 0;
    for (int m = 0; m < M; m++)
        for (int e = 0; e < 2; e++) longest = std::max(longest, delayOf(m, e));
    if (N + longest > kMaxTaps) return format("IRs of %g samples with their delays (at most %g)", N + longest, kMaxTaps);

    set.measurements = M;
    set.taps = N + longest;
    set.rate = rate;
    set.dir.assign(3 * M, 0);
    set.ir.assign(static_cast<size_t>(M) * 2 * set.taps, 0);
    for (int m = 0; m < M; m++) {
        const float* p = h->SourcePosition.values + 3 * m;
        const double len = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
        if (!(len > 0) || !std::isfinite(len)) return "a measurement without a direction";
        for (int c = 0; c < 3; c++) set.dir[3 * m + c] = p[c] / len;
        for (int e = 0; e < 2; e++) {
            const float* src = h->DataIR.values + (static_cast<size_t>(m) * 2 + e) * N;
            double* dst = set.ir.data() + (static_cast<size_t>(m) * 2 + e) * set.taps + delayOf(m, e);
            for (int t = 0; t < N; t++) {
                if (!std::isfinite(src[t])) return "samples that are not finite";
                dst[t] = src[t];
            }
        }
    }
    set.mirror = mirrorSymmetric(set);
    if (aborted(abort)) return "aborted";
    while (gHold.load() && !aborted(abort)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return aborted(abort) ? "aborted" : "";
}

double quadrature(const HrirSet& s, std::vector<double>& weights)
{
    weights.assign(s.measurements, 0);
    // A little over the widest spacing, so that points just between two rings
    // of the grid count as covered.
    const double capCos = std::cos(std::acos(std::max(-1.0, std::min(1.0, widestSpacingCos(s)))) * 1.05);
    int holes = 0;
    for (int q = 0; q < kQuadraturePoints; q++) {
        double p[3], best;
        latticePoint(q, kQuadraturePoints, p);
        const int m = nearest(s, p, &best);
        if (best >= capCos) weights[m] += 1.0 / kQuadraturePoints;
        else holes++;
    }
    return static_cast<double>(holes) / kQuadraturePoints;
}

bool equalisedSpectra(const HrirSet& s, int n, std::vector<std::complex<double>>& spectra, std::vector<double>& w,
                      double& wsum, const std::atomic<bool>* abort)
{
    const int M = s.measurements;
    const int bins = n / 2 + 1;
    quadrature(s, w);
    wsum = 0;
    for (double v : w) wsum += v;
    if (!(wsum > 0)) return false;
    if (aborted(abort)) return false;

    // Spectra of every IR.
    RealFft<double> fft(n);
    std::vector<double> buf(n), re(bins), im(bins);
    spectra.assign(static_cast<size_t>(M) * 2 * bins, 0);
    auto S = [&](int m, int e) { return spectra.data() + (static_cast<size_t>(m) * 2 + e) * bins; };
    for (int m = 0; m < M; m++)
        for (int e = 0; e < 2; e++) {
            std::fill(buf.begin(), buf.end(), 0.0);
            std::copy_n(s.at(m, e), std::min(s.taps, n), buf.begin());
            fft.forward(buf.data(), re.data(), im.data());
            cplx* d = S(m, e);
            for (int k = 0; k < bins; k++) d[k] = cplx(re[k], im[k]);
        }
    if (aborted(abort)) return false;

    // Diffuse-field equalisation: the weighted mean power of both ears over
    // the measured area, smoothed, inverted with at most 30 dB of lift. A
    // silent set is left as it is (its inverse would be infinite).
    std::vector<double> df(bins, 0);
    for (int m = 0; m < M; m++)
        for (int e = 0; e < 2; e++) {
            const cplx* d = S(m, e);
            for (int k = 0; k < bins; k++) df[k] += w[m] / wsum * 0.5 * std::norm(d[k]);
        }
    const std::vector<double> smooth = smoothThirdOctave(df);
    const double peak = *std::max_element(smooth.begin(), smooth.end());
    std::vector<double> eqMag(bins, 1.0);
    if (peak > 0)
        for (int k = 0; k < bins; k++) eqMag[k] = 1 / std::sqrt(std::max(smooth[k], peak * 1e-3));
    const std::vector<cplx> eq = minimumPhase(eqMag, n);
    for (int m = 0; m < M; m++)
        for (int e = 0; e < 2; e++) {
            cplx* d = S(m, e);
            for (int k = 0; k < bins; k++) d[k] *= eq[k];
        }
    return !aborted(abort);
}

double endFade(int t, int taps)
{
    const int fade = std::max(1, taps / 8);
    const int left = taps - 1 - t;
    return left < fade ? 0.5 - 0.5 * std::cos(orba::kPi * (left + 0.5) / fade) : 1.0;
}

int designSize(const HrirSet& s) { return std::max(256, nextPow2(2 * s.taps)); }

bool design(const HrirSet& s, Method method, Design& out, const std::atomic<bool>* abort)
{
    const int M = s.measurements;
    const int n = designSize(s);
    const int bins = n / 2 + 1;
    const int ears = s.mirror ? 1 : 2;

    std::vector<double> w;
    double wsum = 0;
    std::vector<cplx> spectra;
    if (!equalisedSpectra(s, n, spectra, w, wsum, abort)) return false;
    auto S = [&](int m, int e) { return spectra.data() + (static_cast<size_t>(m) * 2 + e) * bins; };
    RealFft<double> fft(n);
    std::vector<double> buf(n), re(bins), im(bins);

    // The holes' normal matrix: the lattice points no measurement covers.
    double hole[4][4] = {};
    {
        const double capCos = std::cos(std::acos(std::max(-1.0, std::min(1.0, widestSpacingCos(s)))) * 1.05);
        for (int q = 0; q < kQuadraturePoints; q++) {
            double p[3], best, y[4];
            latticePoint(q, kQuadraturePoints, p);
            nearest(s, p, &best);
            if (best >= capCos) continue;
            basis(p, y);
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++) hole[i][j] += y[i] * y[j] / kQuadraturePoints;
        }
    }
    if (aborted(abort)) return false;

    // The equalised set's own diffuse-field power at each ear, the
    // rendering's target (the same for both ears of a mirror-symmetric set).
    std::vector<double> target[2] = {std::vector<double>(bins, 0), std::vector<double>(bins, 0)};
    for (int m = 0; m < M; m++)
        for (int e = 0; e < 2; e++) {
            const cplx* d = S(m, e);
            for (int k = 0; k < bins; k++) target[e][k] += w[m] / wsum * std::norm(d[k]);
        }

    std::vector<cplx> H[2][4];
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++) H[e][c].assign(bins, 0);

    if (method == Method::VirtualCube) {
        for (int sx = -1; sx <= 1; sx += 2)
            for (int sy = -1; sy <= 1; sy += 2)
                for (int sz = -1; sz <= 1; sz += 2) {
                    const double v[3] = {sx / std::sqrt(3.0), sy / std::sqrt(3.0), sz / std::sqrt(3.0)};
                    const int m = nearest(s, v);
                    // Basic decoding: speaker gain (W / 0.707 + 3 v . (X, Y, Z)) / 8.
                    const double g[4] = {1 / (8 * kW), 3 * v[0] / 8, 3 * v[1] / 8, 3 * v[2] / 8};
                    for (int e = 0; e < ears; e++)
                        for (int c = 0; c < 4; c++)
                            for (int k = 0; k < bins; k++) H[e][c][k] += g[c] * S(m, e)[k];
                }
    } else {
        std::vector<double> Y(4 * static_cast<size_t>(M));
        for (int m = 0; m < M; m++) basis(&s.dir[3 * m], &Y[4 * static_cast<size_t>(m)]);
        const int cutoff = method == Method::MagLS ? static_cast<int>(std::ceil(kCutoffHz * n / s.rate)) : bins;
        std::vector<cplx> goal(M);
        std::vector<double> v(M);
        // Above the cutoff the phase target is the rendering's own phase one
        // bin below, advanced by the group delay it had below the cutoff:
        // without that advance the group delay would fall to zero and half of
        // each filter would wrap round to before time zero.
        cplx advance = 1;
        for (int e = 0; e < ears; e++)
            for (int k = 0; k < bins; k++) {
                if (k == cutoff && cutoff < bins) {
                    const int k0 = std::max(1, cutoff / 3);
                    double phase = 0;
                    for (int j = k0; j < cutoff; j++) phase += std::arg(H[e][0][j] * std::conj(H[e][0][j - 1]));
                    const double delay = -phase / (cutoff - k0);  // radians per bin
                    advance = std::polar(1.0, -std::max(0.0, delay));
                }
                if ((k & 63) == 0 && aborted(abort)) return false;
                const bool magnitude = k >= cutoff && k > 0;
                double ms = 0;
                for (int m = 0; m < M; m++) ms += w[m] / wsum * std::norm(S(m, e)[k]);
                const double rms = std::sqrt(ms);
                for (int m = 0; m < M; m++) {
                    const cplx h = S(m, e)[k];
                    v[m] = w[m];
                    if (!magnitude) {
                        goal[m] = h;
                        continue;
                    }
                    cplx r = 0;
                    for (int c = 0; c < 4; c++) r += Y[4 * m + c] * H[e][c][k - 1];
                    goal[m] = std::polar(std::abs(h), std::arg(r * advance));
                    if (rms > 0) v[m] *= std::pow(std::max(std::abs(h) / rms, kRelativeFloor), -kRelative);
                }
                cplx fit[4];
                fitBin(Y, v, goal, hole, wsum, fit);
                for (int c = 0; c < 4; c++) H[e][c][k] = fit[c];
            }
        if (method == Method::MagLS) {
            // The diffuse field of the rendering (W power 1/2, X Y Z 1/3 each)
            // as loud as the equalised set's, bin by bin.
            for (int e = 0; e < ears; e++)
                for (int k = 0; k < bins; k++) {
                    const double p = kW * kW * std::norm(H[e][0][k]) +
                                     (std::norm(H[e][1][k]) + std::norm(H[e][2][k]) + std::norm(H[e][3][k])) / 3;
                    const double gain = p > 0 ? std::min(std::sqrt(target[e][k] / p), kMaxDiffuseGain) : 0;
                    for (int c = 0; c < 4; c++) H[e][c][k] *= gain;
                }
        }
    }

    // Back to the time domain, cut to the set's length with a short fade.
    out.rate = s.rate;
    out.taps = s.taps;
    out.measurements = M;
    out.mirror = s.mirror;
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++) {
            out.filter[e][c].clear();
            if (e >= ears) continue;
            for (int k = 0; k < bins; k++) {
                re[k] = H[e][c][k].real();
                im[k] = H[e][c][k].imag();
            }
            fft.inverse(re.data(), im.data(), buf.data());
            std::vector<double>& f = out.filter[e][c];
            f.resize(s.taps);
            for (int t = 0; t < s.taps; t++) f[t] = buf[t] / n * endFade(t, s.taps);
        }
    return !aborted(abort);
}

}  // namespace orba::bin
