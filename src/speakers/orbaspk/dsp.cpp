/*
 * Computes the coefficients a decoder runs on and chooses the block routine that fits it. The
 * setters write into a Decoder: setMatrix fills the weights, updateUseZ reads them back to see
 * whether Z matters, and setNearField makes the distance filters. shapeOf then turns the band
 * count, crossover, Z and near-field fields into one precompiled routine, so it must follow any
 * change to them. Dsp's own methods size, clear and free the delay lines and filter states.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ambdec.h"
#include "engine/chunks.h"
#include "engine/constants.h"

namespace orba::spk {

namespace {

// Bilinear transform, the frequency prewarped so that the corner falls
// exactly at `hz`: tan(pi f / rate), f kept below 0.45 of the rate.
double prewarp(double hz, double sampleRate)
{
    const double nyquistSafe = 0.45 * sampleRate;
    // At 48 kHz the limit is 21600 Hz; nearer to half the rate the tangent runs towards infinity.
    const double f = hz > nyquistSafe ? nyquistSafe : hz;
    return std::tan(kPi * f / sampleRate);
}

}  // namespace

Crossover designLr4(double hz, double sampleRate)
{
    const double k = prewarp(hz, sampleRate);
    const double r2 = kSqrt2 * k;
    const double norm = 1 / (1 + r2 + k * k);
    const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - r2 + k * k) * norm;
    Crossover f;
    // One Butterworth low-pass section, its gain 1 at 0 Hz. With the corner at a quarter of the
    // rate, k is 1 and the feedforward terms are about 0.293, 0.586 and 0.293.
    f.lo = {k * k * norm, 2 * k * k * norm, k * k * norm, a1, a2};
    // (s^2 - sqrt2 s + 1) / (s^2 + sqrt2 s + 1): the denominator reversed.
    f.all = {a2, a1, 1, a1, a2};
    return f;
}

Crossover designAmbdec(double hz, double sampleRate)
{
    // 1 / (1 + s)^2 less the inverted -s^2 / (1 + s)^2 is (1 - s) / (1 + s).
    const double k = prewarp(hz, sampleRate);
    const double p = (k - 1) / (k + 1), g = k / (k + 1);
    Crossover f;
    // The one-pole low pass squared into a single section, hence the double pole in 2p and p * p.
    // At k = 1, g is 0.5 and p is 0, giving 0.25, 0.5, 0.25 without feedback.
    f.lo = {g * g, 2 * g * g, g * g, 2 * p, p * p};
    f.all = {p, 1, 0, p, 0};
    return f;
}

FirstOrder designNearField(double metres, double sampleRate)
{
    // The corner c / r in rad/s, as a frequency for the prewarp.
    const double k = prewarp(kSpeedOfSound / metres / (2 * kPi), sampleRate);
    // A first-order high pass, zero at 0 Hz. A distance of 2 m puts its corner at 340 / 2 / (2
    // pi), about 27 Hz; a nearer loudspeaker has a higher one.
    return {1 / (1 + k), -1 / (1 + k), (k - 1) / (k + 1)};
}

void setMatrix(Decoder& d, int band, const Matrix& m)
{
    for (int k = 0; k < kMaxSpeakers; k++) {
        // Rows past the matrix's end become zero, so a smaller layout leaves no weights of a
        // larger one behind.
        const Row r = k < static_cast<int>(m.size()) ? m[k] : Row{0, 0, 0, 0};
        d.matrix[band][k][0] = r.w;
        d.matrix[band][k][1] = r.x;
        d.matrix[band][k][2] = r.y;
        d.matrix[band][k][3] = r.z;
        // The same weights transposed; both copies must change together.
        for (int c = 0; c < kInputs; c++) d.columns[band][c][k] = d.matrix[band][k][c];
    }
}

void updateUseZ(Decoder& d)
{
    // Needs bands, speakers and the matrices already set, as it scans only those in use.
    d.useZ = 0;
    for (int b = 0; b < d.bands; b++)
        for (int k = 0; k < d.speakers; k++)
            if (d.matrix[b][k][3] != 0) d.useZ = 1;
}

void setNearField(Decoder& d, int at, const double* distances, double sampleRate)
{
    // State is cleared only when the filters move; new distances at the same place keep it
    // running.
    if (at != d.nearField) {
        std::memset(d.inputState, 0, sizeof d.inputState);
        std::memset(d.feedState, 0, sizeof d.feedState);
    }
    d.nearField = at;
    if (at == kNoNearField) return;
    double farthest = 0;
    for (int k = 0; k < d.speakers; k++) farthest = std::fmax(farthest, distances[k]);
    const FirstOrder onInputs = designNearField(farthest, sampleRate);
    for (int c = 0; c < kInputs; c++) {
        // W passes unfiltered.
        const FirstOrder f = c == 0 ? FirstOrder{1, 0, 0} : onInputs;
        d.inputFilter[0][c] = f.b0, d.inputFilter[1][c] = f.b1, d.inputFilter[2][c] = f.a1;
    }
    for (int k = 0; k < kMaxSpeakers; k++) {
        const FirstOrder f = k < d.speakers ? designNearField(distances[k], sampleRate) : FirstOrder{1, 0, 0};
        double power = 1;
        d.feedFilter[0][k] = f.b0;
        // Successive powers of the pole: for a1 = -0.9 they are 0.9, 0.81, 0.729 and 0.6561.
        for (int j = 1; j <= 4; j++) d.feedFilter[j][k] = power *= -f.a1;
    }
}

namespace {

// shapeOf uses the near-field constant as the index here, so the order of entries must match the
// constants' values.
template <int Bands, int Channels, int LowSections>
constexpr ShapeBlock kNearFieldShapes[3] = {&processAs<Bands, Channels, LowSections, kNoNearField, HostSample>,
                                            &processAs<Bands, Channels, LowSections, kNearFieldInputs, HostSample>,
                                            &processAs<Bands, Channels, LowSections, kNearFieldFeeds, HostSample>};

// By band count less one, crossover (AmbDec's, Linkwitz-Riley's; one band
// has none), Z (without, with) and near field.
constexpr const ShapeBlock* kShapes[2][2][2] = {
    {{kNearFieldShapes<1, 3, 1>, kNearFieldShapes<1, 4, 1>}, {kNearFieldShapes<1, 3, 1>, kNearFieldShapes<1, 4, 1>}},
    {{kNearFieldShapes<2, 3, kAmbdecSections>, kNearFieldShapes<2, 4, kAmbdecSections>},
     {kNearFieldShapes<2, 3, kLr4Sections>, kNearFieldShapes<2, 4, kLr4Sections>}}};

}  // namespace

ShapeBlock shapeOf(const Decoder& d)
{
    // An unknown value falls back to no near field rather than indexing past the table.
    const int nearField = d.nearField == kNearFieldInputs || d.nearField == kNearFieldFeeds ? d.nearField
                                                                                          : kNoNearField;
    return kShapes[d.bands == 2][d.lowSections == kLr4Sections][d.useZ != 0][nearField];
}

void Dsp::freeDelays()
{
    delete[] dec.delayLines;
    dec.delayLines = nullptr;
    // A zero length makes the next prepare that needs lines allocate them.
    dec.delayLength = 0;
}

// A preset's delays are at most kMaxDelay; the rate is held to 1 MHz here,
// so that a line stays within 2^17 samples whatever Pd is told.
void Dsp::prepare(const Setup& setup)
{
    const double rate = std::fmin(setup.sampleRate > 0 ? setup.sampleRate : 44100, 1e6);
    int longest = 0;
    for (int k = 0; k < dec.speakers; k++) {
        dec.delay[k] = static_cast<int>(std::lround(std::fmin(delaySeconds[k], kMaxDelay) * rate));
        if (dec.delay[k] > longest) longest = dec.delay[k];
    }
    if (longest == 0) return freeDelays();
    int length = 1;
    while (length < longest + kChunk) length *= 2;
    // An unchanged length keeps the lines with the sound in them.
    if (length != dec.delayLength) {
        freeDelays();
        dec.delayLines = new HostSample[static_cast<size_t>(length) * dec.speakers]();
        dec.delayLength = length;
        dec.delayPos = 0;
    }
}

// Silences the memory but keeps coefficients, delays and allocation.
void Dsp::reset()
{
    std::memset(dec.bandState, 0, sizeof dec.bandState);
    std::memset(dec.lfeState, 0, sizeof dec.lfeState);
    std::memset(dec.inputState, 0, sizeof dec.inputState);
    std::memset(dec.feedState, 0, sizeof dec.feedState);
    if (dec.delayLines) std::fill_n(dec.delayLines, static_cast<size_t>(dec.delayLength) * dec.speakers, HostSample{0});
    dec.delayPos = 0;
}

}  // namespace orba::spk
