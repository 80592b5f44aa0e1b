// orbadec~: each layout's decoding routine at 64-sample blocks.
#include "bench.h"

static void BM_orbadec(benchmark::State& state)
{
    // Indexed by layout number, which is also the creation argument, so the entries must cover the
    // whole range registered below, 0 to 7.
    static const int outlets[8] = {8, 4, 4, 6, 8, 8, 2, 2};
    const int layout = static_cast<int>(state.range(0));
    Rig rig("orbadec~", static_cast<float>(layout), 4, outlets[layout]);
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbadec)->DenseRange(0, 7)->ArgName("layout");
