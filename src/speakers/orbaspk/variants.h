// The body of processAs (dsp.h), for the units that build the decoder's
// shapes, each with its vector clones (engine/wide.h).
#pragma once

#include "engine/wide.h"
#include "process.h"

namespace orba::spk {

template <int Bands, int Channels, int LowSections, int NearField>
ORBA_WIDE void processAs(Decoder& d, const float* const* in, float* const* out, int n)
{
    detail::decodeBlock<Bands, Channels, LowSections, NearField>(d, in, out, n);
}

}  // namespace orba::spk

// The shapes of one band count and crossover, without Z and with it, in
// each place of the near-field compensation.
#define ORBA_SPK_SHAPE(Bands, Channels, LowSections, NearField)                                          \
    template void orba::spk::processAs<Bands, Channels, LowSections, NearField>(                         \
        orba::spk::Decoder&, const float* const*, float* const*, int)
#define ORBA_SPK_SHAPES(Bands, LowSections)                                                              \
    ORBA_SPK_SHAPE(Bands, 3, LowSections, orba::spk::kNoNearField);                                      \
    ORBA_SPK_SHAPE(Bands, 3, LowSections, orba::spk::kNearFieldInputs);                                  \
    ORBA_SPK_SHAPE(Bands, 3, LowSections, orba::spk::kNearFieldFeeds);                                   \
    ORBA_SPK_SHAPE(Bands, 4, LowSections, orba::spk::kNoNearField);                                      \
    ORBA_SPK_SHAPE(Bands, 4, LowSections, orba::spk::kNearFieldInputs);                                  \
    ORBA_SPK_SHAPE(Bands, 4, LowSections, orba::spk::kNearFieldFeeds)
