// The body of turnedRow (dsp.h), for the units that build the six orders'
// blocks, each with its vector clones (engine/wide.h).
#pragma once

#include "dsp.h"

namespace orba::proc {

template <int R, class Fields>
ORBA_WIDE void turnedRow(Kernel& k, Fields& x, const float* const* in, float* const* out, int n)
{
    k.turned<kOrders[R][0], kOrders[R][1], kOrders[R][2]>(x, in, out, n);
}

}  // namespace orba::proc

// The rows' blocks for orbaproc~'s record, in a unit that includes it.
#define ORBA_PROC_ROW(R)                                                                                   \
    template void orba::proc::turnedRow<R, t_orbaproc_tilde>(orba::proc::Kernel&, t_orbaproc_tilde&,          \
                                                             const float* const*, float* const*, int)
