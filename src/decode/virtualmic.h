// First-order virtual microphones, as orbamic~ and orba2s~ both form them: a
// pair of microphones that share one W weight, each with its own X, Y, Z
// weights gliding towards targets set once per block.
//
// `Pair` is any record with the fields wtarget, dirgain, lxtarget … rztarget
// and wcoef, lxcoef … rzcoef (orbamic~'s own record, orba2s~'s t_micpair);
// their weights glide in the engine's banks (engine/glide.h). Free of Pd.
// Where each object adds its anti-denormal offsets stays with the object: it
// hands in the W term and the X, Y, Z samples already offset.
#pragma once

#include <cstddef>

#include "engine/glide.h"

namespace orba::mic {

// Where one microphone points, as cosines and sines: of its azimuth (from
// the front towards the left) and of its elevation.
struct Bearing {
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
inline void aim(Pair& p, double pattern, const Bearing& left, const Bearing& right)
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

// Where a pair's seven weights glide (W, left X, Y, Z, right X, Y, Z), for
// a Pair that lies `at` bytes into its record. `N` of them: 7, or 4 for a
// pair whose right microphone feeds nothing and is left alone.
template <class Pair, std::size_t N = 7>
constexpr Slots<N> pairSlots(std::size_t at = 0)
{
    constexpr std::size_t target[7] = {offsetof(Pair, wtarget),  offsetof(Pair, lxtarget),
                                       offsetof(Pair, lytarget), offsetof(Pair, lztarget),
                                       offsetof(Pair, rxtarget), offsetof(Pair, rytarget),
                                       offsetof(Pair, rztarget)};
    constexpr std::size_t working[7] = {offsetof(Pair, wcoef),  offsetof(Pair, lxcoef),
                                        offsetof(Pair, lycoef), offsetof(Pair, lzcoef),
                                        offsetof(Pair, rxcoef), offsetof(Pair, rycoef),
                                        offsetof(Pair, rzcoef)};
    Slots<N> s{};
    for (std::size_t k = 0; k < N; k++) {
        s.working[k] = at + working[k];
        s.target[k] = at + target[k];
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
