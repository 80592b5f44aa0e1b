// What the benchmarks of the two axis transforms share: the object aimed
// the same way (up and to one side, the amount half-way to full, so all
// nine working values glide), its perform routine at 64-sample blocks, and
// its floor: nothing but the glide engine stepping the nine working values
// (eight coefficients and the amount) on the same record.
// Their ratio shows what the turns and the object's own step cost on top.
#pragma once

#include "bench.h"
#include "transform/axisturn.h"

inline void aimForBench(Rig& rig, const char* amountSelector)
{
    rig.send("azimuth", 0.2f);
    rig.send("elevation", 0.7f);
    rig.send(amountSelector, 0.25f);
}

// Settled: pre-rolled until every working value is at rest (range(0) != 0:
// silent inputs). Gliding: the azimuth moving every block, as a slider does.
inline void benchSettled(benchmark::State& state, const char* cls, const char* amountSelector)
{
    Rig rig(cls, 0, 4, 4, state.range(0) != 0);
    aimForBench(rig, amountSelector);
    rig.settle();
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}

inline void benchGliding(benchmark::State& state, const char* cls, const char* amountSelector)
{
    Rig rig(cls, 0, 4, 4);
    aimForBench(rig, amountSelector);
    bool odd = false;
    for (auto _ : state) {
        rig.send("azimuth", (odd = !odd) ? 0.21f : 0.2f);
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}

// `amount(x)` gives the offsets of the working amount and its target.
template <class Record, class Amount>
void benchFloor(benchmark::State& state, const char* cls, const char* amountSelector, Amount amount)
{
    Rig rig(cls, 0, 4, 4);
    aimForBench(rig, amountSelector);
    rig.perform();  // the block's targets
    auto* x = rig.object->as<Record>();
    const auto [working, goal] = amount();
    glideFloor(state, x, orba::axis::slots<Record>(working, goal));
}
