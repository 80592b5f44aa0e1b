// orbabin~: the perform routine at 64-sample blocks with the default SOFA set
// (512 taps at 44.1 kHz, 558 once resampled to 48 kHz: 8 and 9 partitions),
// and beside it the part of one block that is FFTs (four forward transforms
// and two inverse ones of 128 points).
#include <chrono>
#include <thread>

#include "bench.h"
#include "dsp/bin_fft.h"

namespace {

struct BinRig {
    std::unique_ptr<host::Object> object;
    std::vector<std::vector<float>> buffers;

    explicit BinRig(float rate)
    {
        host::load();
        host::setSampleRate(rate);
        object = std::make_unique<host::Object>("orbabin~", "");
        buffers.assign(6, std::vector<float>(kBlock));
        unsigned seed = 12345;
        for (int c = 0; c < 4; c++)
            for (float& v : buffers[c]) {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            }
        std::vector<t_sample*> vecs;
        for (auto& b : buffers) vecs.push_back(b.data());
        object->dsp(vecs, kBlock);
        // Until the design at this rate has been taken over.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (object->sent().empty() && std::chrono::steady_clock::now() < end) {
            host::runClocks();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < 100; i++) object->perform();
    }
};

void perform(benchmark::State& state, float rate)
{
    BinRig rig(rate);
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

// The FFT share of one 64-sample block.
static void BM_orbabin_ffts(benchmark::State& state)
{
    orba::bin::RealFft<float> fft(2 * kBlock);
    std::vector<float> t(2 * kBlock, 0.25f), back(2 * kBlock), re(kBlock + 1), im(kBlock + 1);
    for (auto _ : state) {
        for (int i = 0; i < 4; i++) fft.forward(t.data(), re.data(), im.data());
        for (int i = 0; i < 2; i++) fft.inverse(re.data(), im.data(), back.data());
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
BENCHMARK(BM_orbabin_ffts);
