// orba2ambix~, orbafromambix~, orba2uhj~, orbafromuhj~: their perform
// routines at 64-sample blocks of noise, in ns per sample (one sample of
// every channel). Beside the converters, the floor they aim at: four
// channels copied with memcpy.
#include <cstring>

#include "bench.h"
#include "exchange/uhj/dsp.h"

namespace {

void run(benchmark::State& state, const std::string& cls, const std::string& word, int inputs, int outputs)
{
    Rig rig(cls, word, inputs, outputs);
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}

}  // namespace

static void BM_copy4_floor(benchmark::State& state)
{
    std::vector<std::vector<float>> in(4, std::vector<float>(kBlock, 0.25f)), out(4, std::vector<float>(kBlock));
    for (auto _ : state) {
        for (int c = 0; c < 4; c++) std::memcpy(out[c].data(), in[(c + 1) % 4].data(), kBlock * sizeof(float));
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_copy4_floor);

static void BM_orba2ambix(benchmark::State& state) { run(state, "orba2ambix~", "", 4, 4); }
BENCHMARK(BM_orba2ambix);
static void BM_orba2ambix_n3d(benchmark::State& state) { run(state, "orba2ambix~", "n3d", 4, 4); }
BENCHMARK(BM_orba2ambix_n3d);
static void BM_orbafromambix(benchmark::State& state) { run(state, "orbafromambix~", "", 4, 4); }
BENCHMARK(BM_orbafromambix);
static void BM_orba2uhj(benchmark::State& state) { run(state, "orba2uhj~", "", 4, 2); }
BENCHMARK(BM_orba2uhj);
static void BM_orbafromuhj(benchmark::State& state) { run(state, "orbafromuhj~", "", 2, 4); }
BENCHMARK(BM_orbafromuhj);

// The phase-difference pair designed as the DSP method designs it, per rate.
static void BM_uhj_design(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(orba::uhj::designPhasePair(rate));
}
BENCHMARK(BM_uhj_design)->Arg(44100)->Arg(96000)->ArgName("rate");
