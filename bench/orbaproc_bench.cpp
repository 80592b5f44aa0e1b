// orbaproc~: the perform routine of each order at 64-sample blocks, settled
// (angles fixed long enough for the glide to have come to rest) and gliding
// (one angle moving every block, as a slider does), beside a floor run that
// does only the six smoothing steps a gliding sample costs anyway.
#include "bench.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "pd/frame.h"

static Rig aimed(benchmark::State& state)
{
    Rig rig("orbaproc~", static_cast<float>(state.range(0)), 4, 4);
    rig.send("rotate", 0.3f);
    rig.send("tilt", 0.6f);
    rig.send("tumble", 0.15f);
    return rig;
}

static void BM_orbaproc_settled(benchmark::State& state)
{
    Rig rig = aimed(state);
    rig.settle();
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbaproc_settled)->DenseRange(0, 5)->ArgName("order");

static void BM_orbaproc_gliding(benchmark::State& state)
{
    Rig rig = aimed(state);
    bool odd = false;
    for (auto _ : state) {
        rig.send("rotate", (odd = !odd) ? 0.31f : 0.3f);
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbaproc_gliding)->DenseRange(0, 5)->ArgName("order");

// The glide of six working values towards fixed targets, per sample.
static void BM_orbaproc_floor(benchmark::State& state)
{
    double smooth[6] = {1, 1, 1, 0, 0, 0};
    const double target[6] = {0.3, 0.6, 0.15, 0.9, 0.7, 0.2};
    for (auto _ : state) {
        double share[6];
        for (int k = 0; k < 6; k++) share[k] = orba::targetShare(target[k]);
        for (int i = 0; i < kBlock; i++)
            for (int k = 0; k < 6; k++) smooth[k] = orba::glide(smooth[k], share[k]);
        benchmark::DoNotOptimize(smooth);
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbaproc_floor);
