// Angles that glide along the arc. A turn's working sine and cosine glided
// straight towards their targets cut across the circle: half-way through a
// half turn both are near 0 and the turned field vanishes. Here the angle
// itself glides, by the same one-pole step as every other working value,
// the shorter way round, and the working sines and cosines are those of the
// gliding angle.
//
// Per sample that costs nothing more than before: the angle's glide is taken
// in closed form at the end of each chunk of the walk (a + (t − a)·keep^len),
// its sine and cosine computed there, and the rows ramp to them in a straight
// line across the chunk (glide.h). Over one chunk of 64 samples the angle
// moves at most 0.2 rad even for a half turn at the default rate, and the
// chord is shorter than the arc by at most 0.5 % (0.04 dB) in its middle.
//
// Once within kArcSnap of its set value the angle is taken as that value
// and the rows follow their targets (the sine and cosine of the set value)
// by the ordinary step again, to rest as before.
#pragma once

#include <cmath>
#include <cstddef>

#include "../pd/constants.h"
#include "glide.h"

namespace orba {

struct Arc {
    // starting: set moving by a handler, waiting for the next segment (below).
    enum State : unsigned char { unknown, starting, moving, settled };
    double angle = 0;  // the gliding angle, radians
    State state = unknown;
};

constexpr double kArcSnap = 1e-9;

// Where an arc starts when a handler changed its angle: from where it is,
// or, the first time, from the angle of the working sine and cosine (offsets
// taken off). A pair far from the unit circle (orbaplane~'s fade-in from
// 1e-20) is not an angle yet: it glides straight as it always did, and false
// says so.
inline bool begin(Arc& a, double sine, double cosine)
{
    if (a.state == Arc::unknown) {
        if (std::fabs(sine * sine + cosine * cosine - 1) > 1e-3) return false;
        a.angle = std::atan2(sine, cosine);
    }
    if (a.state != Arc::moving) a.state = Arc::starting;
    return true;
}

// The angle `len` samples on: the one-pole glide towards `set` the shorter
// way round, `keepPow` the step's keep to the power len.
inline double advance(Arc& a, double set, double keepPow)
{
    const double goal = a.angle + std::remainder(set - a.angle, kTwoPi);
    const double left = (a.angle - goal) * keepPow;
    if (std::fabs(left) < kArcSnap) {
        a.state = Arc::settled;
        return a.angle = set;
    }
    return a.angle = goal + left;
}

// A row of the bank made of one angle: its cosine, its sine or minus its sine.
struct ArcRow {
    enum Of : unsigned char { cos, sin, negSin };
    std::size_t row;
    Of of;
};

// Samples between two points where an angle's sine and cosine are
// evaluated: the rows ramp in straight lines between them. The points lie
// every kArcSegment samples from where the glide began, whatever the block
// size, so that the samples do not depend on it; a new value set in the
// middle of a segment takes over at its end.
constexpr int kArcSegment = 64;
constexpr std::size_t kArcAngles = 3, kArcRows = 9;

// An object's angles and where their rows are in the current segment.
struct Arcs {
    Arc arc[kArcAngles];
    int left = 0;              // samples left in the segment
    double step[kArcRows] = {};  // each ramping row's increment in it
};

// Whether the walk is to be steered; when not, the next glide along an arc
// starts a segment of its own.
template <std::size_t Angles>
inline bool steering(Arcs& a)
{
    for (std::size_t j = 0; j < Angles; j++)
        if (a.arc[j].state == Arc::moving || a.arc[j].state == Arc::starting) return true;
    a.left = 0;
    return false;
}

// Before each chunk of the walk: at a segment's start every moving angle is
// taken kArcSegment samples on and its rows set to ramp to the values there
// (plus `offset`, as the object's targets carry it); rows of an angle not
// moving follow their targets. Returns the chunk's length, no more than
// `most` and not past the segment's end.
template <std::size_t N, std::size_t Angles, std::size_t Rows>
inline int steer(Bank<N>& bank, Arcs& arcs, const double (&set)[Angles],
                 const ArcRow (&rows)[Angles][Rows], double offset, const double* target, Rate rate,
                 int most)
{
    if (arcs.left == 0) {
        const double keepPow = std::pow(rate.keep, kArcSegment);
        for (std::size_t j = 0; j < Angles; j++) {
            Arc& a = arcs.arc[j];
            if (a.state == Arc::starting) a.state = Arc::moving;
            if (a.state != Arc::moving) continue;
            const double at = advance(a, set[j], keepPow);
            if (a.state != Arc::moving) continue;
            const double c = std::cos(at), s = std::sin(at);
            for (const ArcRow& r : rows[j]) {
                const double end = (r.of == ArcRow::cos ? c : r.of == ArcRow::sin ? s : -s) + offset;
                arcs.step[r.row] = (end - bank.value[r.row]) / kArcSegment;
            }
        }
        arcs.left = kArcSegment;
        bool moving = false;
        for (std::size_t j = 0; j < Angles; j++) moving |= arcs.arc[j].state == Arc::moving;
        if (!moving) {
            // Every angle has arrived: no segment, the rows follow their targets.
            arcs.left = 0;
            for (std::size_t j = 0; j < Angles; j++)
                for (const ArcRow& r : rows[j]) bank.follow(r.row, target[r.row], rate);
            return most;
        }
    }
    for (std::size_t j = 0; j < Angles; j++)
        for (const ArcRow& r : rows[j]) {
            if (arcs.arc[j].state == Arc::moving) {
                bank.keep[r.row] = 1;
                bank.share[r.row] = arcs.step[r.row];
            } else {
                bank.follow(r.row, target[r.row], rate);
            }
        }
    const int len = most < arcs.left ? most : arcs.left;
    arcs.left -= len;
    return len;
}

}  // namespace orba
