// The skeleton every orbalib~ class stands on: registration with Pd, signal
// inlets and outlets, DSP scheduling, the parameter-handler steps, the glide
// of coefficients and the mapping of 0..1 message values.
//
// Records are plain structs that begin with x_obj and x_f; every class but
// orbadec~ carries a float `verbose`, and a handler posts only while it is
// exactly 1.
#pragma once

#include <m_pd.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "constants.h"

// A sample loop that the compiler vectorises across samples may be built
// twice, for AVX2 and for any x86-64, glibc choosing one when the library
// loads. Every lane does the same IEEE double operations in the same order
// (no FMA: the build has -ffp-contract=off and no "fma" target), so both
// builds give the same samples.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORBA_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define ORBA_WIDE
#endif

namespace orba {

// ---------------------------------------------------------------- registration

// A message and its handler; most take one float (A_DEFFLOAT), a few one
// symbol (A_DEFSYM, a file name).
struct Message {
    const char* selector;
    t_method handler;
    t_atomtype arg = A_DEFFLOAT;
};

template <class F>
inline t_method method(F f) { return reinterpret_cast<t_method>(f); }

// What a class is created with: one optional float (the seven original
// classes), one optional symbol, or a list (A_GIMME); and the routine Pd calls
// when an object is deleted, for the classes that own memory or a thread.
struct Creation {
    t_atomtype arg = A_DEFFLOAT;
    t_method freer = nullptr;
};

// One class, registered the same way for all: its creation arguments, the
// DSP method, one method per message in the given order, and the main signal
// inlet backed by `x_f`.
//
// "dsp" is registered A_CANT: Pd then refuses a "dsp" message typed into a
// patch, which would otherwise call the DSP method without its signals.
template <class Record, class Creator, class Dsp>
inline t_class* registerClass(const char* name, Creator creator, Dsp dsp,
                              std::initializer_list<Message> messages, Creation creation = {})
{
    t_class* c = class_new(gensym(name), reinterpret_cast<t_newmethod>(creator), creation.freer,
                           sizeof(Record), CLASS_DEFAULT, creation.arg, A_NULL);
    class_addmethod(c, method(dsp), gensym("dsp"), A_CANT, A_NULL);
    for (const Message& m : messages)
        class_addmethod(c, m.handler, gensym(m.selector), m.arg, A_NULL);
    class_domainsignalin(c, static_cast<int>(offsetof(Record, x_f)));
    return c;
}

// Signal inlets after the first (which exists through class_domainsignalin).
inline void addSignalInlets(t_object* owner, int count)
{
    for (int i = 0; i < count; i++) inlet_new(owner, &owner->ob_pd, &s_signal, &s_signal);
}

inline void addSignalOutlets(t_object* owner, int count)
{
    for (int i = 0; i < count; i++) outlet_new(owner, gensym("signal"));
}

// The creation of every class whose argument changes nothing: the record
// from Pd (zero-filled), its defaults, the signal inlets after the first,
// then the outlets.
template <class Record, class Program>
inline void* create(t_class* c, Program program, int extraInlets, int outlets)
{
    Record* x = reinterpret_cast<Record*>(pd_new(c));
    program(x);
    addSignalInlets(&x->x_obj, extraInlets);
    addSignalOutlets(&x->x_obj, outlets);
    return x;
}

// A creation argument that picks one of 0..last: clamped, and a NaN (which
// would pass both clamp tests) taken as 0.
inline float clampChoice(t_floatarg arg, float last)
{
    if (std::isnan(arg) || arg < 0) return 0;
    return arg > last ? last : arg;
}

// ---------------------------------------------------------------------- DSP

// The perform routine receives the instance, then the vectors of all
// `Signals` inlets and outlets in Pd's order, then the block size.
template <std::size_t... I>
inline void scheduleVectors(t_perfroutine perform, void* x, t_signal** sp,
                            std::index_sequence<I...>)
{
    dsp_add(perform, static_cast<int>(sizeof...(I) + 2), reinterpret_cast<t_int>(x),
            reinterpret_cast<t_int>(sp[I]->s_vec)..., static_cast<t_int>(sp[0]->s_n));
}

template <std::size_t Signals>
inline void schedule(t_perfroutine perform, void* x, t_signal** sp)
{
    scheduleVectors(perform, x, sp, std::make_index_sequence<Signals>{});
}

// Perform-routine arguments: w[1] the instance, then the vectors, then n.
template <class Record>
inline Record* instanceArg(t_int* w) { return reinterpret_cast<Record*>(w[1]); }
inline t_sample* vectorArg(t_int* w, int i) { return reinterpret_cast<t_sample*>(w[i]); }
inline int blockArg(t_int* w, int i) { return static_cast<int>(w[i]); }

// --------------------------------------------------------- parameter handlers

struct Bounds {
    float lo, hi;
};
constexpr Bounds kUnit{0.0f, 1.0f};

// Below the lower bound gives the lower bound, else above the upper gives the upper.
inline float clampArg(float a, Bounds b) { return a < b.lo ? b.lo : (a > b.hi ? b.hi : a); }

inline void noConversion(double) {}

// The steps of every parameter message: clamp, store, convert, post.
// `convert` receives the stored value; if it returns a number, that number is
// posted instead of the clamped value. A NaN argument is ignored entirely: it
// would pass both clamp tests and, once in a target, poison every glide after it.
template <class Record, class Field, class Convert = void (*)(double)>
inline void setParam(Record* x, Field& field, t_floatarg arg, Bounds bounds, const char* text,
                     Convert convert = noConversion)
{
    if (std::isnan(arg)) return;
    const float v = clampArg(arg, bounds);
    field = v;
    double shown = v;
    if constexpr (std::is_void_v<std::invoke_result_t<Convert, double>>)
        convert(static_cast<double>(v));
    else
        shown = convert(static_cast<double>(v));
    if (text && x->verbose == 1) post(text, shown);
}

// "verbose" of every class but orbapan~: clamped to 0..1, posts nothing.
template <class Record>
inline void setVerbose(Record* x, t_floatarg arg) { setParam(x, x->verbose, arg, kUnit, nullptr); }

// ------------------------------------------------------- normalised values

// 0..1 to radians. Azimuths count from the front towards the left, so the
// negated form turns a source clockwise seen from above as the value grows
// (0.25 is to the right).
inline double azimuthRad(double a) { return -a * kTwoPi; }
inline double azimuthRadPositive(double a) { return a * kTwoPi; }
// 0 straight down, 0.5 level, 1 straight up.
inline double elevationRad(double a) { return (a - 0.5) * kPi; }
inline double halfAngleRad(double a) { return kPi * a * 0.5; }
// 1 down to -1; 0.5 gives 0.
inline double amount(double a) { return (0.5 - a) * 2; }

// ------------------------------------------------------------------ glide

// One-pole glide of a working coefficient towards its block target, applied
// once per sample after the sample's outputs: time constant about 1000
// samples, 6 % of a step after one 64-sample block. `share` is target ×
// kAvCoef2, fixed for the block.
inline double targetShare(double target) { return target * value::avCoef2; }
inline double glide(double working, double share) { return working * value::avCoef1 + share; }

// True when one more glide step would leave the working value as it is. The
// glide comes to rest on a value, to the bit, some 35 000 to 80 000 samples
// after its target last changed; from then on a block whose working values
// are all at rest gives the same samples with the values held constant, and
// the sample loop no longer waits on the glide's chain of multiply-adds.
inline bool atRest(double working, double target) { return glide(working, targetShare(target)) == working; }

inline bool atRest(const double* working, const double* target, int count)
{
    for (int k = 0; k < count; k++)
        if (!atRest(working[k], target[k])) return false;
    return true;
}

constexpr double kEps = value::antiDenorm;

}  // namespace orba
