// An object as Pd allocates it: first the record that Pd and other code
// know, then the object's DSP (engine/processor.h). Some records are
// published field by field (other code reads them by offset, and orbazoom~'s
// ends with `verbose`), so the DSP cannot be a field of theirs; it follows
// the record in the same allocation, made when the object is created and
// gone when Pd frees it, and every published offset stays as it is. A class
// names its DSP by specialising DspOf next to its record; a class without
// one allocates its record alone.
#pragma once

#include <m_pd.h>

#include <cstddef>
#include <type_traits>

namespace orba {

template <class Record>
struct DspOf {
    using type = void;
};

// A class names its DSP next to its record: ORBA_DSP_OF(t_record, Type);
#define ORBA_DSP_OF(Record, Type) \
    template <>                   \
    struct orba::DspOf<Record> {  \
        using type = Type;        \
    }

template <class Record>
constexpr bool kHasDsp = !std::is_void_v<typename DspOf<Record>::type>;

template <class Record>
struct Object {
    Record record;  // at offset 0: Pd's pointer to the object is a pointer to it
    typename DspOf<Record>::type dsp;
};

template <class Record>
inline constexpr std::size_t objectSize()
{
    if constexpr (kHasDsp<Record>) return sizeof(Object<Record>);
    else return sizeof(Record);
}

template <class Record>
inline auto& dspOf(Record* x)
{
    return reinterpret_cast<Object<Record>*>(x)->dsp;
}

// Every double an object's DSP carries from block to block (its contract's
// forEachState), reachable from the object alone: the test harness checks
// each of them for denormals and NaN in every registered class.
using StateVisit = void (*)(double& value, void* context);
using StateWalk = void (*)(t_object* x, StateVisit visit, void* context);

void listStates(t_class* c, StateWalk walk);
void forgetStates();  // the loader, before it registers the classes
// False when the object's class has no DSP.
bool forEachState(t_object* x, StateVisit visit, void* context);

template <class Record>
void walkStates(t_object* x, StateVisit visit, void* context)
{
    dspOf(reinterpret_cast<Record*>(x)).forEachState([&](double& v) { visit(v, context); });
}

}  // namespace orba
