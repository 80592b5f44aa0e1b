// orba2s~: the perform routine at 64-sample blocks, settled and gliding, beside its floor: the
// glide engine stepping the same 22 weights per sample (front and rear pairs whole, the centre
// pairs' left microphones) and nothing else.
#include "bench.h"
#include "decode/virtualmic.h"
#include "decode/orba2s/orba2s.h"

static void BM_orba2s_settled(benchmark::State& state)
{
    Rig rig("orba2s~", 0, 4, 7);
    rig.settle();
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orba2s_settled);

// A slider widening the front pair: a new angle before every block.
static void BM_orba2s_gliding(benchmark::State& state)
{
    Rig rig("orba2s~", 0, 4, 7);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        rig.send("aFront", flip ? 0.3f : 0.31f);
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orba2s_gliding);

static void BM_orba2s_floor(benchmark::State& state)
{
    Rig rig("orba2s~", 0, 4, 7);
    t_orba2s_tilde* x = rig.object->as<t_orba2s_tilde>();
    glideFloor(state, x, orba::surround::weightSlots<t_orba2s_tilde>());
}
BENCHMARK(BM_orba2s_floor);
