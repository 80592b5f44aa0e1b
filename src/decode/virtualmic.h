// First-order virtual microphones, as orbamic~ and orba2s~ both form them: a
// pair of microphones that share one W weight, each with its own X, Y, Z
// weights gliding towards targets set once per block.
//
// `Pair` is any record with the fields wtarget, dirgain, lxtarget … rztarget
// and wcoef, lxcoef … rzcoef (orbamic~'s own record, orba2s~'s t_micpair);
// their weights glide in the engine's banks (dsp/glide.h).
// Where each object adds its anti-denormal offsets stays with the object: it
// hands in the W term and the X, Y, Z samples already offset.
#pragma once

#include <cmath>
#include <cstddef>

#include "engine/glide.h"
#include "decode/orba2s/orba2s.h"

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

// Where a pair's seven weights glide (W, left X, Y, Z, right X, Y, Z) in a
// record whose fields from `wtarget` on lie as t_micpair's do (orbamic~'s own
// record does). `weights` of them: 7, or 4 for a pair whose right
// microphone feeds nothing and is left alone.
template <std::size_t N = 7>
constexpr Slots<N> pairSlots(std::size_t wtarget)
{
    constexpr std::size_t target[7] = {offsetof(t_micpair, wtarget),  offsetof(t_micpair, lxtarget),
                                       offsetof(t_micpair, lytarget), offsetof(t_micpair, lztarget),
                                       offsetof(t_micpair, rxtarget), offsetof(t_micpair, rytarget),
                                       offsetof(t_micpair, rztarget)};
    constexpr std::size_t working[7] = {offsetof(t_micpair, wcoef),  offsetof(t_micpair, lxcoef),
                                        offsetof(t_micpair, lycoef), offsetof(t_micpair, lzcoef),
                                        offsetof(t_micpair, rxcoef), offsetof(t_micpair, rycoef),
                                        offsetof(t_micpair, rzcoef)};
    Slots<N> s{};
    for (std::size_t k = 0; k < N; k++) {
        s.working[k] = wtarget + working[k] - offsetof(t_micpair, wtarget);
        s.target[k] = wtarget + target[k] - offsetof(t_micpair, wtarget);
    }
    return s;
}

// The rows of a bank, where a pair's seven weights begin.
enum Weight : std::size_t { wRow, lxRow, lyRow, lzRow, rxRow, ryRow, rzRow };

// One microphone's sample: the W term first, then X, Y, Z, summed in that
// order (w + x·cx is x·cx + w to the bit, so orbamic~'s order is the same).
// For one sample (double) or two side by side (Pair).
template <class T>
inline T sum(T w, T x, T y, T z, T cx, T cy, T cz)
{
    return w + x * cx + y * cy + z * cz;
}

// The left and right microphone of the pair whose rows begin at `at`.
template <class Rows>
inline double left(const Rows& c, std::size_t at, int i, double w, double x, double y, double z)
{
    return sum(w, x, y, z, c(at + lxRow, i), c(at + lyRow, i), c(at + lzRow, i));
}
template <class Rows>
inline double right(const Rows& c, std::size_t at, int i, double w, double x, double y, double z)
{
    return sum(w, x, y, z, c(at + rxRow, i), c(at + ryRow, i), c(at + rzRow, i));
}

}  // namespace orba::mic
