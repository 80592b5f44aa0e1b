// A block in short chunks: `body(start, len)` for each, `len` a compile-time
// constant for every full chunk (the copies of a chunk's inputs aside are
// then plain vector moves) and a plain int for the one short chunk at the
// end. For loops that copy a chunk of inputs before writing any output, as
// an outlet may share an inlet's buffer.
#pragma once

#include <type_traits>

namespace orba {

template <int Size, class Body>
inline __attribute__((always_inline)) void inChunks(int n, Body body)
{
    int start = 0;
    for (; start + Size <= n; start += Size) body(start, std::integral_constant<int, Size>{});
    if (start < n) body(start, n - start);
}

}  // namespace orba
