// An object as Pd allocates it: first the record that Pd and other code
// know, then the state the object's DSP keeps for itself. The records of the
// seven oldest classes are published field by field (other code reads them
// by offset, and orbazoom~'s ends with `verbose`), so that state cannot be a
// field of theirs; it follows the record in the same allocation, made when
// the object is created and gone when Pd frees it, and every published
// offset stays as it is. A class names its DSP state by specialising DspOf
// next to its record; a class without one allocates its record alone.
#pragma once

#include <type_traits>

namespace orba {

template <class Record>
struct DspOf {
    using type = void;
};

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

}  // namespace orba
