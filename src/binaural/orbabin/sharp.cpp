#include "sharp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "convolver.h"
#include "engine/constants.h"
#include "engine/denormal.h"
#include "engine/wide.h"

namespace orba::bin {

namespace {

using cplx = std::complex<double>;

// The estimates' one-pole time constant: long enough that a diffuse
// field's intensity averages towards nothing and a source does not
// flicker, short enough to follow one that moves.
constexpr double kSmoothingSeconds = 0.04;
constexpr double kMemory = 10;

// The renderer's transforms, built for AVX2 as well where there is a choice.
ORBA_WIDE void forward(RealFft<float>& fft, const float* in, float* re, float* im) { fft.forward(in, re, im); }
ORBA_WIDE void inverse(RealFft<float>& fft, const float* re, const float* im, float* out) { fft.inverse(re, im, out); }

// Taps of a filter `taps` long cut to at most kSharpTaps (faded if cut),
// into a spectrum of kSharpBins scaled for the inverse transform.
void sharpSpectrum(const double* taps, int count, RealFft<double>& fft, std::vector<double>& buf,
                   std::vector<cplx>& out)
{
    const int kept = std::min(count, kSharpTaps);
    std::fill(buf.begin(), buf.end(), 0.0);
    for (int t = 0; t < kept; t++) buf[t] = taps[t] * (count > kept ? endFade(t, kept) : 1.0);
    std::vector<double> re(kSharpBins), im(kSharpBins);
    fft.forward(buf.data(), re.data(), im.data());
    out.resize(kSharpBins);
    for (int k = 0; k < kSharpBins; k++) out[k] = cplx(re[k], im[k]) / double(kSharpFft);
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

}  // namespace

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

    // The equalised IRs, cut as the linear filters are cut, at the
    // transform's resolution.
    RealFft<double> designFft(n), fft(kSharpFft);
    std::vector<double> re(bins), im(bins), ir(n), buf(kSharpFft);
    std::vector<cplx> H(static_cast<size_t>(M) * 2 * kSharpBins), one;
    for (int m = 0; m < M; m++) {
        if ((m & 31) == 0 && aborted(abort)) return false;
        for (int e = 0; e < 2; e++) {
            const cplx* d = spectra.data() + (static_cast<size_t>(m) * 2 + e) * bins;
            for (int k = 0; k < bins; k++) re[k] = d[k].real(), im[k] = d[k].imag();
            designFft.inverse(re.data(), im.data(), ir.data());
            for (double& v : ir) v /= n;
            sharpSpectrum(ir.data(), s.taps, fft, buf, one);
            std::copy(one.begin(), one.end(), H.begin() + (static_cast<size_t>(m) * 2 + e) * kSharpBins);
        }
    }
    out.hrtf.resize(2 * H.size());
    for (int m = 0; m < M; m++)
        for (int e = 0; e < 2; e++)
            for (int k = 0; k < kSharpBins; k++) {
                const cplx h = H[(static_cast<size_t>(m) * 2 + e) * kSharpBins + k];
                float* to = &out.hrtf[4 * (static_cast<size_t>(m) * kSharpBins + k) + 2 * e];
                to[0] = static_cast<float>(h.real());
                to[1] = static_cast<float>(h.imag());
            }

    // The linear filters; a mirror-symmetric design's right ear is its left
    // with Y negated.
    std::vector<cplx> L(8 * static_cast<size_t>(kSharpBins));
    for (int e = 0; e < 2; e++)
        for (int c = 0; c < 4; c++) {
            const std::vector<double>& f = linear.filter[linear.mirror ? 0 : e][c];
            sharpSpectrum(f.data(), static_cast<int>(f.size()), fft, buf, one);
            const double sign = linear.mirror && e == 1 && c == 2 ? -1.0 : 1.0;
            for (int k = 0; k < kSharpBins; k++) L[(4 * e + c) * static_cast<size_t>(kSharpBins) + k] = sign * one[k];
        }
    out.linRe.resize(L.size());
    out.linIm.resize(L.size());
    for (size_t i = 0; i < L.size(); i++) {
        out.linRe[i] = static_cast<float>(L[i].real());
        out.linIm[i] = static_cast<float>(L[i].imag());
    }

    // The coherence of diffuse sound: the set's over its directions under
    // the quadrature weights; the linear rendering's with W carrying power
    // 1/2 and X Y Z 1/3 each. The common share's square scales the latter.
    const double channelPower[4] = {0.5, 1 / 3.0, 1 / 3.0, 1 / 3.0};
    std::vector<double> p(M);
    for (int m = 0; m < M; m++) p[m] = w[m] / wsum;
    out.setCoherence.resize(kSharpBins);
    out.linearCoherence.resize(kSharpBins);
    out.common.resize(kSharpBins);
    out.own.resize(kSharpBins);
    for (int k = 0; k < kSharpBins; k++) {
        const double set = coherence(&H[k], &H[kSharpBins + k], p.data(), M, 2 * kSharpBins);
        const double lin = coherence(&L[k], &L[4 * kSharpBins + k], channelPower, 4, kSharpBins);
        out.setCoherence[k] = set;
        out.linearCoherence[k] = lin;
        const double share = lin != 0 ? std::clamp(set / lin, 0.0, 1.0) : 0.0;
        out.common[k] = static_cast<float>(std::sqrt(share));
        out.own[k] = static_cast<float>(std::sqrt(1 - share));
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

void SharpRenderer::prepare()
{
    fft_.init(kSharpFft);
    for (auto& v : input_) v.assign(kSharpFrame, 0.0f);
    window_.resize(kSharpFrame);
    // A periodic Hann window: four of them a hop apart sum to 2, hence the half.
    for (int t = 0; t < kSharpFrame; t++)
        window_[t] = static_cast<float>(0.25 - 0.25 * std::cos(2 * kPi * t / kSharpFrame));
    for (auto& c : spec_)
        for (auto& v : c) v.assign(kSharpBins, 0.0f);
    for (auto& e : ear_)
        for (auto& v : e) v.assign(kSharpBins, 0.0f);
    for (auto& v : acc_) v.assign(kSharpFft, 0.0f);
    for (auto& v : ready_) v.assign(kSharpHop, 0.0f);
    work_.assign(kSharpFft, 0.0f);
    for (auto* v : {&ix_, &iy_, &iz_, &energy_, &rawX_, &rawY_, &rawZ_, &rawE_}) v->assign(kSharpBins, 0.0);
    // The decorrelators' delays and phases, the same for every object:
    // drawn once from a fixed linear congruential sequence. Each draw leaves
    // its own ripple (up to 2 dB in a third octave at low frequencies, where
    // a band holds few groups); this seed's is the flattest of five tried
    // (0.7 dB from 200 Hz to 16 kHz, against diffuse noise).
    uint32_t seed = 2024;
    auto draw = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    for (int j = 0; j < 3; j++) {
        delay_[j].resize(kSharpBins);
        turnRe_[j].resize(kSharpBins);
        turnIm_[j].resize(kSharpBins);
        // Constant over groups of neighbouring bins, a sixth of an octave
        // wide (at least four): bins that the window spreads into each
        // other, delayed and turned differently, would interfere and leave
        // a ripple in the level.
        for (int k = 0; k < kSharpBins;) {
            const int delay = kMinDelay + static_cast<int>(draw() * (kDelays - kMinDelay));
            const double a = 2 * kPi * draw();
            const int end = std::min(kSharpBins, k + std::max(4, k / 6));
            for (; k < end; k++) {
                delay_[j][k] = delay;
                turnRe_[j][k] = static_cast<float>(std::cos(a));
                turnIm_[j][k] = static_cast<float>(std::sin(a));
            }
        }
    }
    for (int e = 0; e < 2; e++) {
        histRe_[e].assign(static_cast<size_t>(kDelays) * kSharpBins, 0.0f);
        histIm_[e].assign(histRe_[e].size(), 0.0f);
    }
    reset();
}

void SharpRenderer::reset()
{
    fill_ = 0;
    slot_ = 0;
    for (auto& v : input_) std::fill(v.begin(), v.end(), 0.0f);
    for (auto& v : acc_) std::fill(v.begin(), v.end(), 0.0f);
    for (auto& v : ready_) std::fill(v.begin(), v.end(), 0.0f);
    for (auto* v : {&ix_, &iy_, &iz_, &energy_}) std::fill(v->begin(), v->end(), 0.0);
    for (int e = 0; e < 2; e++) {
        std::fill(histRe_[e].begin(), histRe_[e].end(), 0.0f);
        std::fill(histIm_[e].begin(), histIm_[e].end(), 0.0f);
    }
}

void SharpRenderer::frame(const SharpDesign& d)
{
    for (int c = 0; c < 4; c++) {
        float* x = work_.data();
        const float* in = input_[c].data();
        for (int t = 0; t < kSharpFrame; t++) x[t] = window_[t] * in[t];
        std::fill(x + kSharpFrame, x + kSharpFft, 0.0f);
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

    // Intensity and energy per bin (w = sqrt 2 W), in double: a loud input
    // squared would overflow a float.
    for (int k = 0; k < kSharpBins; k++) {
        const double wr = kSqrt2 * Wr[k], wi = kSqrt2 * Wi[k];
        rawX_[k] = wr * Xr[k] + wi * Xi[k];
        rawY_[k] = wr * Yr[k] + wi * Yi[k];
        rawZ_[k] = wr * Zr[k] + wi * Zi[k];
        rawE_[k] = 0.5 * (wr * wr + wi * wi + double(Xr[k]) * Xr[k] + double(Xi[k]) * Xi[k] +
                          double(Yr[k]) * Yr[k] + double(Yi[k]) * Yi[k] + double(Zr[k]) * Zr[k] +
                          double(Zi[k]) * Zi[k]);
    }
    // Smoothed over three bins (the window's own width) and over time. The
    // memory holds at most kMemory times the energy of the frame at hand:
    // after a loud stretch (a burst) the estimates follow what comes next
    // within a few frames, and silence clears them at once.
    const double a = std::exp(-kSharpHop / (kSmoothingSeconds * d.rate)), b = 1 - a;
    auto across = [](const std::vector<double>& raw, int k) {
        const double lo = raw[k > 0 ? k - 1 : k + 1], hi = raw[k < kSharpBins - 1 ? k + 1 : k - 1];
        return 0.25 * lo + 0.5 * raw[k] + 0.25 * hi;
    };
    for (int k = 0; k < kSharpBins; k++) {
        const double now = across(rawE_, k);
        double e = a * energy_[k] + b * now, x = a * ix_[k] + b * across(rawX_, k);
        double y = a * iy_[k] + b * across(rawY_, k), z = a * iz_[k] + b * across(rawZ_, k);
        if (e > kMemory * now) {
            const double scale = kMemory * now / e;
            e *= scale, x *= scale, y *= scale, z *= scale;
        }
        energy_[k] = flushTiny(e);
        ix_[k] = flushTiny(x);
        iy_[k] = flushTiny(y);
        iz_[k] = flushTiny(z);
    }

    slot_ = (slot_ + 1) % kDelays;
    int ago[kDelays];  // the history's slot of each delay
    for (int j = 0; j < kDelays; j++) ago[j] = (slot_ - j + kDelays) % kDelays;
    for (int k = 0; k < kSharpBins; k++) {
        const double ix = ix_[k], iy = iy_[k], iz = iz_[k], e = energy_[k];
        const double direct = e > 0 ? std::min(1.0, std::sqrt(ix * ix + iy * iy + iz * iz) / e) : 0.0;
        const float gd = static_cast<float>(std::sqrt(direct)), gq = static_cast<float>(std::sqrt(1 - direct));
        const int m = d.lookup(ix, iy, iz);
        const float wr = static_cast<float>(kSqrt2) * Wr[k], wi = static_cast<float>(kSqrt2) * Wi[k];
        const float xr[4] = {Wr[k], Xr[k], Yr[k], Zr[k]}, xi[4] = {Wi[k], Xi[k], Yi[k], Zi[k]};
        for (int ear = 0; ear < 2; ear++) {
            const float* h = &d.hrtf[4 * (static_cast<size_t>(m) * kSharpBins + k) + 2 * ear];
            const float hr = h[0], hi = h[1];
            float lr = 0, li = 0;
            for (int c = 0; c < 4; c++) {
                const size_t f = (4 * static_cast<size_t>(ear) + c) * kSharpBins + k;
                lr += d.linRe[f] * xr[c] - d.linIm[f] * xi[c];
                li += d.linRe[f] * xi[c] + d.linIm[f] * xr[c];
            }
            float* histR = histRe_[ear].data();
            float* histI = histIm_[ear].data();
            // The diffuse part as it is now goes into the history, so that
            // what the decorrelators play later is the part that was diffuse.
            histR[static_cast<size_t>(slot_) * kSharpBins + k] = gq * lr;
            histI[static_cast<size_t>(slot_) * kSharpBins + k] = gq * li;
            // The diffuse part as it was some frames ago, turned.
            auto past = [&](int j, float& re, float& im) {
                const size_t at = static_cast<size_t>(ago[delay_[j][k]]) * kSharpBins + k;
                re = histR[at] * turnRe_[j][k] - histI[at] * turnIm_[j][k];
                im = histR[at] * turnIm_[j][k] + histI[at] * turnRe_[j][k];
            };
            float cr, ci, orr, oi;
            past(0, cr, ci);
            past(1 + ear, orr, oi);
            const float gc = d.common[k], go = d.own[k];
            ear_[ear][0][k] = gd * (wr * hr - wi * hi) + gc * cr + go * orr;
            ear_[ear][1][k] = gd * (wr * hi + wi * hr) + gc * ci + go * oi;
        }
    }
    for (int ear = 0; ear < 2; ear++) {
        inverse(fft_, ear_[ear][0].data(), ear_[ear][1].data(), work_.data());
        float* acc = acc_[ear].data();
        for (int t = 0; t < kSharpFft; t++) acc[t] += work_[t];
    }
}

void SharpRenderer::process(const float* const in[4], float* outL, float* outR, int n, const SharpDesign* d)
{
    int i = 0;
    while (i < n) {
        const int s = std::min(n - i, kSharpHop - fill_);
        // Inputs first: an outlet may share an inlet's buffer.
        for (int c = 0; c < 4; c++) {
            float* dst = input_[c].data() + (kSharpFrame - kSharpHop) + fill_;
            for (int t = 0; t < s; t++) dst[t] = cleanInput(in[c][i + t]);
        }
        for (int t = 0; t < s; t++) {
            outL[i + t] = ready_[0][fill_ + t];
            outR[i + t] = ready_[1][fill_ + t];
        }
        fill_ += s;
        i += s;
        if (fill_ < kSharpHop) break;
        fill_ = 0;
        if (d) frame(*d);
        for (int ear = 0; ear < 2; ear++) {
            float* acc = acc_[ear].data();
            for (int t = 0; t < kSharpHop; t++) ready_[ear][t] = zeroBelowFloor(acc[t]);
            std::memmove(acc, acc + kSharpHop, sizeof(float) * (kSharpFft - kSharpHop));
            std::fill(acc + kSharpFft - kSharpHop, acc + kSharpFft, 0.0f);
        }
        for (auto& v : input_) std::memmove(v.data(), v.data() + kSharpHop, sizeof(float) * (kSharpFrame - kSharpHop));
    }
}

}  // namespace orba::bin
