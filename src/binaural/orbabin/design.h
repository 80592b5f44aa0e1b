// Binaural filters for first-order B-format, designed in double precision
// from a measured HRIR set (a SOFA file read with libmysofa).
//
// B-format as everywhere in this library: a plane wave s from the unit
// direction (x, y, z) (x front, y left, z up) gives W = 0.707 s, X = x s,
// Y = y s, Z = z s. An ear signal is the sum of four filters, one per
// channel. The design:
//  1. quadrature weights from the area of sphere nearest to each measurement;
//     points farther from every measurement than the grid's own widest
//     spacing form the holes (the default set has nothing below -40 deg);
//  2. diffuse-field equalisation of the set (a minimum-phase filter from its
//     smoothed diffuse-field power);
//  3. per frequency, weighted least squares of the four filters against the
//     measured responses, with the holes taken as quiet at half weight
//     (a penalty on the rendering there) and a small Tikhonov term;
//  4. above 0.7 kHz magnitude least squares: the phase target follows the
//     rendering's own phase of the bin below, so only magnitudes are
//     matched where first order cannot match phase, each direction's error
//     weighted towards its relative size (the far ear counts);
//  5. the diffuse-field power of the rendering brought back to that of the
//     equalised set, bin by bin (MagLS alone loses energy in diffuse sound).
// A mirror-symmetric set (right ear = left ear of the mirrored direction)
// is designed for the left ear only; the right ear is then the left with Y
// negated.
#pragma once

#include <atomic>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace orba::bin {

struct SharpDesign;

// A measured set, as read: unit directions and the IRs, both ears.
struct HrirSet {
    int measurements = 0;
    int taps = 0;
    double rate = 0;
    bool mirror = false;
    std::vector<double> dir;  // measurement m: dir[3m], dir[3m+1], dir[3m+2]
    std::vector<double> ir;   // measurement m, ear e (0 left): ir[(2m + e) taps + t]
    const double* at(int m, int ear) const { return ir.data() + (2 * m + ear) * static_cast<size_t>(taps); }
};

// The designed filters: channel c (W X Y Z) to ear e, `taps` long; in a
// mirror-symmetric design only ear 0 is used.
struct Design {
    double rate = 0;
    int taps = 0;
    int measurements = 0;
    bool mirror = false;
    std::vector<double> filter[2][4];
    // The parametric mode's spectra (sharp.h), designed with these filters.
    std::shared_ptr<const SharpDesign> sharp;
};

enum class Method {
    MagLS,          // what the object uses
    LeastSquares,   // the same without steps 4 and 5
    VirtualCube,    // eight loudspeakers on a cube, each the nearest measurement
};

// Limits that make a set "absurd" rather than merely unusual.
constexpr int kMinMeasurements = 4;
constexpr int kMaxMeasurements = 100000;
constexpr int kMinTaps = 8;
constexpr int kMaxTaps = 16384;
constexpr double kMinRate = 8000;
constexpr double kMaxRate = 384000;

// Reads `path` and resamples to `rate` with libmysofa. Returns "" or the
// reason it refused. `abort` (may be null) is polled between the slow steps.
std::string readSofa(const char* path, double rate, HrirSet& set, const std::atomic<bool>* abort);

// The checks readSofa applies to the sizes of a file, apart so that each
// limit can be tried without a file that would have to be malformed.
std::string checkSizes(long measurements, long receivers, long taps, double rate);

// True once `abort` (which may be null) asks the design under way to stop.
bool aborted(const std::atomic<bool>* abort);

// The design from a set; false if `abort` became true on the way.
bool design(const HrirSet& set, Method method, Design& out, const std::atomic<bool>* abort = nullptr);

// The transform size the design works at for `set`.
int designSize(const HrirSet& set);

// The gain of tap t of a filter cut to `taps`: 1, then a half-cosine fade
// over its last eighth.
double endFade(int t, int taps);

// The set's spectra at n points (bins 0..n/2; measurement m, ear e at
// [(2m + e)(n/2 + 1)]), diffuse-field equalised as the design equalises
// them, with the quadrature weights and their sum; false if `abort` became
// true or the set covers nothing.
bool equalisedSpectra(const HrirSet& set, int n, std::vector<std::complex<double>>& spectra,
                      std::vector<double>& weights, double& wsum, const std::atomic<bool>* abort);

// Quadrature: weights[m] is the fraction of the sphere nearest to m; the
// remaining (hole) fraction is returned.
double quadrature(const HrirSet& set, std::vector<double>& weights);

// Test hook: while set, a load waits after reading its file and before its
// design (polling its abort flag), so that a test can see the object run on.
void holdLoads(bool hold);

}  // namespace orba::bin
