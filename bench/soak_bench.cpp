// Cost per sample on silence against noise, for every registered class and
// each creation argument that makes a different object, after a pre-roll
// long enough for any glide towards an exact zero to reach the denormal
// range (some 709 000 samples from 1). Settings: the defaults, and every
// message moved to 0.3 and then to 0 or 0.5 (exact-zero targets for the
// patterns, the zoom and the mirror axis). Silence within 10 % of noise, and
// the moved settings close to the defaults, mean no denormal stall.
#include <cmath>

#include "bench.h"
#include "unit/registry.h"

namespace {

constexpr long kPreRoll = 1200 * 1024;

struct Case {
    std::string cls;
    float arg;
    int inlets, outlets;
    std::vector<std::string> messages;  // without "verbose"
    float away, back;                   // NaN: defaults
    bool silent;
};

void soakBench(benchmark::State& state, const Case c)
{
    Rig rig(c.cls, c.arg, c.inlets, c.outlets, c.silent);
    if (!std::isnan(c.away)) {
        for (const auto& m : c.messages) rig.send(m, c.away);
        for (int b = 0; b < 128; b++) rig.perform();
        for (const auto& m : c.messages) rig.send(m, c.back);
    }
    for (long done = 0; done < kPreRoll; done += kBlock) rig.perform();
    for (auto _ : state) {
        rig.perform();
        benchmark::ClobberMemory();
    }
    nsPerSample(state, kBlock);
}

std::string argText(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Registers one benchmark per class, argument, setting and input, from what
// the library registered.
const int registered = [] {
    struct Setting {
        float away, back;
    };
    const Setting settings[] = {{NAN, NAN}, {0.3f, 0.0f}, {0.3f, 0.5f}};
    std::vector<Case> cases;
    for (const std::string& cls : registry::classNames()) {
        host::load();
        std::vector<std::string> msgs;
        for (const auto& m : registry::messages(cls))
            if (m != "verbose") msgs.push_back(m);
        const std::vector<float> args = registry::distinctArguments(cls);
        for (float arg : args) {
            int inlets, outlets;
            {
                host::Object probe(cls, arg);
                inlets = probe.inlets();
                outlets = probe.outlets();
            }
            if (outlets == 0) continue;
            for (const Setting& s : settings) {
                if (!std::isnan(s.away) && (msgs.empty() || arg != args[0])) continue;
                for (bool silent : {false, true})
                    cases.push_back({cls, arg, inlets, outlets, msgs, s.away, s.back, silent});
            }
        }
        host::reset();
    }
    for (const Case& c : cases) {
        const std::string setting = std::isnan(c.away) ? "defaults" : "after" + argText(c.back);
        const std::string name = "BM_soak/" + c.cls + "/" + argText(c.arg) + "/" + setting + "/" +
                                 (c.silent ? "silence" : "noise");
        benchmark::RegisterBenchmark(name.c_str(), soakBench, c);
    }
    return static_cast<int>(cases.size());
}();

}  // namespace
