// orbabin~: the perform routine at 64-sample blocks with the default SOFA set
// (512 taps at 44.1 kHz, 558 once resampled to 48 kHz: 8 and 9 partitions),
// in the linear mode and in the parametric one ([orbabin~ sharp], once it
// has faded in: four forward transforms and two inverse ones of 1024 points
// every 128 samples),
// and beside it the part of one block that is FFTs (four forward transforms
// and two inverse ones of 128 points); and the design of that set's filters,
// the worker's part of a load once the file is read.
#include <chrono>
#include <thread>

#include "bench.h"
#include "binaural/orbabin/convolver.h"
#include "binaural/orbabin/design.h"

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

}  // namespace

static void BM_orbabin_44k(benchmark::State& state) { perform(state, 44100); }
BENCHMARK(BM_orbabin_44k);

static void BM_orbabin_48k(benchmark::State& state) { perform(state, 48000); }
BENCHMARK(BM_orbabin_48k);

static void BM_orbabin_sharp_44k(benchmark::State& state) { perform(state, 44100, "sharp"); }
BENCHMARK(BM_orbabin_sharp_44k);

static void BM_orbabin_sharp_48k(benchmark::State& state) { perform(state, 48000, "sharp"); }
BENCHMARK(BM_orbabin_sharp_48k);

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
