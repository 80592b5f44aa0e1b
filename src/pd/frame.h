// The Pd side every orbalib~ class stands on: registration with Pd, signal
// inlets and outlets, DSP scheduling and the parameter-handler steps.
//
// Records are plain structs that begin with x_obj, and a signal class's
// with x_f after it; every class that posts its changes carries a float
// `verbose`, and a handler posts only while it is exactly 1. A signal class's DSP (engine/processor.h) follows
// its record in the same allocation (object.h); how its signals reach the
// DSP is perform.h.
#pragma once

#include <m_pd.h>

#include <cmath>
#include <cstddef>
#include <new>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "engine/motion.h"
#include "engine/units.h"
#include "exported.h"
#include "object.h"
#include "perform.h"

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

// What a class is created with: one optional float (most classes), one
// optional symbol, or a list (A_GIMME); and the routine Pd calls when an
// object is deleted, for the classes that own memory or a thread.
struct Creation {
    t_atomtype arg = A_DEFFLOAT;
    t_method freer = nullptr;
};

// One class, registered the same way for all: its creation arguments, for
// a signal class the DSP method, one method per message in the given order,
// and for a signal class the main signal inlet backed by `x_f`. A control
// class (no signals) passes no DSP method; there a message registered as
// "list" with A_GIMME, or "bang" with A_NULL, is the class's list or bang
// method.
//
// "dsp" is registered A_CANT: Pd then refuses a "dsp" message typed into a
// patch, which would otherwise call the DSP method without its signals.
struct NoDsp {};

template <class Record, class Creator, class Dsp = NoDsp>
inline t_class* registerClass(const char* name, Creator creator, Dsp dsp,
                              std::initializer_list<Message> messages, Creation creation = {})
{
    constexpr bool signals = !std::is_same_v<Dsp, NoDsp>;
    // Every signal class's DSP keeps the one contract (engine/processor.h).
    constexpr bool contract = [] {
        if constexpr (kHasDsp<Record>) return kIsProcessor<typename DspOf<Record>::type, t_sample>;
        else return false;
    }();
    static_assert(!signals || contract, "a signal class's DSP keeps the contract of engine/processor.h");
    t_method freer = creation.freer;
    if constexpr (signals && contract) freer = signalClassFree<Record>(freer);
    t_class* c = class_new(gensym(name), reinterpret_cast<t_newmethod>(creator), freer,
                           objectSize<Record>(), signals && contract ? signalClassFlags() : CLASS_DEFAULT,
                           creation.arg, A_NULL);
    if constexpr (signals) class_addmethod(c, method(dsp), gensym("dsp"), A_CANT, A_NULL);
    for (const Message& m : messages)
        class_addmethod(c, m.handler, gensym(m.selector), m.arg, A_NULL);
    if constexpr (signals) class_domainsignalin(c, static_cast<int>(offsetof(Record, x_f)));
    if constexpr (contract) listStates(c, &walkStates<Record>);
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

// A new object from Pd (zero-filled), its DSP made in place after the
// record: bound to the record when its working values live there, else
// from the creation's arguments. A DSP that owns memory is destroyed by the
// class's free routine (destroyDsp).
template <class Record, class... Args>
inline Record* allocate(t_class* c, Args&&... args)
{
    Record* x = reinterpret_cast<Record*>(pd_new(c));
    if constexpr (kHasDsp<Record>) {
        using D = typename DspOf<Record>::type;
        if constexpr (std::is_constructible_v<D, Record&>) new (&dspOf(x)) D(*x);
        else new (&dspOf(x)) D(std::forward<Args>(args)...);
    }
    return x;
}

template <class Record>
inline void destroyDsp(Record* x)
{
    using D = typename DspOf<Record>::type;
    dspOf(x).~D();
}

// The creation of every class whose argument changes nothing: the object,
// its defaults, the signal inlets after the first, then the outlets.
template <class Record, class Program>
inline void* create(t_class* c, Program program, int extraInlets, int outlets)
{
    Record* x = allocate<Record>(c);
    program(x);
    addSignalInlets(&x->x_obj, extraInlets);
    addSignalOutlets(&x->x_obj, outlets);
    return x;
}

// A creation argument that picks one of 0..last: clamped, and a NaN (which
// would pass both clamp tests) taken as 0.
inline t_float clampChoice(t_floatarg arg, t_float last)
{
    if (std::isnan(arg) || arg < 0) return 0;
    return arg > last ? last : arg;
}

// ---------------------------------------------------------------------- DSP

// --------------------------------------------------------- parameter handlers

// Whether the class's DSP is the engine's glide state (motion.h): a
// handler's change then marks its targets stale. (orbasrc~'s scene keeps
// one inside and marks its sources itself.)
template <class Record>
constexpr bool kGlides = [] {
    if constexpr (kHasDsp<Record>) return std::is_base_of_v<Motion, typename DspOf<Record>::type>;
    else return false;
}();

// In Pd's float type: double in the double-precision build, where a
// message's number is kept as it comes.
struct Bounds {
    t_float lo, hi;
};
constexpr Bounds kUnit{0.0f, 1.0f};

// Below the lower bound gives the lower bound, else above the upper gives the upper.
inline t_float clampArg(t_float a, Bounds b) { return a < b.lo ? b.lo : (a > b.hi ? b.hi : a); }

inline void noConversion(double) {}

// The one line for a NaN sent to `selector`, naming the object's class.
template <class Record>
inline void notANumber(Record* x, const char* selector)
{
    pd_error(x, "%s: %s: not a number", class_getname(x->x_obj.ob_pd), selector);
}

// The steps of every parameter message: clamp, store, convert, post.
// `convert` receives the stored value; if it returns a number, that number is
// posted instead of the clamped value. A NaN argument is ignored: it would
// pass both clamp tests and, once in a target, poison every glide after it.
// Given the message's `selector`, that is said in one line.
template <class Record, class Field, class Convert = void (*)(double)>
inline void setParam(Record* x, Field& field, t_floatarg arg, Bounds bounds, const char* text,
                     Convert convert = noConversion, const char* selector = nullptr)
{
    if (std::isnan(arg)) {
        if (selector) notANumber(x, selector);
        return;
    }
    const t_float v = clampArg(arg, bounds);
    field = v;
    double shown = v;
    if constexpr (std::is_void_v<std::invoke_result_t<Convert, double>>)
        convert(static_cast<double>(v));
    else
        shown = convert(static_cast<double>(v));
    if constexpr (kGlides<Record>) dspOf(x).touch();
    if (text && x->verbose == 1) post(text, shown);
}

// A message whose converted value the DSP reads: clamped into `field`,
// `convert(value)` stored into `converted`.
template <class Record>
inline void setConverted(Record* x, t_float& field, double& converted, t_floatarg arg, Bounds bounds,
                         const char* text, double (*convert)(double))
{
    setParam(x, field, arg, bounds, text, [&converted, convert](double v) { converted = convert(v); });
}

// "verbose" of every class but orbapan~: clamped to 0..1, posts nothing.
template <class Record>
inline void setVerbose(Record* x, t_floatarg arg)
{
    setParam(x, x->verbose, arg, kUnit, nullptr, noConversion, "verbose");
}

// "glide" of every class whose DSP is a Motion (orbasrc~ has a handler of
// its own): the time constant in milliseconds, 0 to one minute, 0 the
// default 0.999 a sample. The working values go on from
// where they are, so a new time never steps the output.
template <class Record>
inline void setGlide(Record* x, t_floatarg arg)
{
    Motion& m = dspOf(x);
    float ms = m.glideMs;
    setParam(x, ms, arg, Bounds{0, kLongestGlideMs}, "Changed glide to %f\n",
             [&m](double v) { m.setGlide(v); }, "glide");
}

}  // namespace orba
