// orba2s~: the perform routine at 64-sample blocks, settled and gliding, beside its floor: the
// same 22 glide steps per sample (front and rear pairs whole, the centre
// pairs' left microphones) and nothing else.
#include "bench.h"
#include "decode/virtualmic.h"
#include "decode/orba2s.h"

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
    for (auto _ : state) {
        mic::Weights f = mic::working(x->front), r = mic::working(x->rear);
        mic::Weights c = mic::working(x->center), sc = mic::working(x->rearcenter);
        const mic::Weights fs = mic::shares(x->front), rs = mic::shares(x->rear);
        const mic::Weights cs = mic::shares(x->center), scs = mic::shares(x->rearcenter);
        for (int i = 0; i < kBlock; i++) {
            mic::step(f, fs);
            mic::step(r, rs);
            mic::step<false>(c, cs);
            mic::step<false>(sc, scs);
        }
        mic::keep(x->front, f);
        mic::keep(x->rear, r);
        mic::keep(x->center, c);
        mic::keep(x->rearcenter, sc);
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orba2s_floor);
