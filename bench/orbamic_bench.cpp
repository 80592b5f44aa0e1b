// orbamic~: the perform routine at 64-sample blocks, settled and gliding, beside its floor: the
// glide engine stepping the same seven weights per sample, and nothing else.
#include "bench.h"
#include "decode/orbamic/orbamic.h"
#include "decode/virtualmic.h"

static void BM_orbamic_settled(benchmark::State& state)
{
    Rig rig("orbamic~", 0, 4, 2);
    rig.settle();
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbamic_settled);

// A slider turning the pair: a new azimuth before every block.
static void BM_orbamic_gliding(benchmark::State& state)
{
    Rig rig("orbamic~", 0, 4, 2);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        rig.send("azimuth", flip ? 0.3f : 0.31f);
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbamic_gliding);

static void BM_orbamic_floor(benchmark::State& state)
{
    constexpr orba::Slots<7> kWeights = orba::mic::pairSlots<t_orbamic_tilde>();
    Rig rig("orbamic~", 0, 4, 2);
    t_orbamic_tilde* x = rig.object->as<t_orbamic_tilde>();
    glideFloor(state, x, kWeights);
}
BENCHMARK(BM_orbamic_floor);
