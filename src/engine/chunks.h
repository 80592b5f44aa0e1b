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
    const int whole = n - n % Size;
    const auto fullChunks = [&]() __attribute__((always_inline)) {
        for (int start = 0; start < whole; start += Size) body(start, std::integral_constant<int, Size>{});
    };
    // A whole number of chunks (every block Pd hands a gliding object from
    // 64 samples up) has a path of its own: what the compiler prepares
    // ahead for the short chunk would otherwise be prepared on every block.
    if (whole == n) {
        fullChunks();
        return;
    }
    fullChunks();
    if (whole < n) body(whole, n - whole);
}

}  // namespace orba
