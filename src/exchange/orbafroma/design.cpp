#include "design.h"

#include <cmath>
#include <complex>
#include <cstdio>

#include "engine/constants.h"

namespace orba::froma {

namespace {

using Complex = std::complex<double>;

// The directions the design averages over: a Fibonacci spiral, near-uniform
// on the sphere, each point standing for the same area.
constexpr int kGrid = 240;
// Frequency points from 0 to half the rate.
constexpr int kBins = 256;
// Above 20 kHz the fit matters a hundred times less.
constexpr double kTopOfBand = 20000;
// The condition number beyond which four directions are taken as flat.
constexpr double kWorstCondition = 100;

constexpr double kDeg = kPi / 180;

void unit(double azDeg, double elDeg, double (&u)[3])
{
    const double a = azDeg * kDeg, e = elDeg * kDeg;
    u[0] = std::cos(a) * std::cos(e);
    u[1] = std::sin(a) * std::cos(e);
    u[2] = std::sin(e);
}

// Gauss-Jordan elimination with partial pivoting of the rows [A | B] of a
// (n rows of `width` numbers, A the first n columns): B becomes A^-1 B.
// False if A is singular.
bool eliminate(double* a, int n, int width)
{
    auto at = [&](int r, int c) -> double& { return a[r * width + c]; };
    for (int c = 0; c < n; c++) {
        int p = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(at(r, c)) > std::fabs(at(p, c))) p = r;
        if (!(std::fabs(at(p, c)) > 1e-300)) return false;
        if (p != c)
            for (int j = 0; j < width; j++) std::swap(at(p, j), at(c, j));
        const double d = at(c, c);
        for (int j = 0; j < width; j++) at(c, j) /= d;
        for (int r = 0; r < n; r++)
            if (r != c && at(r, c) != 0) {
                const double f = at(r, c);
                for (int j = 0; j < width; j++) at(r, j) -= f * at(c, j);
            }
    }
    return true;
}

bool invert(const double (&m)[4][4], double (&inv)[4][4])
{
    double a[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = m[i][j];
            a[i][4 + j] = i == j ? 1 : 0;
        }
    if (!eliminate(&a[0][0], 4, 8)) return false;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) inv[i][j] = a[i][4 + j];
    return true;
}

// The model's map from (S, sx S, sy S, sz S) to the capsules, rows per capsule.
void modelMap(const Config& c, double pattern, double (&m)[4][4])
{
    for (int q = 0; q < kCapsules; q++) {
        double u[3];
        capsuleAxis(c, q, u);
        m[q][0] = 1 - pattern;
        for (int k = 0; k < 3; k++) m[q][k + 1] = pattern * u[k];
    }
}

double frobenius(const double (&m)[4][4])
{
    double s = 0;
    for (auto& row : m)
        for (double v : row) s += v * v;
    return std::sqrt(s);
}

// The condition number of the model's map for a pattern (infinite if singular).
double condition(const Config& c, double pattern)
{
    double m[4][4], inv[4][4];
    modelMap(c, pattern, m);
    if (!invert(m, inv)) return INFINITY;
    return frobenius(m) * frobenius(inv);
}

// The matrix of the model itself: B-format from the capsules.
void modelMatrix(const Config& c, double (&d)[4][4])
{
    double m[4][4], inv[4][4];
    modelMap(c, c.pattern, m);
    invert(m, inv);
    for (int q = 0; q < kCapsules; q++) {
        d[0][q] = kOmni * inv[0][q];
        for (int k = 1; k < 4; k++) d[k][q] = inv[k][q];
    }
}

bool finite(double v) { return std::isfinite(v); }

// A gain in dB held under limitDb, smoothly: a gain g of at most 1 as it
// is, above 1 only its excess bent, 1 + e / (1 + (e / (L - 1))^4)^(1/4)
// with e = g - 1, which never passes L (a limit of 0 dB passes no boost).
double limited(double db, double limitDb)
{
    const double g = std::pow(10.0, db / 20), L = std::pow(10.0, limitDb / 20);
    if (g <= 1) return g;
    if (L <= 1) return 1;
    const double e = g - 1;
    return 1 + e / std::pow(1 + std::pow(e / (L - 1), 4), 0.25);
}

// Linear-phase taps h[-K..K] (symmetric, 2K + 1 of them) fitting the
// amplitude at the bins in the least-squares sense:
// A(f) = c0 + 2 sum c_m cos(2 pi f m / fs), m = 1..K, the bins above 20 kHz
// weighed a hundred times less.
void fitTaps(const double (&amp)[kBins + 1], int half, double sampleRate, double* taps)
{
    // The normal equations [A | b], size rows of size + 1 (symmetric and
    // well conditioned: the cosines are near-orthogonal on the bins).
    constexpr int N = kMaxHalf + 1;
    const int size = half + 1, width = size + 1;
    double normal[N * (N + 1)] = {};
    double basis[N];
    for (int k = 0; k <= kBins; k++) {
        const double x = static_cast<double>(k) / kBins;  // of half the rate
        const double weight = x * sampleRate / 2 > kTopOfBand ? 0.01 : 1;
        for (int m = 0; m < size; m++) basis[m] = (m ? 2 : 1) * std::cos(kPi * x * m);
        for (int i = 0; i < size; i++) {
            for (int j = 0; j < size; j++) normal[i * width + j] += weight * basis[i] * basis[j];
            normal[i * width + size] += weight * basis[i] * amp[k];
        }
    }
    eliminate(normal, size, width);
    double dc = 0;
    for (int m = 0; m < size; m++) {
        const double cm = normal[m * width + size];
        taps[half + m] = taps[half - m] = cm;
        dc += (m ? 2 : 1) * cm;
    }
    // 0 Hz exactly at its gain (the fit leaves it some 0.02 dB out): the
    // matrix is exact there, and the filters keep it so.
    for (int k = 0; k < 2 * half + 1; k++) taps[k] *= amp[0] / dc;
}

// The largest gain of symmetric taps over the bins, in dB.
double largestGainDb(const double* taps, int half)
{
    double top = 0;
    for (int k = 0; k <= kBins; k++) {
        double a = taps[half];
        for (int m = 1; m <= half; m++) a += 2 * taps[half + m] * std::cos(kPi * k * m / kBins);
        top = std::fmax(top, std::fabs(a));
    }
    return 20 * std::log10(top);
}

// The taps for gains in dB held under the limit: the fit may overshoot
// where the gains bend, so the gains are held lower by that much and
// fitted again, until the taps themselves stay within 0.01 dB of it.
void limitedTaps(const double (&db)[kBins + 1], double limitDb, int half, double sampleRate, double* taps)
{
    double amp[kBins + 1];
    double hold = limitDb;
    for (int round = 0; round < 8; round++) {
        for (int k = 0; k <= kBins; k++) amp[k] = limited(db[k], hold);
        fitTaps(amp, half, sampleRate, taps);
        const double over = largestGainDb(taps, half) - limitDb;
        if (over <= 0.01) return;
        hold -= over;
    }
}

}  // namespace

Config tetrahedron(double radiusMm)
{
    const double e = std::atan(1 / kSqrt2) / kDeg;  // 35.26°
    Config c;
    c.radiusMm = radiusMm;
    c.capsule[0] = {45, e};     // front left up
    c.capsule[1] = {-45, -e};   // front right down
    c.capsule[2] = {135, -e};   // back left down
    c.capsule[3] = {-135, e};   // back right up
    return c;
}

void capsuleAxis(const Config& c, int q, double (&u)[3])
{
    double v[3];
    unit(c.capsule[q].azimuth, c.capsule[q].elevation, v);
    switch (c.mount) {
    case Mount::Upright:
        u[0] = v[0], u[1] = v[1], u[2] = v[2];
        break;
    case Mount::UpsideDown:  // turned over about the front axis
        u[0] = v[0], u[1] = -v[1], u[2] = -v[2];
        break;
    case Mount::EndFire:  // its top to the front, its front face up
        u[0] = v[2], u[1] = -v[1], u[2] = v[0];
        break;
    }
}

double aliasingLimit(double radiusMm) { return kSpeedOfSound / (kTwoPi * radiusMm * 1e-3); }

int tapsAt(double sampleRate)
{
    int half = static_cast<int>(std::lround(0.2e-3 * sampleRate));
    if (half < kMinHalf) half = kMinHalf;
    if (half > kMaxHalf) half = kMaxHalf;
    return 2 * half + 1;
}

std::string check(const Config& c)
{
    char text[160];
    if (!finite(c.radiusMm) || c.radiusMm < kSmallestRadius || c.radiusMm > kLargestRadius) {
        std::snprintf(text, sizeof text, "radius %g mm: give %g to %g mm", c.radiusMm, kSmallestRadius,
                      kLargestRadius);
        return text;
    }
    for (int q = 0; q < kCapsules; q++)
        if (!finite(c.capsule[q].azimuth) || !finite(c.capsule[q].elevation) ||
            std::fabs(c.capsule[q].elevation) > 90) {
            std::snprintf(text, sizeof text, "capsule %d: direction %g %g: give an azimuth and an elevation from -90 to 90",
                          q + 1, c.capsule[q].azimuth, c.capsule[q].elevation);
            return text;
        }
    if (!finite(c.pattern) || c.pattern < kSmallestPattern || c.pattern > kLargestPattern) {
        std::snprintf(text, sizeof text, "pattern %g: give %g to %g (omni or figure-of-eight capsules cannot give both W and X Y Z)",
                      c.pattern, kSmallestPattern, kLargestPattern);
        return text;
    }
    if (!finite(c.limitDb) || c.limitDb < 0 || c.limitDb > kLargestLimit) {
        std::snprintf(text, sizeof text, "limit %g dB: give 0 to %g dB", c.limitDb, kLargestLimit);
        return text;
    }
    for (int q = 0; q < kCapsules; q++) {
        if (!finite(c.gainDb[q]) || std::fabs(c.gainDb[q]) > kLargestGain) {
            std::snprintf(text, sizeof text, "gain of capsule %d: %g dB: give -%g to %g dB", q + 1, c.gainDb[q],
                          kLargestGain, kLargestGain);
            return text;
        }
        if (!finite(c.delayUs[q]) || c.delayUs[q] < 0 || c.delayUs[q] > kMaxDelayUs) {
            std::snprintf(text, sizeof text, "delay of capsule %d: %g us: give 0 to %g us", q + 1, c.delayUs[q],
                          kMaxDelayUs);
            return text;
        }
    }
    if (condition(c, 0.5) > kWorstCondition) return "the four directions do not span space (W and X Y Z cannot be told apart)";
    if (condition(c, c.pattern) > kWorstCondition) {
        std::snprintf(text, sizeof text, "pattern %g: too close to omni or figure of eight for these directions",
                      c.pattern);
        return text;
    }
    return "";
}

Setting design(const Config& c, double sampleRate)
{
    Setting s;
    double d[4][4];
    modelMatrix(c, d);
    for (int k = 0; k < 4; k++) {
        const double sign = k > 0 && c.invert[k - 1] ? -1 : 1;
        for (int q = 0; q < kCapsules; q++) s.matrix[k][q] = sign * d[k][q] * std::pow(10.0, c.gainDb[q] / 20);
    }

    // Calibration delays: whole samples and a 4-point Lagrange fraction, every
    // capsule one sample later than asked so that the fraction has a sample
    // on either side.
    for (int q = 0; q < kCapsules; q++)
        if (c.delayUs[q] > 0) s.delays = true;
    if (s.delays)
        for (int q = 0; q < kCapsules; q++) {
            // (held within the line at rates beyond 1 MHz)
            const double samples = 1 + std::fmin(c.delayUs[q] * 1e-6 * sampleRate, kLine - 8);
            const int whole = static_cast<int>(std::floor(samples)) - 1;
            const double mu = samples - whole;  // in [1, 2)
            s.delayWhole[q] = whole;
            for (int k = 0; k < 4; k++) {
                double l = 1;
                for (int j = 0; j < 4; j++)
                    if (j != k) l *= (mu - j) / (k - j);
                s.delayTap[q][k] = l;
            }
        }

    s.taps = tapsAt(sampleRate);
    const int half = (s.taps - 1) / 2;
    for (int i = 0; i < s.taps; i++) s.w[i] = s.xyz[i] = i == half ? 1 : 0;
    if (!c.correction) return s;

    // The model's B-format level over the grid at each bin.
    double u[kCapsules][3];
    for (int q = 0; q < kCapsules; q++) capsuleAxis(c, q, u[q]);
    const double radius = c.radiusMm * 1e-3;
    const double binHz = sampleRate / 2 / kBins;
    Complex phasor[kGrid][kCapsules], step[kGrid][kCapsules];
    double gain[kGrid][kCapsules];
    const double golden = kPi * (1 + std::sqrt(5.0));
    for (int i = 0; i < kGrid; i++) {
        const double z = 1 - 2 * (i + 0.5) / kGrid, rho = std::sqrt(1 - z * z), ph = golden * (i + 0.5);
        const double dir[3] = {rho * std::cos(ph), rho * std::sin(ph), z};
        for (int q = 0; q < kCapsules; q++) {
            const double cq = u[q][0] * dir[0] + u[q][1] * dir[1] + u[q][2] * dir[2];
            gain[i][q] = (1 - c.pattern) + c.pattern * cq;
            phasor[i][q] = 1;
            const double lead = kTwoPi * binHz * radius * cq / kSpeedOfSound;
            step[i][q] = Complex(std::cos(lead), std::sin(lead));
        }
    }
    const double limit = aliasingLimit(c.radiusMm), blendFrom = limit / kSqrt2;
    double dbW[kBins + 1], dbXyz[kBins + 1];
    for (int k = 0; k <= kBins; k++) {
        double loW = INFINITY, hiW = -INFINITY, loX = INFINITY, hiX = -INFINITY, sumW = 0, sumX = 0;
        for (int i = 0; i < kGrid; i++) {
            Complex a[kCapsules];
            for (int q = 0; q < kCapsules; q++) a[q] = gain[i][q] * phasor[i][q];
            double pw = 0, px = 0;
            for (int r = 0; r < 4; r++) {
                Complex b = 0;
                for (int q = 0; q < kCapsules; q++) b += d[r][q] * a[q];
                (r ? px : pw) += std::norm(b);
            }
            pw /= kOmni * kOmni;  // the ideal: W² = 0.707², X² + Y² + Z² = 1
            loW = std::fmin(loW, pw), hiW = std::fmax(hiW, pw), sumW += pw;
            loX = std::fmin(loX, px), hiX = std::fmax(hiX, px), sumX += px;
            for (int q = 0; q < kCapsules; q++) phasor[i][q] *= step[i][q];
        }
        // Gains in dB: half way between the extremes below the limit, the
        // diffuse field's inverse from the limit up.
        const double f = k * binHz;
        const double t = f <= blendFrom ? 0 : f >= limit ? 1 : 0.5 - 0.5 * std::cos(kPi * std::log(f / blendFrom) / std::log(limit / blendFrom));
        const double midW = -5 * std::log10(loW * hiW), midX = -5 * std::log10(loX * hiX);
        const double diffW = -10 * std::log10(sumW / kGrid), diffX = -10 * std::log10(sumX / kGrid);
        dbW[k] = (1 - t) * midW + t * diffW;
        dbXyz[k] = (1 - t) * midX + t * diffX;
    }
    limitedTaps(dbW, c.limitDb, half, sampleRate, s.w);
    limitedTaps(dbXyz, c.limitDb, half, sampleRate, s.xyz);
    return s;
}

}  // namespace orba::froma
