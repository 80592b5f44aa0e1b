// orbaspk~: a ring of 5 and of 24 loudspeakers, one band (the matrix alone)
// and two (the LR4 crossover on each input, then both matrices), with and
// without the subwoofer feed, at 64-sample blocks; orbadec~'s octagon beside
// it as the fixed-matrix baseline. Then Debian's AmbDec presets as AmbDec
// plays them: the cube (near-field compensation on the inputs), extcube
// (on each feed, and delays) and the dodecahedron.
#include "bench.h"

static void BM_orbaspk(benchmark::State& state)
{
    const int speakers = static_cast<int>(state.range(0));
    const int bands = static_cast<int>(state.range(1));
    Rig rig("orbaspk~", static_cast<float>(speakers), 4, speakers);
    if (bands == 1) rig.send("xover", 0);
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbaspk)->ArgsProduct({{5, 8, 24}, {1, 2}})->ArgNames({"speakers", "bands"});

static void BM_orbaspkPreset(benchmark::State& state, const char* preset, int speakers)
{
    Rig rig("orbaspk~", preset, 4, speakers);
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK_CAPTURE(BM_orbaspkPreset, cube, "cube.ambdec", 8);
BENCHMARK_CAPTURE(BM_orbaspkPreset, extcube, "extcube-1h1v.ambdec", 14);
BENCHMARK_CAPTURE(BM_orbaspkPreset, dodecahedron, "dodecahedron-1h1v.ambdec", 12);
