// The one contract every object's signal processing keeps, free of Pd:
//
//     void prepare(const Setup& setup);                 // rate, largest block, channel counts
//     void process(const Sample* const* in, Sample* const* out, int n);
//     void reset();                                   // back to a fresh object's state
//     template <class Visit> void forEachState(Visit&& visit);   // visit(double&)
//
// `process` takes n samples of every input and writes n of every output;
// Pd may hand an output the buffer of an input, so each sample's inputs are
// read before any of its outputs is written. `Sample` is the host's sample
// type (float in Pd's usual build, double in a 64-bit one). `forEachState`
// names every double that carries state from one block to the next,
// wherever it lives (the record, the DSP object, its heap), so that the
// test harness can check every object for denormals and NaN without a
// table kept by hand. Nothing of this allocates, locks or waits except
// prepare, which runs on Pd's thread outside the audio path.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "sample.h"
#include "wide.h"

namespace orba {

// What a DSP is prepared for: the DSP method's sample rate and block size,
// and how many signals come in and go out (one per channel).
struct Setup {
    double sampleRate = 0;
    int maxBlock = 0;
    int inputs = 0;
    int outputs = 0;
};

namespace detail {

struct CountState {
    int count = 0;
    void operator()(double&) { count++; }
};

template <class P, class Sample, class = void>
struct IsProcessor : std::false_type {};

template <class P, class Sample>
struct IsProcessor<P, Sample,
                   std::void_t<decltype(std::declval<P&>().prepare(std::declval<const Setup&>())),
                               decltype(std::declval<P&>().process(std::declval<const Sample* const*>(),
                                                                   std::declval<Sample* const*>(), 0)),
                               decltype(std::declval<P&>().reset()),
                               decltype(std::declval<P&>().forEachState(std::declval<CountState&>()))>>
    : std::true_type {};

}  // namespace detail

// Whether P keeps the contract for samples of type Sample.
template <class P, class Sample>
constexpr bool kIsProcessor = detail::IsProcessor<P, Sample>::value;

}  // namespace orba

namespace orba {

// The DSP of an object whose working values are fields of its record (a
// record published field by field keeps its state where other code reads
// it): a kernel that takes the record as its
// first argument, bound to the one record it serves. The kernel provides
//     prepare(rate, block), process(Fields&, in, out, n), reset(Fields&),
//     forEachState(Fields&, visit)
// and this gives the contract above.
template <class Kernel, class Fields>
struct Bound : Kernel {
    // A Bound lives right after the record it serves, in the same
    // allocation (pd/object.h; the tests check it for every such class): the record is found from `this`,
    // at a fixed distance, with no pointer to load on every block.
    static constexpr std::size_t kAfterRecord =
        (sizeof(Fields) + alignof(Kernel) - 1) / alignof(Kernel) * alignof(Kernel);

    explicit Bound(Fields&) {}

    void prepare(const Setup& setup) { Kernel::prepare(setup.sampleRate, setup.maxBlock); }

    template <class Sample>
    ORBA_INLINE void process(const Sample* const* in, Sample* const* out, int n)
    {
        Kernel::process(fields(), in, out, n);
    }

    void reset() { Kernel::reset(fields()); }

    template <class Visit>
    void forEachState(Visit&& visit)
    {
        Kernel::forEachState(fields(), visit);
    }

    Fields& fields() { return *reinterpret_cast<Fields*>(reinterpret_cast<char*>(this) - kAfterRecord); }
};

}  // namespace orba
