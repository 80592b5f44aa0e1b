// One object settled, then BLOCKS blocks of N samples of noise with no
// message: the run that bench/per_block.sh counts with callgrind, twice, at
// two block sizes, to part each block's fixed cost from its cost per sample.
// A class with "aed" (orbasrc~) has its sources spread round first.
//   orbalib_perblock CLASS ARG N BLOCKS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"

// What callgrind counts: the blocks after the settling, through the host's
// own call of the routine (a few instructions a block, the same at every size).
extern "C" __attribute__((noinline)) void measuredBlocks(host::Object& o, int blocks)
{
    for (int i = 0; i < blocks; i++) o.perform();
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s CLASS ARG N BLOCKS\n", argv[0]);
        return 2;
    }
    const std::string cls = argv[1];
    const float arg = std::strtof(argv[2], nullptr);
    const int n = std::atoi(argv[3]), blocks = std::atoi(argv[4]);
    host::load();
    host::Object o(cls, arg);
    // A scene's sources spread round (orbasrc~), as a patch places them.
    if (host::findMethod(o.cls(), "aed"))
        for (int k = 1; k <= o.inlets(); k++) o.sendWords("aed", std::to_string(k) + " " + std::to_string(k * 37 % 360) + " " + std::to_string(k % 7 * 10 - 30));
    std::vector<std::vector<float>> buffers(o.inlets() + o.outlets(), std::vector<float>(n));
    unsigned seed = 12345;
    for (int c = 0; c < o.inlets(); c++)
        for (float& v : buffers[c]) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        }
    std::vector<t_sample*> vecs;
    for (auto& b : buffers) vecs.push_back(b.data());
    if (!o.dsp(vecs, n)) return 1;
    for (int i = 0; i < 200000 / n + 2000; i++) o.perform();  // every glide at rest
    measuredBlocks(o, blocks);
    return 0;
}
