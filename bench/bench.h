// Shared pieces of the benchmarks: an object with its DSP scheduled on
// 64-sample buffers of test signals, and the ns-per-sample counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/glide.h"
#include "host/host.h"

constexpr int kBlock = 64;
// Blocks run before a "settled" measurement: 128 000 samples, past the
// 35 000 to 80 000 in which every glide comes to rest.
constexpr int kSettleBlocks = 2000;

struct Rig {
    std::unique_ptr<host::Object> object;
    std::vector<std::vector<float>> buffers;

    // `inputs` inlets of noise-like test signal (or silence), `outputs` outlets.
    Rig(const std::string& cls, float arg, int inputs, int outputs, bool silent = false)
    {
        host::load();
        object = std::make_unique<host::Object>(cls, arg);
        schedule(inputs, outputs, silent);
    }
    // The same for a class created with words (a symbol argument), at a
    // sample rate of its own if need be.
    Rig(const std::string& cls, const std::string& words, int inputs, int outputs, float rate = 44100)
    {
        host::load();
        host::setSampleRate(rate);
        object = std::make_unique<host::Object>(cls, words);
        schedule(inputs, outputs, false);
    }
    void schedule(int inputs, int outputs, bool silent)
    {
        buffers.assign(inputs + outputs, std::vector<float>(kBlock));
        unsigned seed = 12345;
        for (int c = 0; c < inputs && !silent; c++)
            for (float& v : buffers[c]) {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            }
        std::vector<t_sample*> vecs;
        for (auto& b : buffers) vecs.push_back(b.data());
        object->dsp(vecs, kBlock);
    }
    void send(const std::string& sel, float v) { object->send(sel, v); }
    void perform() { object->perform(); }
    // Long enough for every glide to come to rest.
    void settle()
    {
        for (int i = 0; i < kSettleBlocks; i++) perform();
    }
};

// Reports ns per sample for `samples` processed in all.
inline void nsPerSample(benchmark::State& state, double samplesPerIteration)
{
    state.counters["ns/sample"] = benchmark::Counter(
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor of a gliding object: its working values through the glide
// engine for a block, rows and all, and nothing else.
template <std::size_t N, class Record>
inline void glideFloor(benchmark::State& state, Record* x, const orba::Slots<N>& slots)
{
    for (auto _ : state) {
        orba::Bank<N> bank(x, slots, orba::Pace{});
        orba::MovingRows<N, kBlock> rows;
        bank.fill(rows, kBlock);
        bank.store(x, slots);
        benchmark::DoNotOptimize(rows);
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}
