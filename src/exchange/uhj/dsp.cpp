#include "dsp.h"

#include <cmath>

#include "engine/constants.h"
#include "engine/wide.h"

namespace orba::uhj {

namespace {

// The complete elliptic integral of the first kind, K, for the modulus whose
// complement is `kc` (= √(1 - modulus²)), by the arithmetic-geometric mean.
// Given as the complement: for a modulus near 1 the complement would lose
// its digits if formed from it.
double completeK(double kc)
{
    double a = 1, b = kc;
    for (int i = 0; i < 40 && a != b; i++) {
        const double mean = (a + b) / 2;
        b = std::sqrt(a * b);
        a = mean;
    }
    return kPi / (2 * a);
}

// Jacobi's sc(u) = sn(u) / cn(u) for modulus k (complement kc), by the
// arithmetic-geometric mean and the descending Landen steps back.
double jacobiSc(double u, double k, double kc)
{
    constexpr int kSteps = 40;
    double a[kSteps + 1], c[kSteps + 1];
    a[0] = 1;
    c[0] = k;
    double b = kc;
    int n = 0;
    while (n < kSteps && std::fabs(c[n]) > 1e-17) {
        a[n + 1] = (a[n] + b) / 2;
        c[n + 1] = (a[n] - b) / 2;
        b = std::sqrt(a[n] * b);
        n++;
    }
    double phi = std::ldexp(a[n] * u, n);
    for (int j = n; j > 0; j--) phi = (phi + std::asin(c[j] / a[j] * std::sin(phi))) / 2;
    return std::tan(phi);
}

// Four chains side by side, one to a lane of a vector of doubles: every
// section of all four in one operation. The lanes do the same IEEE
// operations in the same order (no fused multiply-add), so a build for wider
// vectors gives the same samples. The state lives in locals for the block.
typedef double Lanes __attribute__((vector_size(32)));

struct Chains {
    Lanes c[kSections];
    Lanes x1[kSections], y1[kSections];
    ChainState* keepTo[4];
    Chains(const double* const (&coef)[4], ChainState* const (&state)[4])
    {
        for (int j = 0; j < 4; j++) keepTo[j] = state[j];
        for (int k = 0; k < kSections; k++)
            for (int j = 0; j < 4; j++) {
                c[k][j] = coef[j][k];
                x1[k][j] = state[j]->x1[k];
                y1[k][j] = state[j]->y1[k];
            }
    }
    // One sample through every section, in place: (c + z^-1) / (1 + c z^-1).
    // (By reference: a vector this wide passed by value would change the
    // calling convention between the builds for wider vectors and the rest.)
    inline void run(Lanes& x)
    {
        for (int k = 0; k < kSections; k++) {
            const Lanes y = c[k] * x + x1[k] - c[k] * y1[k];
            x1[k] = x;
            y1[k] = y;
            x = y;
        }
    }
    ~Chains()
    {
        for (int k = 0; k < kSections; k++)
            for (int j = 0; j < 4; j++) {
                keepTo[j]->x1[k] = x1[k][j];
                keepTo[j]->y1[k] = y1[k][j];
            }
    }
};

}  // namespace

// The analogue pair: first-order all-passes (p - s) / (p + s) whose poles,
// sorted, alternate between the two chains. With k the ratio of the band's
// edges, the equiripple poles are p_r = hi · k · sc((2r - 1) K' / 2N; k'),
// r = 1..N, N = 2 × kSections, K' the complete integral of the complementary
// modulus k' = √(1 - k²); they lie symmetrically about the band's
// geometric centre. The phase difference then ripples about 90° with equal
// peaks at both edges and between them. The bilinear transform keeps the
// phase at tan(π f / rate), so the edges are pre-warped, and maps a pole p
// to the section coefficient (p - 1) / (p + 1).
PhasePair designPhasePair(double sampleRate)
{
    const double rate = sampleRate > 1000 ? sampleRate : 44100;  // NaN too
    const double high = std::fmin(kBandHigh, 0.475 * rate);
    const double lo = std::tan(kPi * kBandLow / rate), hi = std::tan(kPi * high / rate);
    const double k = lo / hi;
    const double kc = std::sqrt((1 - k) * (1 + k));
    const double quarter = completeK(k);  // K(k') needs the complement of k', which is k
    constexpr int kPoles = 2 * kSections;
    PhasePair pair{};
    for (int r = 1; r <= kPoles; r++) {
        const double p = hi * k * jacobiSc((2 * r - 1) * quarter / (2 * kPoles), kc, k);
        const double c = (p - 1) / (p + 1);
        // The lowest pole goes to the reference chain: the other one then leads.
        if (r % 2) pair.reference[(r - 1) / 2] = c;
        else pair.lead[(r - 1) / 2] = c;
    }
    return pair;
}

bool sane(const ChainState* chains, int count)
{
    bool ok = true;
    for (int j = 0; j < count; j++)
        for (int k = 0; k < kSections; k++)
            ok = ok && std::fabs(chains[j].x1[k]) < kStateLimit && std::fabs(chains[j].y1[k]) < kStateLimit;
    return ok;
}

// The 1e-20 offset rides on every chain's input and passes through at gain 1
// (an all-pass is 1 at DC): after silence each section settles on it
// instead of decaying into denormal numbers.
ORBA_WIDE void encodeBlock(const PhasePair& p, EncoderState& st, const float* inW, const float* inX,
                           const float* inY, float* outL, float* outR, int n)
{
    using namespace encode;
    constexpr double eps = value::antiDenorm;
    // Lanes: S and 0.655 Y through the reference, the W-X difference through
    // the lead; the fourth lane runs idle on the spare chain.
    Chains chains({p.reference, p.reference, p.lead, p.lead}, {&st.s, &st.y, &st.q, &st.spare});
    for (int i = 0; i < n; i++) {
        const double W = inW[i], X = inX[i], Y = inY[i];
        Lanes out = {kSW * W + kSX * X + eps, kDY * Y + eps, kQW * W + kQX * X + eps, eps};
        chains.run(out);
        const double S = out[0], D = out[2] + out[1];
        outL[i] = static_cast<float>(0.5 * (S + D));
        outR[i] = static_cast<float>(0.5 * (S - D));
    }
}

ORBA_WIDE void decodeBlock(const PhasePair& p, DecoderState& st, const float* inL, const float* inR,
                           float* outW, float* outX, float* outY, float* outZ, int n)
{
    using namespace decode;
    constexpr double eps = value::antiDenorm;
    // Lanes: S and D through the reference, then through the lead.
    Chains chains({p.reference, p.reference, p.lead, p.lead}, {&st.s, &st.d, &st.js, &st.jd});
    for (int i = 0; i < n; i++) {
        const double L = inL[i], R = inR[i];
        const double S = 0.5 * (L + R) + eps, D = 0.5 * (L - R) + eps;
        Lanes out = {S, D, S, D};
        chains.run(out);
        outW[i] = static_cast<float>(kWS * out[0]);
        outX[i] = static_cast<float>(kXS * out[0] + kXjD * out[3]);
        outY[i] = static_cast<float>(kYD * out[1] + kYjS * out[2]);
        outZ[i] = 0;
    }
}

}  // namespace orba::uhj
