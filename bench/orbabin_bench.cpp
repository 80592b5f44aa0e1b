// orbabin~: the perform routine at 64-sample blocks with the default SOFA set
// (512 taps at 44.1 kHz, 558 once resampled to 48 kHz: 8 and 9 partitions),
// in the linear mode and in the parametric one ([orbabin~ sharp], once it
// has faded in: four forward transforms and two inverse ones of 1024 points
// every 128 samples at 44.1 and 48 kHz, sizes in proportion at other rates;
// and sixteen of them at once, each tick's time),
// and beside it the part of one block that is FFTs (four forward transforms
// and two inverse ones of 128 points); and the design of that set's filters,
// the worker's part of a load once the file is read, and the parametric
// mode's part of it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "bench.h"
#include "binaural/orbabin/convolver.h"
#include "binaural/orbabin/design.h"
#include "binaural/orbabin/orbabin.h"
#include "binaural/orbabin/sharp.h"

namespace {

// orbabin~ with the default set, once the design at `rate` has been taken
// over (the load runs on a worker; its report says when).
struct BinRig : Rig {
    explicit BinRig(float rate, const char* words = "") : Rig("orbabin~", words, 4, 2, rate)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (object->sent().empty() && std::chrono::steady_clock::now() < end) {
            host::runClocks();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < 100; i++) perform();  // past the parametric mode's fade-in
    }
};

void perform(benchmark::State& state, float rate, const char* words = "")
{
    BinRig rig(rate, words);
    if (rig.object->sent().empty() || rig.object->sent().back().rfind("loaded 1", 0) != 0) {
        state.SkipWithError("the default SOFA set did not load");
        return;
    }
    state.SetLabel(rig.object->sent().back());
    for (auto _ : state) {
        rig.object->perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}

// ORBALIB_BENCH_ITERATIONS=N runs the perform benchmarks N blocks each,
// so that whole runs (farm-bench) compare the same work.
void fixedWork(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("ORBALIB_BENCH_ITERATIONS")) b->Iterations(std::atol(n));
}

}  // namespace

static void BM_orbabin_44k(benchmark::State& state) { perform(state, 44100); }
BENCHMARK(BM_orbabin_44k)->Apply(fixedWork);

static void BM_orbabin_48k(benchmark::State& state) { perform(state, 48000); }
BENCHMARK(BM_orbabin_48k)->Apply(fixedWork);

static void BM_orbabin_sharp_44k(benchmark::State& state) { perform(state, 44100, "sharp"); }
BENCHMARK(BM_orbabin_sharp_44k)->Apply(fixedWork);

static void BM_orbabin_sharp_48k(benchmark::State& state) { perform(state, 48000, "sharp"); }
BENCHMARK(BM_orbabin_sharp_48k)->Apply(fixedWork);

// Sixteen parametric objects, one tick (a 64-sample block of each) per
// iteration: the mean tick and the 99th percentile and largest, in ns, with
// each object's frames at the phase it drew when made, or (`aligned`) all
// of them at one phase, every object computing its frame in the same block.
void sixteen(benchmark::State& state, bool aligned)
{
    host::load();
    host::setSampleRate(44100);
    // Each object on buffers of its own: the same noise in, its ears out.
    struct One {
        host::Object object{"orbabin~", "sharp"};
        std::vector<std::vector<float>> buffers;
        void perform() { object.perform(); }
    };
    std::vector<std::unique_ptr<One>> rigs;
    for (int i = 0; i < 16; i++) {
        rigs.push_back(std::make_unique<One>());
        One& r = *rigs.back();
        r.buffers.assign(6, std::vector<float>(kBlock));
        unsigned seed = 12345;
        for (int c = 0; c < 4; c++)
            for (float& v : r.buffers[c]) {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            }
        std::vector<t_sample*> vecs;
        for (auto& b : r.buffers) vecs.push_back(b.data());
        r.object.dsp(vecs, kBlock);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (r.object.sent().empty() && std::chrono::steady_clock::now() < end) {
            host::runClocks();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (r.object.sent().empty() || r.object.sent().back().rfind("loaded 1", 0) != 0) {
            state.SkipWithError("the default SOFA set did not load");
            return;
        }
        if (aligned) orba::dspOf(reinterpret_cast<t_orbabin_tilde*>(r.object.obj())).setSharpPhase(0);
    }
    for (int i = 0; i < 100; i++)
        for (auto& r : rigs) r->perform();
    std::vector<double> ticks;
    ticks.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (auto& r : rigs) r->perform();
        benchmark::ClobberMemory();
        ticks.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    double mean = 0;
    for (double t : ticks) mean += t / ticks.size();
    std::sort(ticks.begin(), ticks.end());
    state.counters["mean_ns"] = mean;
    state.counters["p99_ns"] = ticks[static_cast<size_t>(0.99 * (ticks.size() - 1))];
    state.counters["max_ns"] = ticks.back();
    state.counters["p99/mean"] = ticks[static_cast<size_t>(0.99 * (ticks.size() - 1))] / mean;
}

static void BM_orbabin_sharp_16_staggered(benchmark::State& state) { sixteen(state, false); }
BENCHMARK(BM_orbabin_sharp_16_staggered)->Apply(fixedWork);

static void BM_orbabin_sharp_16_aligned(benchmark::State& state) { sixteen(state, true); }
BENCHMARK(BM_orbabin_sharp_16_aligned)->Apply(fixedWork);

// The parametric mode at other rates: its frames and transforms as long in
// time as at 48 kHz (128 samples of frame at 8 kHz, 1024 at 96 kHz, 4096 at
// 384 kHz).
static void BM_orbabin_sharp_8k(benchmark::State& state) { perform(state, 8000, "sharp"); }
BENCHMARK(BM_orbabin_sharp_8k)->Apply(fixedWork);

static void BM_orbabin_sharp_96k(benchmark::State& state) { perform(state, 96000, "sharp"); }
BENCHMARK(BM_orbabin_sharp_96k)->Apply(fixedWork);

static void BM_orbabin_sharp_384k(benchmark::State& state) { perform(state, 384000, "sharp"); }
BENCHMARK(BM_orbabin_sharp_384k)->Apply(fixedWork);

// The FFT share of one 64-sample block: the convolver with no kernel does
// the four forward transforms (and its copies) and nothing else; the two
// inverse transforms of a block with a kernel cost as much as two of these.
// Timed through the library's own build of the code (-O3, vectorised).
static void BM_orbabin_forward_transforms(benchmark::State& state)
{
    orba::bin::Convolver conv;
    conv.prepare(kBlock, 8);
    std::vector<float> in(4 * kBlock, 0.25f), l(kBlock), r(kBlock);
    const float* const ins[4] = {in.data(), in.data() + kBlock, in.data() + 2 * kBlock, in.data() + 3 * kBlock};
    for (auto _ : state) {
        conv.process(ins, l.data(), r.data(), nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbabin_forward_transforms);

// The design from the set as read at 44.1 kHz (no resampling), per design.
static void BM_orbabin_design(benchmark::State& state)
{
    orba::bin::HrirSet set;
    if (!orba::bin::readSofa("/usr/share/libmysofa/default.sofa", 44100, set, nullptr).empty()) {
        state.SkipWithError("the default SOFA set did not load");
        return;
    }
    for (auto _ : state) {
        orba::bin::Design d;
        benchmark::DoNotOptimize(orba::bin::design(set, orba::bin::Method::MagLS, d));
    }
}
BENCHMARK(BM_orbabin_design)->Unit(benchmark::kMillisecond);

// The parametric mode's spectra from the same set and its linear design,
// the rest of the worker's part of a load.
static void BM_orbabin_sharp_design(benchmark::State& state)
{
    orba::bin::HrirSet set;
    if (!orba::bin::readSofa("/usr/share/libmysofa/default.sofa", 44100, set, nullptr).empty()) {
        state.SkipWithError("the default SOFA set did not load");
        return;
    }
    orba::bin::Design d;
    orba::bin::design(set, orba::bin::Method::MagLS, d);
    for (auto _ : state) {
        orba::bin::SharpDesign s;
        benchmark::DoNotOptimize(orba::bin::designSharp(set, d, s, nullptr));
    }
}
BENCHMARK(BM_orbabin_sharp_design)->Unit(benchmark::kMillisecond);
