#include "design.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "engine/constants.h"

namespace orba::spk {

namespace {


double wrapAzimuth(double az)
{
    double a = std::fmod(az, 360.0);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

struct Unit {
    double x, y, z;
};

Unit unit(const Direction& d)
{
    const double az = d.az * value::dToR, el = d.el * value::dToR;
    return {std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
}

// Eigenvalues and vectors of a symmetric K x K matrix (K <= 4), by Jacobi
// rotations: columns of v are the vectors.
template <int K>
void eigenSymmetric(double (&a)[K][K], double (&v)[K][K], double (&lambda)[K])
{
    for (int i = 0; i < K; i++)
        for (int j = 0; j < K; j++) v[i][j] = i == j;
    for (int sweep = 0; sweep < 60; sweep++) {
        double off = 0;
        for (int p = 0; p < K; p++)
            for (int q = p + 1; q < K; q++) off += a[p][q] * a[p][q];
        if (off < 1e-30) break;
        for (int p = 0; p < K; p++)
            for (int q = p + 1; q < K; q++) {
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < K; k++) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < K; k++) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < K; k++) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < K; i++) lambda[i] = a[i][i];
}

// K = 3: circular harmonics 1, sqrt2 cos, sqrt2 sin (orthonormal over the
// circle); K = 4: 1, sqrt3 x, sqrt3 y, sqrt3 z (orthonormal over the sphere).
// Both bases give the classic sampling decoder for a regular layout; an
// unnormalised one would not keep the energy constant on an irregular one.
template <int K>
Matrix designIn(const std::vector<Direction>& layout, Weights weights)
{
    const int L = static_cast<int>(layout.size());
    std::vector<std::array<double, K>> y(L);
    for (int i = 0; i < L; i++) {
        const Unit u = unit(layout[i]);
        if constexpr (K == 3) {
            const double az = layout[i].az * value::dToR;
            y[i] = {1, kSqrt2 * std::cos(az), kSqrt2 * std::sin(az)};
        } else {
            y[i] = {1, kSqrt3 * u.x, kSqrt3 * u.y, kSqrt3 * u.z};
        }
    }
    double m[K][K] = {};
    for (int i = 0; i < L; i++)
        for (int p = 0; p < K; p++)
            for (int q = 0; q < K; q++) m[p][q] += y[i][p] * y[i][q];
    double v[K][K], lambda[K];
    eigenSymmetric<K>(m, v, lambda);
    double top = 0;
    for (double l : lambda) top = std::fmax(top, l);
    // (Y'Y)^-1/2 over the components the layout reproduces; one it cannot
    // (a vertical ring has no Y) is left out rather than blown up.
    double inv[K][K] = {}, proj[K][K] = {};
    for (int k = 0; k < K; k++) {
        if (!(lambda[k] > 1e-9 * top)) continue;
        const double s = 1 / std::sqrt(lambda[k]);
        for (int p = 0; p < K; p++)
            for (int q = 0; q < K; q++) {
                inv[p][q] += v[p][k] * s * v[q][k];
                proj[p][q] += v[p][k] * v[q][k];
            }
    }
    // Max-rE: cos(45°) on a circle, the largest zero of P2 (1/sqrt3) on the
    // sphere; in-phase: 1/2 and 1/3.
    double g1 = 1;
    if (weights == Weights::MaxRe) g1 = K == 3 ? std::sqrt(0.5) : 1 / kSqrt3;
    if (weights == Weights::InPhase) g1 = K == 3 ? 0.5 : 1.0 / 3;
    double g[K];
    for (int k = 0; k < K; k++) g[k] = k == 0 ? 1 : g1;
    // Mean energy over all source directions: trace(G P G) in an orthonormal basis.
    double energy = 0;
    for (int k = 0; k < K; k++) energy += g[k] * g[k] * proj[k][k];
    const double norm = energy > 0 ? 1 / std::sqrt(energy) : 0;
    // From this library's B-format to the basis: W is 0.707 of a source.
    const double in[4] = {kSqrt2, K == 3 ? kSqrt2 : kSqrt3, K == 3 ? kSqrt2 : kSqrt3, kSqrt3};
    Matrix out(L);
    for (int i = 0; i < L; i++) {
        double d[K] = {};
        for (int q = 0; q < K; q++)
            for (int p = 0; p < K; p++) d[q] += y[i][p] * inv[p][q];
        double c[4] = {};
        for (int q = 0; q < K; q++) c[q] = d[q] * g[q] * norm * in[q];
        // K = 3 keeps the order W, X, Y and leaves Z at 0.
        out[i] = {c[0], c[1], c[2], c[3]};
    }
    return out;
}

}  // namespace

bool isHorizontal(const std::vector<Direction>& layout)
{
    for (const Direction& d : layout)
        if (std::fabs(d.el) > kHorizontalSpan) return false;
    return true;
}

bool checkLayout(std::vector<Direction>& layout, std::string& why, bool designing)
{
    char text[160];
    const int n = static_cast<int>(layout.size());
    if (n < kMinSpeakers || n > kMaxSpeakers) {
        std::snprintf(text, sizeof text, "%d loudspeakers: give 2 to 64 directions", n);
        why = text;
        return false;
    }
    for (int i = 0; i < n; i++) {
        Direction& d = layout[i];
        if (!std::isfinite(d.az) || !std::isfinite(d.el) || d.el < -90 || d.el > 90) {
            std::snprintf(text, sizeof text, "loudspeaker %d: elevation %g out of -90..90", i + 1, d.el);
            if (!std::isfinite(d.az)) std::snprintf(text, sizeof text, "loudspeaker %d: azimuth %g", i + 1, d.az);
            why = text;
            return false;
        }
        d.az = wrapAzimuth(d.az);
    }
    if (!designing) return true;
    const bool flat = isHorizontal(layout);
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            Direction a = layout[i], b = layout[j];
            if (flat) a.el = b.el = 0;
            const Unit u = unit(a), v = unit(b);
            if (u.x * v.x + u.y * v.y + u.z * v.z > std::cos(value::dToR)) {
                std::snprintf(text, sizeof text, "loudspeakers %d and %d: the same direction", i + 1, j + 1);
                why = text;
                return false;
            }
        }
    if (flat && n < 3) {
        why = "a horizontal layout needs at least 3 loudspeakers";
        return false;
    }
    return true;
}

Matrix design(const std::vector<Direction>& layout, Weights weights)
{
    return isHorizontal(layout) ? designIn<3>(layout, weights) : designIn<4>(layout, weights);
}

Row planeWave(double azDeg, double elDeg)
{
    const Unit u = unit({azDeg, elDeg});
    return {std::sqrt(0.5), u.x, u.y, u.z};
}

}  // namespace orba::spk
