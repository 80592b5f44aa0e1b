// Two consecutive samples side by side, lane 0 the earlier. Every operation
// is the plain IEEE double operation in each lane, so code written once for
// `double` and `Pair` gives the same bits sample by sample; the pair only
// lets the processor do two samples' arithmetic at once.
#pragma once

#include <cmath>

#include "glide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orba {

#if defined(__SSE2__)

struct Pair {
    __m128d v;
    Pair() = default;
    explicit Pair(__m128d m) : v(m) {}
    Pair(double both) : v(_mm_set1_pd(both)) {}
    Pair(double a, double b) : v(_mm_set_pd(b, a)) {}
    double first() const { return _mm_cvtsd_f64(v); }
    double second() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};

inline Pair operator+(Pair a, Pair b) { return Pair(_mm_add_pd(a.v, b.v)); }
inline Pair operator-(Pair a, Pair b) { return Pair(_mm_sub_pd(a.v, b.v)); }
inline Pair operator*(Pair a, Pair b) { return Pair(_mm_mul_pd(a.v, b.v)); }
inline Pair operator/(Pair a, Pair b) { return Pair(_mm_div_pd(a.v, b.v)); }
// (a.first, b.first) and (a.second, b.second): two values of one sample side
// by side turned into one value of two samples.
inline Pair firsts(Pair a, Pair b) { return Pair(_mm_unpacklo_pd(a.v, b.v)); }
inline Pair seconds(Pair a, Pair b) { return Pair(_mm_unpackhi_pd(a.v, b.v)); }
inline Pair sqrt(Pair a) { return Pair(_mm_sqrt_pd(a.v)); }
inline Pair fabs(Pair a) { return Pair(_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)); }

// Two floats of a signal vector, widened; and two doubles rounded to floats.
inline Pair widen(const float* p)
{
    return Pair(_mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)))));
}
inline void narrow(Pair a, float* p)
{
    _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(_mm_cvtpd_ps(a.v)));
}
// Rounded to float and back, exactly, as a double.
inline Pair throughFloat(Pair a) { return Pair(_mm_cvtps_pd(_mm_cvtpd_ps(a.v))); }

#else

struct Pair {
    double a, b;
    Pair() = default;
    Pair(double both) : a(both), b(both) {}
    Pair(double x, double y) : a(x), b(y) {}
    double first() const { return a; }
    double second() const { return b; }
};

inline Pair operator+(Pair x, Pair y) { return {x.a + y.a, x.b + y.b}; }
inline Pair operator-(Pair x, Pair y) { return {x.a - y.a, x.b - y.b}; }
inline Pair operator*(Pair x, Pair y) { return {x.a * y.a, x.b * y.b}; }
inline Pair operator/(Pair x, Pair y) { return {x.a / y.a, x.b / y.b}; }
inline Pair firsts(Pair x, Pair y) { return {x.a, y.a}; }
inline Pair seconds(Pair x, Pair y) { return {x.b, y.b}; }
inline Pair sqrt(Pair x) { return {std::sqrt(x.a), std::sqrt(x.b)}; }
inline Pair fabs(Pair x) { return {std::fabs(x.a), std::fabs(x.b)}; }
inline Pair widen(const float* p) { return {p[0], p[1]}; }
inline void narrow(Pair x, float* p)
{
    p[0] = static_cast<float>(x.a);
    p[1] = static_cast<float>(x.b);
}
inline Pair throughFloat(Pair x) { return {static_cast<float>(x.a), static_cast<float>(x.b)}; }

#endif

// The glide step, for two values side by side.
inline Pair glide(Pair working, Pair share) { return working * Pair(value::avCoef1) + share; }

// The same three for a single sample.
inline double widen1(const float* p) { return *p; }
inline void narrow1(double v, float* p) { *p = static_cast<float>(v); }
inline double throughFloat(double v) { return static_cast<float>(v); }

}  // namespace orba
