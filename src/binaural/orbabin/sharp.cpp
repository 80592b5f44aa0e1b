#include "sharp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <mutex>

#include "convolver.h"
#include "engine/constants.h"
#include "engine/denormal.h"
#include "engine/wide.h"

namespace orba::bin {

namespace {

using cplx = std::complex<double>;

// The estimates are each frame's own, averaged over a band of bins
// +-12 % of the bin's frequency: nothing carried from frame to frame, so
// that a click changes only the frames that hold it (and no later one)
// and a moving source is followed within a frame; the overlapping frames
// and the band do the averaging a diffuse field's intensity needs.
constexpr double kBandHalfWidth = 0.12;  // of the bin's frequency, each side
// |I| / E at and below which a tile's prototype is the diffuse mix, and
// from which the linear filters (between, in proportion), over a wider
// band, +-60 %: there a diffuse field's |I| / E falls lower (more bins
// average its intensity away) while a few plane waves keep theirs, so the
// mix can stop lower: several sources sharing a band (their |I| / E lower
// than one's) would else be rendered by the mix, which gives a plane wave
// other ear levels than the linear filters do.
constexpr double kMixBandHalfWidth = 0.6;
constexpr double kDiffuseTo = 0.25;
constexpr double kLinearFrom = 0.5;
// |I| / E from which a tile is corrected towards one plane wave, and at
// which wholly: higher than the prototype's, so that a tile two sources
// share (a weaker source, a click over a background) keeps the prototype's
// rendering of what the plane wave does not explain.
constexpr double kDirectFrom = 0.75;
constexpr double kDirectAt = 0.9;

// The renderer's transforms, built for AVX2 as well where there is a choice.
ORBA_WIDE void forward(RealFft<float>& fft, const float* in, float* re, float* im) { fft.forward(in, re, im); }
ORBA_WIDE void inverse(RealFft<float>& fft, const float* re, const float* im, float* out) { fft.inverse(re, im, out); }

// Taps of a filter `taps` long cut to at most z.taps() (faded if cut),
// into a spectrum of z.bins() scaled for the inverse transform.
void sharpSpectrum(const SharpSizes& z, const double* taps, int count, RealFft<double>& fft,
                   std::vector<double>& buf, std::vector<cplx>& out)
{
    const int kept = std::min(count, z.taps());
    std::fill(buf.begin(), buf.end(), 0.0);
    for (int t = 0; t < kept; t++) buf[t] = taps[t] * (count > kept ? endFade(t, kept) : 1.0);
    std::vector<double> re(z.bins()), im(z.bins());
    fft.forward(buf.data(), re.data(), im.data());
    out.resize(z.bins());
    for (int k = 0; k < z.bins(); k++) out[k] = cplx(re[k], im[k]) / double(z.fft);
}

// The real part of the interaural coherence of a field whose parts (ear
// spectra l[i], r[i] at one bin) have powers p[i].
double coherence(const cplx* l, const cplx* r, const double* p, size_t count, size_t stride)
{
    double cross = 0, pl = 0, pr = 0;
    for (size_t i = 0; i < count; i++) {
        const cplx a = l[i * stride], b = r[i * stride];
        cross += p[i] * (a * std::conj(b)).real();
        pl += p[i] * std::norm(a);
        pr += p[i] * std::norm(b);
    }
    return pl > 0 && pr > 0 ? cross / std::sqrt(pl * pr) : 1.0;
}

// The unit direction of the point (a, b) (each -1..1) on cube-map face f.
void facePoint(int f, double a, double b, double u[3])
{
    const double s = f % 2 == 0 ? 1.0 : -1.0;
    if (f < 2) u[0] = s, u[1] = a, u[2] = b;
    else if (f < 4) u[0] = a, u[1] = s, u[2] = b;
    else u[0] = a, u[1] = b, u[2] = s;
    const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int c = 0; c < 3; c++) u[c] /= len;
}

// The centre of the square of `size` cells whose first is (i, j) on face f,
// and the corner (i, j) of the grid of cells.
void cellCentre(int f, int i, int j, double u[3], int size = 1)
{
    const double cell = 2.0 / SharpDesign::kCells;
    facePoint(f, (i + 0.5 * size) * cell - 1, (j + 0.5 * size) * cell - 1, u);
}

void cellCorner(int f, int i, int j, double u[3])
{
    const double cell = 2.0 / SharpDesign::kCells;
    facePoint(f, i * cell - 1, j * cell - 1, u);
}

// The mix M of W X Y Z (uncorrelated, of powers `power`) whose ears have
// the powers of the prototype q's and the interaural coherence `target`
// (real), and whose output is of all such the nearest q's: with Kx the
// inputs' amplitudes and Ky a square root of the ears' target covariance,
// M = Ky P Kx^-1 for the P with orthonormal rows nearest Kx q^H Ky, that is
// P = (A^H A)^-1/2 A^H with A = Kx q^H Ky.
void diffuseMix(const cplx q[2][4], const double power[4], double target, cplx out[2][4])
{
    double pe[2] = {0, 0};
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++) pe[e] += power[c] * std::norm(q[e][c]);
    if (!(pe[0] > 0) || !(pe[1] > 0)) {
        for (int e = 0; e < 2; e++)
            for (int c = 0; c < 4; c++) out[e][c] = q[e][c];
        return;
    }
    const double t = std::clamp(target, -1.0, 1.0);
    // Ky: the Cholesky factor of [[pe0, x], [x, pe1]], x = t sqrt(pe0 pe1).
    const double a = std::sqrt(pe[0]), b = t * std::sqrt(pe[1]), c = std::sqrt(pe[1] * (1 - t * t));
    const cplx ky[2][2] = {{a, 0.0}, {b, c}};
    double kx[4];
    for (int ch = 0; ch < 4; ch++) kx[ch] = std::sqrt(power[ch]);
    cplx A[4][2];
    for (int ch = 0; ch < 4; ch++)
        for (int j = 0; j < 2; j++)
            A[ch][j] = kx[ch] * (std::conj(q[0][ch]) * ky[0][j] + std::conj(q[1][ch]) * ky[1][j]);
    // G = A^H A, loaded a little so that a rank-one target (t = +-1) stays invertible.
    cplx G[2][2] = {};
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            for (int ch = 0; ch < 4; ch++) G[i][j] += std::conj(A[ch][i]) * A[ch][j];
    const double load = 1e-12 * (G[0][0].real() + G[1][1].real());
    G[0][0] += load;
    G[1][1] += load;
    // The square root of a 2 x 2 positive definite matrix: (G + sqrt(det) I) / sqrt(tr + 2 sqrt(det)).
    const double det = std::max(0.0, (G[0][0] * G[1][1] - G[0][1] * G[1][0]).real()), sd = std::sqrt(det);
    const double norm = std::sqrt(G[0][0].real() + G[1][1].real() + 2 * sd);
    const cplx S[2][2] = {{(G[0][0] + sd) / norm, G[0][1] / norm}, {G[1][0] / norm, (G[1][1] + sd) / norm}};
    const cplx sdet = S[0][0] * S[1][1] - S[0][1] * S[1][0];
    const cplx Si[2][2] = {{S[1][1] / sdet, -S[0][1] / sdet}, {-S[1][0] / sdet, S[0][0] / sdet}};
    cplx P[2][4];
    for (int i = 0; i < 2; i++)
        for (int ch = 0; ch < 4; ch++) P[i][ch] = Si[i][0] * std::conj(A[ch][0]) + Si[i][1] * std::conj(A[ch][1]);
    for (int e = 0; e < 2; e++)
        for (int ch = 0; ch < 4; ch++) out[e][ch] = (ky[e][0] * P[0][ch] + ky[e][1] * P[1][ch]) / kx[ch];
}

}  // namespace

SharpSizes sharpSizes(double rate)
{
    SharpSizes z;
    z.frame = 8;
    while (z.frame * 48000.0 < kSharpFrame * rate) z.frame *= 2;
    z.hop = z.frame / 4;
    z.fft = 2 * z.frame;
    return z;
}

namespace {

// The slots held, for every renderer of the process (made and freed on the
// host's side, never in the audio path); never freed, so that a renderer
// freed during the process's exit still finds them.
struct Slots {
    std::mutex lock;
    std::vector<bool> held;
};

Slots& slots()
{
    static Slots* s = new Slots;
    return *s;
}

}  // namespace

SharpSlot::SharpSlot()
{
    Slots& s = slots();
    std::lock_guard<std::mutex> hold(s.lock);
    slot_ = 0;
    while (slot_ < static_cast<int>(s.held.size()) && s.held[slot_]) slot_++;
    if (slot_ == static_cast<int>(s.held.size())) s.held.push_back(true);
    else s.held[slot_] = true;
}

SharpSlot::~SharpSlot()
{
    Slots& s = slots();
    std::lock_guard<std::mutex> hold(s.lock);
    s.held[slot_] = false;
}

uint32_t SharpSlot::phase() const
{
    uint32_t c = static_cast<uint32_t>(slot_), r = 0;
    for (int b = 0; b < 16; b++, c >>= 1) r = (r << 1) | (c & 1);
    return r;
}

int SharpDesign::lookup(double x, double y, double z) const
{
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int f;
    double a, b, m;
    if (ax >= ay && ax >= az) f = x >= 0 ? 0 : 1, a = y, b = z, m = ax;
    else if (ay >= az) f = y >= 0 ? 2 : 3, a = x, b = z, m = ay;
    else f = z >= 0 ? 4 : 5, a = x, b = y, m = az;
    if (!(m > 0)) return nearest[0];
    const double half = 0.5 * kCells / m;
    const int i = std::clamp(static_cast<int>((a + m) * half), 0, kCells - 1);
    const int j = std::clamp(static_cast<int>((b + m) * half), 0, kCells - 1);
    return nearest[(static_cast<size_t>(f) * kCells + i) * kCells + j];
}

bool designSharp(const HrirSet& s, const Design& linear, SharpDesign& out, const std::atomic<bool>* abort)
{
    const int M = s.measurements;
    const int n = designSize(s);
    const int bins = n / 2 + 1;
    std::vector<cplx> spectra;
    std::vector<double> w;
    double wsum = 0;
    if (!equalisedSpectra(s, n, spectra, w, wsum, abort)) return false;
    out.rate = s.rate;
    out.measurements = M;
    out.size = sharpSizes(s.rate);
    const SharpSizes z = out.size;
    const int fftLen = z.fft, nBins = z.bins();

    // The equalised IRs, cut as the linear filters are cut, at the
    // transform's resolution.
    RealFft<double> designFft(n), fft(fftLen);
    std::vector<double> re(bins), im(bins), ir(n), buf(fftLen);
    std::vector<cplx> H(static_cast<size_t>(M) * 2 * nBins), one;
    for (int m = 0; m < M; m++) {
        if ((m & 31) == 0 && aborted(abort)) return false;
        for (int e = 0; e < 2; e++) {
            const cplx* d = spectra.data() + (static_cast<size_t>(m) * 2 + e) * bins;
            for (int k = 0; k < bins; k++) re[k] = d[k].real(), im[k] = d[k].imag();
            designFft.inverse(re.data(), im.data(), ir.data());
            for (double& v : ir) v /= n;
            sharpSpectrum(z, ir.data(), s.taps, fft, buf, one);
            std::copy(one.begin(), one.end(), H.begin() + (static_cast<size_t>(m) * 2 + e) * nBins);
        }
    }
    out.hrtf.resize(2 * H.size());
    for (int m = 0; m < M; m++)
        for (int e = 0; e < 2; e++)
            for (int k = 0; k < nBins; k++) {
                const cplx h = H[(static_cast<size_t>(m) * 2 + e) * nBins + k];
                float* to = &out.hrtf[4 * (static_cast<size_t>(m) * nBins + k) + 2 * e];
                to[0] = static_cast<float>(h.real());
                to[1] = static_cast<float>(h.imag());
            }

    // The linear filters; a mirror-symmetric design's right ear is its left
    // with Y negated.
    std::vector<cplx> L(8 * static_cast<size_t>(nBins));
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++) {
            const std::vector<double>& f = linear.filter[linear.mirror ? 0 : e][c];
            sharpSpectrum(z, f.data(), static_cast<int>(f.size()), fft, buf, one);
            const double sign = linear.mirror && e == 1 && c == 2 ? -1.0 : 1.0;
            for (int k = 0; k < nBins; k++) L[(4 * e + c) * static_cast<size_t>(nBins) + k] = sign * one[k];
        }
    out.linRe.resize(L.size());
    out.linIm.resize(L.size());
    for (size_t i = 0; i < L.size(); i++) {
        out.linRe[i] = static_cast<float>(L[i].real());
        out.linIm[i] = static_cast<float>(L[i].imag());
    }

    // The coherence of diffuse sound: the set's over its directions under
    // the quadrature weights; the linear rendering's with W carrying power
    // 1/2 and X Y Z 1/3 each.
    const double channelPower[4] = {0.5, 1 / 3.0, 1 / 3.0, 1 / 3.0};
    std::vector<double> p(M);
    for (int m = 0; m < M; m++) p[m] = w[m] / wsum;
    out.setCoherence.resize(nBins);
    out.linearCoherence.resize(nBins);
    std::vector<cplx> mixes(L.size());
    for (int k = 0; k < nBins; k++) {
        const double set = coherence(&H[k], &H[nBins + k], p.data(), M, 2 * nBins);
        const double lin = coherence(&L[k], &L[4 * nBins + k], channelPower, 4, nBins);
        out.setCoherence[k] = set;
        out.linearCoherence[k] = lin;
        cplx q[2][4], mix[2][4];
        for (int e = 0; e < 2; e++)
            for (int c = 0; c < 4; c++) q[e][c] = L[(4 * e + c) * static_cast<size_t>(nBins) + k];
        diffuseMix(q, channelPower, set, mix);
        for (int e = 0; e < 2; e++)
            for (int c = 0; c < 4; c++) mixes[(4 * e + c) * static_cast<size_t>(nBins) + k] = mix[e][c];
    }
    // The mix is found bin by bin; as filters, cut to the transform's
    // longest (what lies beyond would wrap round into the frame before, and
    // ring on after a sound has ended).
    out.mixRe.resize(L.size());
    out.mixIm.resize(L.size());
    std::vector<double> taps(fftLen), mre(nBins), mim(nBins);
    for (int f = 0; f < 8; f++) {
        const cplx* m = &mixes[static_cast<size_t>(f) * nBins];
        for (int k = 0; k < nBins; k++) mre[k] = m[k].real() * fftLen, mim[k] = m[k].imag() * fftLen;
        fft.inverse(mre.data(), mim.data(), taps.data());
        for (double& v : taps) v /= fftLen;
        sharpSpectrum(z, taps.data(), fftLen, fft, buf, one);
        for (int k = 0; k < nBins; k++) {
            out.mixRe[static_cast<size_t>(f) * nBins + k] = static_cast<float>(one[k].real());
            out.mixIm[static_cast<size_t>(f) * nBins + k] = static_cast<float>(one[k].imag());
        }
    }

    // The nearest measurement of every cube-map cell, among the candidates
    // of its block of cells: the measurements no farther from the block's
    // centre than its nearest one plus twice the block's radius (by the
    // triangle inequality no other can be nearest anywhere in the block).
    const int C = SharpDesign::kCells, B = 8;  // cells per block side
    out.nearest.assign(6 * static_cast<size_t>(C) * C, 0);
    auto angle = [](const double* a, const double* b) {
        return std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0));
    };
    std::vector<int> candidates;
    std::vector<double> away(M);  // each measurement's angle from a block's centre
    for (int f = 0; f < 6; f++) {
        if (aborted(abort)) return false;
        for (int bi = 0; bi < C; bi += B)
            for (int bj = 0; bj < C; bj += B) {
                double centre[3], corner[3];
                cellCentre(f, bi, bj, centre, B);
                double radius = 0;
                for (int ci : {bi, bi + B})
                    for (int cj : {bj, bj + B}) {
                        cellCorner(f, ci, cj, corner);
                        radius = std::max(radius, angle(centre, corner));
                    }
                double d0 = 4;
                for (int m = 0; m < M; m++) d0 = std::min(d0, away[m] = angle(centre, &s.dir[3 * m]));
                candidates.clear();
                for (int m = 0; m < M; m++)
                    if (away[m] <= d0 + 2 * radius + 1e-9) candidates.push_back(m);
                for (int i = bi; i < bi + B; i++)
                    for (int j = bj; j < bj + B; j++) {
                        double u[3];
                        cellCentre(f, i, j, u);
                        int best = candidates[0];
                        double d = -2;
                        for (int m : candidates) {
                            const double c = u[0] * s.dir[3 * m] + u[1] * s.dir[3 * m + 1] + u[2] * s.dir[3 * m + 2];
                            if (c > d) d = c, best = m;
                        }
                        out.nearest[(static_cast<size_t>(f) * C + i) * C + j] = best;
                    }
            }
    }
    return !aborted(abort);
}

void SharpRenderer::prepare(const SharpSizes& z)
{
    size_ = z;
    const int frameLen = z.frame, hopLen = z.hop, fftLen = z.fft, nBins = z.bins();
    fft_.init(fftLen);
    for (auto& v : input_) v.assign(frameLen, 0.0f);
    window_.resize(frameLen);
    // A periodic Hann window: four of them a hop apart sum to 2, hence the half.
    for (int t = 0; t < frameLen; t++)
        window_[t] = static_cast<float>(0.25 - 0.25 * std::cos(2 * kPi * t / frameLen));
    for (auto& c : spec_)
        for (auto& v : c) v.assign(nBins, 0.0f);
    for (auto& e : ear_)
        for (auto& v : e) v.assign(nBins, 0.0f);
    for (auto& v : acc_) v.assign(fftLen, 0.0f);
    for (auto& v : ready_) v.assign(hopLen, 0.0f);
    work_.assign(fftLen, 0.0f);
    for (auto& v : sum_) v.assign(nBins + 1, 0.0);
    reset();
}

void SharpRenderer::reset()
{
    fill_ = static_cast<int>((static_cast<int64_t>(phase_) * size_.hop) >> 16);
    for (auto& v : input_) std::fill(v.begin(), v.end(), 0.0f);
    for (auto& v : acc_) std::fill(v.begin(), v.end(), 0.0f);
    for (auto& v : ready_) std::fill(v.begin(), v.end(), 0.0f);
}

void SharpRenderer::frame(const SharpDesign& d)
{
    frames_++;
    const int frameLen = size_.frame, fftLen = size_.fft, nBins = size_.bins();
    for (int c = 0; c < 4; c++) {
        float* x = work_.data();
        const float* in = input_[c].data();
        for (int t = 0; t < frameLen; t++) x[t] = window_[t] * in[t];
        std::fill(x + frameLen, x + fftLen, 0.0f);
        forward(fft_, x, spec_[c][0].data(), spec_[c][1].data());
    }
    const float* Wr = spec_[0][0].data();
    const float* Wi = spec_[0][1].data();
    const float* Xr = spec_[1][0].data();
    const float* Xi = spec_[1][1].data();
    const float* Yr = spec_[2][0].data();
    const float* Yi = spec_[2][1].data();
    const float* Zr = spec_[3][0].data();
    const float* Zi = spec_[3][1].data();

    // The moments per bin (w = sqrt 2 W), in double (a loud input squared
    // would overflow a float), as running sums over the bins: a band's
    // average is then the difference of two. The band is a fixed fraction
    // of an octave wide, at least the window's own three bins.
    double* sums[kMoments];
    for (int q = 0; q < kMoments; q++) sums[q] = sum_[q].data(), sums[q][0] = 0;
    for (int k = 0; k < nBins; k++) {
        const double wr = kSqrt2 * Wr[k], wi = kSqrt2 * Wi[k];
        const double xr = Xr[k], xi = Xi[k], yr = Yr[k], yi = Yi[k], zr = Zr[k], zi = Zi[k];
        const double xx = xr * xr + xi * xi, yy = yr * yr + yi * yi, zz = zr * zr + zi * zi;
        sums[0][k + 1] = sums[0][k] + 0.5 * (wr * wr + wi * wi + xx + yy + zz);
        sums[1][k + 1] = sums[1][k] + wr * xr + wi * xi;
        sums[2][k + 1] = sums[2][k] + wr * yr + wi * yi;
        sums[3][k + 1] = sums[3][k] + wr * zr + wi * zi;
    }

    // Per bin: the linear rendering as the prototype, moving towards the
    // diffuse mix as the tile is diffuse, and corrected towards the set's
    // own HRTF of the estimated direction for the share of the tile that a
    // plane wave from there explains. The plane wave's signal is the
    // hypercardioid towards the direction, s = (0.707 W + u.(X Y Z)) / 1.5,
    // exact for one plane wave from u; the correction (H(u) - P v(u)) s,
    // v(u) = (0.707, u), turns the prototype's rendering of that plane wave
    // into the set's. Whatever a plane wave from u does not explain (a
    // second source, the diffuse field) the prototype renders as it would.
    // A band's sums (only their ratios matter): I, its length and |I| / E.
    struct Band {
        double x, y, z, len, ratio;
    };
    auto band = [&](int k, double halfWidth) {
        const int half = std::max(1, static_cast<int>(k * halfWidth));
        const int lo = std::max(0, k - half), hi = std::min(nBins, k + half + 1);
        const double e = sums[0][hi] - sums[0][lo];
        Band b{sums[1][hi] - sums[1][lo], sums[2][hi] - sums[2][lo], sums[3][hi] - sums[3][lo], 0, 0};
        b.len = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
        b.ratio = e > 0 ? std::min(1.0, b.len / e) : 0.0;
        return b;
    };
    for (int k = 0; k < nBins; k++) {
        const Band near = band(k, kBandHalfWidth);
        const double ix = near.x, iy = near.y, iz = near.z, len = near.len, ratio = near.ratio;
        const double g = std::clamp((ratio - kDirectFrom) / (kDirectAt - kDirectFrom), 0.0, 1.0);
        const double lin =
            std::clamp((band(k, kMixBandHalfWidth).ratio - kDiffuseTo) / (kLinearFrom - kDiffuseTo), 0.0, 1.0);
        const double inv = len > 0 ? 1 / len : 0;
        const float gd = static_cast<float>(g), gm = static_cast<float>(1 - lin);
        const float ux = static_cast<float>(ix * inv), uy = static_cast<float>(iy * inv), uz = static_cast<float>(iz * inv);
        const int m = d.lookup(ix, iy, iz);
        const float v[4] = {0.707f, ux, uy, uz};
        const float xr[4] = {Wr[k], Xr[k], Yr[k], Zr[k]}, xi[4] = {Wi[k], Xi[k], Yi[k], Zi[k]};
        float sr = 0, si = 0;
        for (int c = 0; c < 4; c++) sr += v[c] * xr[c], si += v[c] * xi[c];
        sr *= 1 / 1.5f, si *= 1 / 1.5f;
        for (int ear = 0; ear < 2; ear++) {
            const float* h = &d.hrtf[4 * (static_cast<size_t>(m) * nBins + k) + 2 * ear];
            float br = 0, bi = 0, pr = 0, pi = 0;  // the prototype's output, and its rendering of v
            for (int c = 0; c < 4; c++) {
                const size_t f = (4 * static_cast<size_t>(ear) + c) * nBins + k;
                const float mr = d.linRe[f] + gm * (d.mixRe[f] - d.linRe[f]);
                const float mi = d.linIm[f] + gm * (d.mixIm[f] - d.linIm[f]);
                br += mr * xr[c] - mi * xi[c];
                bi += mr * xi[c] + mi * xr[c];
                pr += mr * v[c];
                pi += mi * v[c];
            }
            const float cr = gd * (h[0] - pr), ci = gd * (h[1] - pi);
            ear_[ear][0][k] = br + cr * sr - ci * si;
            ear_[ear][1][k] = bi + cr * si + ci * sr;
        }
    }
    for (int ear = 0; ear < 2; ear++) {
        inverse(fft_, ear_[ear][0].data(), ear_[ear][1].data(), work_.data());
        float* acc = acc_[ear].data();
        for (int t = 0; t < fftLen; t++) acc[t] += work_[t];
    }
}

void SharpRenderer::process(const float* const in[4], float* outL, float* outR, int n, const SharpDesign* d)
{
    if (d && d->size != size_) d = nullptr;
    const int frameLen = size_.frame, hopLen = size_.hop, fftLen = size_.fft;
    int i = 0;
    while (i < n) {
        const int s = std::min(n - i, hopLen - fill_);
        // Inputs first: an outlet may share an inlet's buffer.
        for (int c = 0; c < 4; c++) {
            float* dst = input_[c].data() + (frameLen - hopLen) + fill_;
            for (int t = 0; t < s; t++) dst[t] = cleanInput(in[c][i + t]);
        }
        for (int t = 0; t < s; t++) {
            outL[i + t] = ready_[0][fill_ + t];
            outR[i + t] = ready_[1][fill_ + t];
        }
        fill_ += s;
        i += s;
        if (fill_ < hopLen) break;
        fill_ = 0;
        if (d) frame(*d);
        for (int ear = 0; ear < 2; ear++) {
            float* acc = acc_[ear].data();
            for (int t = 0; t < hopLen; t++) ready_[ear][t] = zeroBelowFloor(acc[t]);
            std::memmove(acc, acc + hopLen, sizeof(float) * (fftLen - hopLen));
            std::fill(acc + fftLen - hopLen, acc + fftLen, 0.0f);
        }
        for (auto& v : input_) std::memmove(v.data(), v.data() + hopLen, sizeof(float) * (frameLen - hopLen));
    }
}

}  // namespace orba::bin
