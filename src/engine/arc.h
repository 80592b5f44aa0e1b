// Angles that glide along the arc. A turn's working sine and cosine glided
// straight towards their targets cut across the circle: half-way through a
// half turn both are near 0 and the turned field vanishes. Here the angle
// itself glides, by the same one-pole step as every other working value,
// the shorter way round, and the working sines and cosines are those of the
// gliding angle.
//
// Per sample that costs only multiply-adds, and per 64 samples one cosine and
// one sine for each gliding angle (below).
//
// Once within kArcSnap of its set value the angle is taken as that value
// and the rows follow their targets (the sine and cosine of the set value)
// by the ordinary step again, to rest there: along the target's direction,
// so that a pair still inside the circle only grows.
#pragma once

#include <cmath>
#include <cstddef>

#include "constants.h"
#include "glide.h"

namespace orba {

struct Arc {
    // starting: set moving by a handler, waiting for the next segment (below).
    enum State : unsigned char { unknown, starting, moving, settled };
    double angle = 0;     // the gliding angle, radians
    double radius = 1;    // the length of its rows' pair, gliding to 1 beside the angle
    State state = unknown;
    bool inside = false;  // its pair may lie inside the unit circle (below)
};

constexpr double kArcSnap = 1e-9;

// Where an arc starts when a handler changed its angle: from where it is,
// or, the first time, from the angle of the working sine and cosine (offsets
// taken off). Such a pair far from the unit circle is not an angle yet: it
// glides straight, and false says so.
//
// A pair that may lie inside the circle (`inside`: orbaplane~'s, which fade
// in from 1e-20) starts from its own angle and length at the next segment
// whenever it is not moving already (steer, below), and its length glides
// to 1 beside the angle, so that a new direction never cuts a chord across
// the circle. Only a pair too short to point anywhere (the first sample of
// that fade-in) glides straight, out along its target's direction.
inline bool begin(Arc& a, double sine, double cosine, bool inside = false)
{
    if (inside) {
        a.inside = true;
        if (a.state != Arc::moving) a.state = Arc::starting;
        return true;
    }
    if (a.state == Arc::unknown) {
        if (std::fabs(sine * sine + cosine * cosine - 1) > 1e-3) return false;
        a.angle = std::atan2(sine, cosine);
    }
    if (a.state != Arc::moving) a.state = Arc::starting;
    return true;
}

// An inside pair's arc from where its rows are, its cosine c and sine s
// (rows without an offset).
inline void startInside(Arc& a, double c, double s)
{
    const double square = c * c + s * s;
    if (square < 1e-6) {
        a.state = Arc::unknown;
        return;
    }
    a.angle = std::atan2(s, c);
    a.radius = std::sqrt(square);
    a.state = Arc::moving;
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

// The angle's next segment, `len` samples: taken to where its glide is at
// the segment's end, and its equal turn a sample as a cosine and a sine.
// False once the angle has arrived (it then stands on `set`).
inline bool nextSegment(Arc& a, double set, double keepPow, int len, double& cosStep, double& sinStep)
{
    const double from = a.angle;
    const double step = (advance(a, set, keepPow) - from) / len;
    if (a.state != Arc::moving) return false;
    cosStep = std::cos(step);
    sinStep = std::sin(step);
    return true;
}

// Where an angle lies in the bank: pairs of rows, its cosine and its sine
// (sign 1) or its cosine and minus its sine (sign -1).
struct ArcPair {
    std::size_t c, s;
    double sign;
};

// Samples between two points of an angle's glide: the one-pole glide is
// taken in closed form at each point (a + (t − a)·keep^64), and between two
// points the angle moves by equal steps, its cosine and sine rows turned
// together a step a sample (glide.h, RowTurn), which keeps them on their
// circle with nothing but multiply-adds. The points lie every kArcSegment
// samples from where the glide began, whatever the block size, so that the
// samples do not depend on it; a new value set in the middle of a segment
// takes over at its end.
constexpr int kArcSegment = 64;
constexpr std::size_t kArcAngles = 3;

// An object's angles and where their rows are in the current segment.
struct Arcs {
    Arc arc[kArcAngles];
    int left = 0;                     // samples left in the segment
    double cosStep[kArcAngles] = {};  // each moving angle's step in it
    double sinStep[kArcAngles] = {};
};

// Every double an object's arcs carry from block to block, for the DSP
// contract's forEachState.
template <class Visit>
inline void forEachArcState(Arcs& a, Visit& visit)
{
    for (std::size_t j = 0; j < kArcAngles; j++) {
        visit(a.arc[j].angle);
        visit(a.arc[j].radius);
        visit(a.cosStep[j]);
        visit(a.sinStep[j]);
    }
}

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
// taken kArcSegment samples on and its step there worked out (one cosine,
// one sine); its rows turn by that step every sample; rows of an angle not
// moving follow their targets. Returns the chunk's length, no more than
// `most` and not past the segment's end.
template <std::size_t N, std::size_t Angles, std::size_t Pairs>
inline int steer(Bank<N>& bank, Arcs& arcs, const double (&set)[Angles],
                 const ArcPair (&pairs)[Angles][Pairs], const double* target, Pace pace, int most)
{
    const auto follow = [&](std::size_t j) {
        for (const ArcPair& p : pairs[j]) {
            bank.follow(p.c, target[p.c], pace);
            bank.follow(p.s, target[p.s], pace);
        }
    };
    bank.turns = 0;
    if (arcs.left == 0) {
        const double keepPow = std::pow(pace.keep, kArcSegment);
        bool moving = false;
        for (std::size_t j = 0; j < Angles; j++) {
            Arc& a = arcs.arc[j];
            if (a.state == Arc::starting && a.inside)
                startInside(a, bank.value[pairs[j][0].c], bank.value[pairs[j][0].s]);
            else if (a.state == Arc::starting)
                a.state = Arc::moving;
            if (a.state != Arc::moving) continue;
            if (!nextSegment(a, set[j], keepPow, kArcSegment, arcs.cosStep[j], arcs.sinStep[j])) continue;
            if (a.radius != 1) {
                // The length's glide in closed form at the segment's end, and
                // growth by equal factors between: each step of the turn
                // scaled by the same factor.
                const double grown = 1 + (a.radius - 1) * keepPow;
                const double factor = std::pow(grown / a.radius, 1.0 / kArcSegment);
                arcs.cosStep[j] *= factor;
                arcs.sinStep[j] *= factor;
                a.radius = grown;
            }
            moving = true;
        }
        if (!moving) {
            // Every angle has arrived: no segment, the rows follow their targets.
            for (std::size_t j = 0; j < Angles; j++) follow(j);
            return most;
        }
        arcs.left = kArcSegment;
    }
    for (std::size_t j = 0; j < Angles; j++) {
        if (arcs.arc[j].state != Arc::moving) {
            follow(j);
            continue;
        }
        for (const ArcPair& p : pairs[j]) bank.turnRows({p.c, p.s, arcs.cosStep[j], p.sign * arcs.sinStep[j]});
    }
    const int len = most < arcs.left ? most : arcs.left;
    arcs.left -= len;
    return len;
}

}  // namespace orba
