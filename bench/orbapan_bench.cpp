// orbapan~: the perform routine at 64-sample blocks, settled and gliding, beside the floor that no
// implementation can go below: the eight gains gliding one step per sample,
// a chain of dependent multiply-adds.
#include "bench.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "pd/frame.h"

static void BM_orbapan_settled(benchmark::State& state)
{
    Rig rig("orbapan~", 0, 2, 4);
    rig.send("azl", 0.3f);
    rig.send("azr", 0.7f);
    rig.send("ell", 0.6f);
    rig.settle();
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbapan_settled);

// A slider moving the left source: a new azimuth before every block, so
// every block evaluates its sines and powers again and the gains glide.
static void BM_orbapan_gliding(benchmark::State& state)
{
    Rig rig("orbapan~", 0, 2, 4);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        rig.send("azl", flip ? 0.3f : 0.31f);
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbapan_gliding);

// The floor: only the eight glides, per sample, for a block.
static void BM_orbapan_floor(benchmark::State& state)
{
    double gain[8] = {0}, share[8];
    for (int k = 0; k < 8; k++) share[k] = orba::targetShare(0.1 * (k + 1));
    for (auto _ : state) {
        double g0 = gain[0], g1 = gain[1], g2 = gain[2], g3 = gain[3];
        double g4 = gain[4], g5 = gain[5], g6 = gain[6], g7 = gain[7];
        for (int i = 0; i < kBlock; i++) {
            g0 = orba::glide(g0, share[0]);
            g1 = orba::glide(g1, share[1]);
            g2 = orba::glide(g2, share[2]);
            g3 = orba::glide(g3, share[3]);
            g4 = orba::glide(g4, share[4]);
            g5 = orba::glide(g5, share[5]);
            g6 = orba::glide(g6, share[6]);
            g7 = orba::glide(g7, share[7]);
        }
        gain[0] = g0, gain[1] = g1, gain[2] = g2, gain[3] = g3;
        gain[4] = g4, gain[5] = g5, gain[6] = g6, gain[7] = g7;
        benchmark::DoNotOptimize(gain);
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbapan_floor);
