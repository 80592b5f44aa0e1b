// The sample type of the Pd a build is for: float in Pd's usual build,
// double in one configured with 64-bit floats (PD_FLOATSIZE=64, m_pd.h's
// switch, which the 64-bit library is compiled with). The kernels take the
// sample type as a template parameter; a unit that builds one out of line
// (each loop with its vector clones) builds it for this type alone.
#pragma once

#include <cstdint>
#include <type_traits>

namespace orba {

#if defined(PD_FLOATSIZE) && PD_FLOATSIZE == 64
using HostSample = double;
#else
using HostSample = float;
#endif

// A sample's bits, for a copy that keeps whatever arrives (a NaN's payload, -0).
template <class Sample>
using SampleBits = std::conditional_t<sizeof(Sample) == 8, std::uint64_t, std::uint32_t>;

}  // namespace orba
