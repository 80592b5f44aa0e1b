// orbafroma~: its perform routine at 64-sample blocks of noise, in ns per
// sample (one sample of all four capsules), at 44.1 and 96 kHz; beside it
// the matrix alone (correction 0: the filters a delay of the same length,
// so the cost of the filters is the difference only where their taps are
// not zero), the calibration delays on, and the design the DSP method and
// every message run.
#include "bench.h"
#include "exchange/orbafroma/design.h"

namespace {

void run(benchmark::State& state, float rate, const char* message = nullptr, float value = 0)
{
    Rig rig("orbafroma~", "ambeo", 4, 4, rate);
    if (message) rig.send(message, value);
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}

}  // namespace

static void BM_orbafroma(benchmark::State& state) { run(state, 44100); }
BENCHMARK(BM_orbafroma);
static void BM_orbafroma_96k(benchmark::State& state) { run(state, 96000); }
BENCHMARK(BM_orbafroma_96k);
static void BM_orbafroma_matrix_alone(benchmark::State& state) { run(state, 44100, "correction", 0); }
BENCHMARK(BM_orbafroma_matrix_alone);

static void BM_orbafroma_delays(benchmark::State& state)
{
    Rig rig("orbafroma~", "ambeo", 4, 4, 44100);
    rig.object->sendWords("delay", "2 12.5");
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbafroma_delays);

// One design (matrix, model over the grid, the two filters fitted), per rate.
static void BM_orbafroma_design(benchmark::State& state)
{
    const orba::froma::Config c = orba::froma::tetrahedron(14);
    const double rate = static_cast<double>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(orba::froma::design(c, rate));
}
BENCHMARK(BM_orbafroma_design)->Arg(44100)->Arg(96000)->Arg(192000)->ArgName("rate")->Unit(benchmark::kMillisecond);
