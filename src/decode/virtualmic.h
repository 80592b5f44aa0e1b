// First-order virtual microphones, as orbamic~ and orba2s~ both form them: a
// pair of microphones that share one W weight, each with its own X, Y, Z
// weights gliding towards targets set once per block.
//
// `Pair` is any record with the fields wtarget, dirgain, lxtarget … rztarget
// and wcoef, lxcoef … rzcoef (orbamic~'s own record, orba2s~'s t_micpair).
// Where each object adds its anti-denormal offsets stays with the object: it
// hands in the W term and the X, Y, Z samples already offset.
#pragma once

#include <cmath>

#include "../dsp/denormal.h"
#include "../dsp/glide.h"

namespace orba::mic {

// Where one microphone points: cosine and sine of its azimuth (from the
// front towards the left) and of its elevation.
struct Direction {
    double cosaz, cosel, sinaz, sinel;
};

// Pattern 0 is omnidirectional (W only), 1 a figure of eight, 0.5 a
// cardioid-like mix. The directional gain is the decimal 0.707, not 1/sqrt(2)
// (0.0013 dB less).
//
// X = dirgain × cos el × cos az. orba2s~ writes the product the other way
// round; its elevation is always 0, cos el is then exactly 1 and both orders
// give the same bits.
template <class Pair>
inline void aim(Pair& p, double pattern, const Direction& left, const Direction& right)
{
    p.wtarget = 1 - pattern;
    p.dirgain = 0.707 * pattern;
    p.lxtarget = p.dirgain * left.cosel * left.cosaz;
    p.lytarget = p.dirgain * left.cosel * left.sinaz;
    p.lztarget = p.dirgain * left.sinel;
    p.rxtarget = p.dirgain * right.cosel * right.cosaz;
    p.rytarget = p.dirgain * right.cosel * right.sinaz;
    p.rztarget = p.dirgain * right.sinel;
}

// The working weights of a pair (or their targets' per-sample shares), held
// in locals for the length of one block.
struct Weights {
    double w, lx, ly, lz, rx, ry, rz;
};

// Weights whose targets are exact zeros (pattern 0 or 1, a level microphone's
// Z) are flushed when the block takes them and when it gives them back to
// the record (dsp/denormal.h).
template <class Pair>
inline Weights working(const Pair& p)
{
    return {flushTiny(p.wcoef),  flushTiny(p.lxcoef), flushTiny(p.lycoef), flushTiny(p.lzcoef),
            flushTiny(p.rxcoef), flushTiny(p.rycoef), flushTiny(p.rzcoef)};
}

// Flushed on the way back too: a weight that crossed the threshold during a
// long block would otherwise rest in the record, decaying, until the next one.
template <class Pair>
inline void keep(Pair& p, const Weights& c)
{
    p.wcoef = flushTiny(c.w);
    p.lxcoef = flushTiny(c.lx);
    p.lycoef = flushTiny(c.ly);
    p.lzcoef = flushTiny(c.lz);
    p.rxcoef = flushTiny(c.rx);
    p.rycoef = flushTiny(c.ry);
    p.rzcoef = flushTiny(c.rz);
}

// target × kAvCoef2 of every weight, fixed for the block.
template <class Pair>
inline Weights shares(const Pair& p)
{
    return {targetShare(p.wtarget),  targetShare(p.lxtarget), targetShare(p.lytarget),
            targetShare(p.lztarget), targetShare(p.rxtarget), targetShare(p.rytarget),
            targetShare(p.rztarget)};
}

// One glide step of every weight, after the sample's outputs. `Right` false
// leaves the right microphone alone, for pairs whose right microphone feeds
// nothing.
template <bool Right = true>
inline void step(Weights& c, const Weights& s)
{
    c.w = glide(c.w, s.w);
    c.lx = glide(c.lx, s.lx);
    c.ly = glide(c.ly, s.ly);
    c.lz = glide(c.lz, s.lz);
    if constexpr (Right) {
        c.rx = glide(c.rx, s.rx);
        c.ry = glide(c.ry, s.ry);
        c.rz = glide(c.rz, s.rz);
    }
}

// Whether one more step would leave every weight as it is (orba::atRest),
// the right microphone's only where `Right`; `c` as working() gave it.
template <bool Right = true, class Pair>
inline bool atRest(const Pair& p, const Weights& c)
{
    const bool left = orba::atRest(c.w, p.wtarget) && orba::atRest(c.lx, p.lxtarget) &&
                      orba::atRest(c.ly, p.lytarget) && orba::atRest(c.lz, p.lztarget);
    if constexpr (Right)
        return left && orba::atRest(c.rx, p.rxtarget) && orba::atRest(c.ry, p.rytarget) &&
               orba::atRest(c.rz, p.rztarget);
    return left;
}

// One microphone's sample: the W term first, then X, Y, Z, summed in that
// order (w + x·cx is x·cx + w to the bit, so orbamic~'s order is the same).
// For one sample (double) or two side by side (Pair).
template <class T>
inline T sum(T w, T x, T y, T z, T cx, T cy, T cz)
{
    return w + x * cx + y * cy + z * cz;
}
inline double left(const Weights& c, double w, double x, double y, double z)
{
    return sum(w, x, y, z, c.lx, c.ly, c.lz);
}
inline double right(const Weights& c, double w, double x, double y, double z)
{
    return sum(w, x, y, z, c.rx, c.ry, c.rz);
}

}  // namespace orba::mic
