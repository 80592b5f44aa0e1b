// Denormal soak, per registered class and per creation argument that makes a
// different object: millions of samples of silence and of a decaying input,
// with the default settings and after every message has moved away and back
// to 0, 0.5 or 1 (the settings whose targets are exact zeros, towards which an
// unguarded glide decays into the denormal range after some 700 000 samples).
// Every output sample and, after every block, every double the object's DSP
// carries between blocks (its contract's forEachState, wherever the values
// live) must be free of denormal numbers and NaN. Checked on the values, not
// by timing.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "registry.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#include "support.h"

namespace {

constexpr int kBlock = 64;
constexpr long kSamples = 1200 * 1024;  // well past the 709 000 samples a glide from 1 needs to reach 1e-308
constexpr int kAway = 8192;            // samples at the value a message moves away to first

// The decaying input: noise under an envelope that falls by 20 dB every
// 46 000 samples, reaching nothing (0) once below 1e-30, where Pd's own
// filters would long since have flushed it.
float decaying(std::mt19937& rng, long i)
{
    const double env = std::exp(-5e-5 * static_cast<double>(i));
    return env < 1e-30 ? 0.0f : static_cast<float>(registry::noise(rng) * 2 * env);
}

struct Finding {
    long samples = 0, outputs = 0, working = 0;
    std::string first;
};

struct Scenario {
    const char* name;
    bool decay;
    float away, back;  // messages: `away` for kAway samples, then `back`; NaN: defaults only
};

void soak(const std::string& subject, float arg, const Scenario& sc, Finding& f)
{
    const std::string cls = registry::classOf(subject);
    const auto made = registry::make(subject, arg);
    host::Object& o = *made;
    registry::Runner r(o);
    const std::vector<double*> state = stateOf(o);
    std::vector<std::string> msgs;
    for (const auto& m : registry::messages(cls))
        if (m != "verbose") msgs.push_back(m);
    std::mt19937 rng(5);
    const std::vector<std::string> lists = registry::listMessages(cls);
    if (!std::isnan(sc.away)) {
        for (const auto& m : msgs) o.send(m, sc.away);
        // orbasrc~'s sources moved, about half of them muted, and back later.
        registry::sendOrdinaryLists(o, lists, rng);
    }

    std::vector<float> in(r.inlets() * kBlock), out;
    auto note = [&](const std::string& what) {
        if (f.first.empty()) f.first = what;
    };
    for (long done = 0; done < kSamples; done += kBlock) {
        if (done == kAway && !std::isnan(sc.back)) {
            for (const auto& m : msgs) o.send(m, sc.back);
            registry::sendOrdinaryLists(o, lists, rng);
        }
        for (int k = 0; k < r.inlets(); k++)
            for (int i = 0; i < kBlock; i++) in[k * kBlock + i] = sc.decay ? decaying(rng, done + i) : 0.0f;
        if (!r.block(in, out, kBlock)) return;
        f.samples += kBlock;
        for (size_t i = 0; i < out.size(); i++)
            if (isDenormal(out[i])) {
                f.outputs++;
                note("outlet " + std::to_string(i / kBlock) + " at sample " +
                     std::to_string(done + static_cast<long>(i % kBlock)) + ": " + std::to_string(out[i]));
            }
        for (size_t k = 0; k < state.size(); k++) {
            const double v = *state[k];
            if (isDenormal(v) || std::isnan(v)) {
                f.working++;
                char text[160];
                std::snprintf(text, sizeof text, "state value %zu after sample %ld: %g", k, done + kBlock, v);
                note(text);
            }
        }
    }
}

const Scenario kScenarios[] = {
    {"silence, defaults", false, NAN, NAN},
    {"decay, defaults", true, NAN, NAN},
    {"silence, every message 0.3 then 0", false, 0.3f, 0.0f},
    {"silence, every message 0.3 then 0.5", false, 0.3f, 0.5f},
    {"silence, every message 0.3 then 1", false, 0.3f, 1.0f},
    {"decay, every message 0.3 then 0.5", true, 0.3f, 0.5f},
};

class Soak : public Loaded, public ::testing::WithParamInterface<std::string> {};

TEST_P(Soak, NoDenormalOutputOrStateValue)
{
    const std::string subject = GetParam(), cls = registry::classOf(subject);
    {
        const auto probe = registry::make(subject, 0);
        // Every signal class's DSP keeps the contract: a class whose DSP names
        // no state (no forEachState, engine/processor.h) fails, unsoaked.
        ASSERT_TRUE(listsState(*probe)) << cls << "'s DSP names no state: no forEachState";
    }
    const bool hasMessages = !registry::messages(cls).empty();
    long total = 0;
    const std::vector<float> args = registry::distinctArguments(cls);
    for (float arg : args)
        for (const Scenario& sc : kScenarios) {
            // The glides do not depend on a layout or order: the message
            // scenarios run on the first creation argument only.
            if ((!hasMessages || arg != args[0]) && !std::isnan(sc.away)) continue;
            Finding f;
            soak(subject, arg, sc, f);
            total += f.samples;
            EXPECT_EQ(f.outputs + f.working, 0)
                << cls << " " << arg << ", " << sc.name << ": " << f.outputs << " denormal output samples, "
                << f.working << " denormal or NaN state values; first: " << f.first;
        }
    std::printf("soak %s: %ld samples\n", subject.c_str(), total);
}

INSTANTIATE_TEST_SUITE_P(Registered, Soak, ::testing::ValuesIn(registry::subjects()),
                         [](const auto& info) { return registry::testName(info.param); });

// The floating-point unit as a host that keeps denormals leaves it: neither
// flush-to-zero nor denormals-are-zero (Pd sets both on its scheduler
// thread, which hides a denormal output). Restored afterwards.
class DenormalsKept {
public:
#if defined(__SSE__)
    DenormalsKept() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~(kFlushToZero | kDenormalsAreZero)); }
    ~DenormalsKept() { _mm_setcsr(saved_); }

private:
    static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    unsigned saved_;
#else
    DenormalsKept() {}  // ARM's default keeps them: nothing to change
#endif
};

// orbazoom~ on silence, its look and amount over a grid: straight up and
// down, to every side, zoom 0 and 1 (where W and the component along the
// look cancel) and between. Its promise: tiny outputs, never 0 nor denormal.
TEST_F(Loaded, ZoomOnSilenceOverAGridOfLooksAndAmounts)
{
    DenormalsKept kept;
    constexpr int kSettleBlocks = 2500;  // 160 000 samples: every glide at rest
    // ORBALIB_SWEEP_STEPS=N for a finer grid (N + 1 looks each way and amounts).
    const char* env = std::getenv("ORBALIB_SWEEP_STEPS");
    const int n = env ? std::max(1, std::atoi(env)) : 8;
    std::vector<float> steps, zooms;
    for (int k = 0; k <= n; k++) steps.push_back(static_cast<float>(k) / n);
    for (int k = 0; k <= n; k += (env ? 1 : 2)) zooms.push_back(static_cast<float>(k) / n);
    int settings = 0, bad = 0;
    long samples = 0;
    std::string first;
    for (float az : steps)
        for (float el : steps)
            for (float zoom : zooms) {
                host::Object o("orbazoom~");
                o.send("azimuth", az);
                o.send("elevation", el);
                o.send("zoom", zoom);
                registry::Runner r(o);
                std::vector<float> in(4 * kBlock, 0.0f), out;
                long found = 0;
                for (int b = 0; b < kSettleBlocks; b++) {
                    ASSERT_TRUE(r.block(in, out, kBlock));
                    samples += kBlock;
                    if (b < kSettleBlocks - 100) continue;  // the last 6400 samples, settled
                    for (float v : out)
                        if (v == 0 || isDenormal(v)) found++;
                }
                settings++;
                if (found) {
                    bad++;
                    if (first.empty())
                        first = "azimuth " + std::to_string(az) + ", elevation " + std::to_string(el) + ", zoom " +
                                std::to_string(zoom);
                }
            }
    std::printf("orbazoom~ on silence: %d settings, %ld samples, %d with a 0 or denormal output\n", settings,
                samples, bad);
    EXPECT_EQ(bad, 0) << "first: " << first;
}

}  // namespace
