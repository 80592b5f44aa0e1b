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
    namespace mic = orba::mic;
    Rig rig("orba2s~", 0, 4, 7);
    t_orba2s_tilde* x = rig.object->as<t_orba2s_tilde>();
    // The 22 weights: the front and rear pairs, the centre pairs' W and left microphones.
    orba::Slots<22> slots{};
    const orba::Slots<7> pairs[2] = {mic::pairSlots<7>(offsetof(t_orba2s_tilde, front.wtarget)),
                                     mic::pairSlots<7>(offsetof(t_orba2s_tilde, rear.wtarget))};
    const orba::Slots<4> centres[2] = {mic::pairSlots<4>(offsetof(t_orba2s_tilde, center.wtarget)),
                                       mic::pairSlots<4>(offsetof(t_orba2s_tilde, rearcenter.wtarget))};
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 7; k++) {
            slots.working[7 * p + k] = pairs[p].working[k];
            slots.target[7 * p + k] = pairs[p].target[k];
        }
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 4; k++) {
            slots.working[14 + 4 * p + k] = centres[p].working[k];
            slots.target[14 + 4 * p + k] = centres[p].target[k];
        }
    glideFloor(state, x, slots);
}
BENCHMARK(BM_orba2s_floor);
