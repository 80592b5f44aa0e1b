// orbasrc~: the perform routine at 64-sample blocks for 8 and 64 sources,
// settled and with every source moving,
// beside 32 orbapan~ objects for the same 64 sources (their outlets summed
// as Pd sums a bus) and the floor: four multiply-adds a source and sample
// into double sums, in vector lanes.
#include "bench.h"
#include "engine/wide.h"

namespace {

void spread(Rig& rig, int sources)
{
    for (int k = 1; k <= sources; k++)
        rig.object->sendWords("aed", std::to_string(k) + " " + std::to_string(k * 37 % 360) + " " +
                                         std::to_string(k % 7 * 10 - 30));
}

void settled(benchmark::State& state)
{
    const int sources = static_cast<int>(state.range(0));
    Rig rig("orbasrc~", static_cast<float>(sources), sources, 4);
    spread(rig, sources);
    rig.settle();
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock * sources);
    state.counters["sources"] = sources;
}

// Every source moving: a one-minute glide to directions across the circle,
// its amplitudes and angles stepping every sample.
void moving(benchmark::State& state)
{
    const int sources = static_cast<int>(state.range(0));
    Rig rig("orbasrc~", static_cast<float>(sources), sources, 4);
    rig.send("glide", 60000);
    spread(rig, sources);
    for (int k = 1; k <= sources; k++) rig.object->sendWords("gain", std::to_string(k) + " -6");
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock * sources);
}

// The same 64 sources through 32 orbapan~, settled, with the sum of their
// outlets onto one bus (what Pd's fan-in does with float additions).
void orbapanBus(benchmark::State& state)
{
    host::load();
    std::vector<std::unique_ptr<host::Object>> pans;
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out(32 * 4, std::vector<float>(kBlock));
    std::vector<float> bus(4 * kBlock);
    unsigned seed = 12345;
    for (auto& b : in)
        for (float& v : b) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        }
    for (int p = 0; p < 32; p++) {
        pans.push_back(std::make_unique<host::Object>("orbapan~"));
        pans.back()->send("azl", static_cast<float>(p) / 32);
        std::vector<t_sample*> vecs = {in[0].data(), in[1].data()};
        for (int c = 0; c < 4; c++) vecs.push_back(out[p * 4 + c].data());
        pans.back()->dsp(vecs, kBlock);
        for (int i = 0; i < kSettleBlocks; i++) pans.back()->perform();
    }
    for (auto _ : state) {
        for (auto& p : pans) p->perform();
        std::fill(bus.begin(), bus.end(), 0.0f);
        for (int p = 0; p < 32; p++)
            for (int c = 0; c < 4; c++)
                for (int i = 0; i < kBlock; i++) bus[c * kBlock + i] += out[p * 4 + c][i];
        benchmark::DoNotOptimize(bus.data());
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock * 64);
}

// The floor: four multiply-adds a source and sample into double sums, one
// source at a time.
ORBA_WIDE void floorSums(double (*acc)[kBlock], const float* const* in, const double (*g)[4], int sources)
{
    for (int k = 0; k < sources; k++)
        for (int c = 0; c < 4; c++) {
            const double gain = g[k][c];
            for (int i = 0; i < kBlock; i++) acc[c][i] += gain * in[k][i];
        }
}

void floorOf(benchmark::State& state)
{
    const int sources = static_cast<int>(state.range(0));
    std::vector<std::vector<float>> in(sources, std::vector<float>(kBlock, 0.25f));
    std::vector<const float*> ins;
    for (auto& b : in) ins.push_back(b.data());
    std::vector<double> g(4 * sources);
    for (int k = 0; k < sources; k++)
        for (int c = 0; c < 4; c++) g[4 * k + c] = 0.7 - 0.2 * c;
    double acc[4][kBlock] = {};
    for (auto _ : state) {
        floorSums(acc, ins.data(), reinterpret_cast<const double(*)[4]>(g.data()), sources);
        benchmark::DoNotOptimize(acc);
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock * sources);
}

}  // namespace

BENCHMARK(settled)->Name("BM_orbasrc_settled")->Arg(8)->Arg(64);
BENCHMARK(moving)->Name("BM_orbasrc_moving")->Arg(8)->Arg(64);
BENCHMARK(orbapanBus)->Name("BM_orbasrc_orbapan_bus_64");
BENCHMARK(floorOf)->Name("BM_orbasrc_floor")->Arg(8)->Arg(64);
