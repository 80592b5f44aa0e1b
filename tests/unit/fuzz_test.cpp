// Fuzzed streams, per registered class: arbitrary creation arguments, the
// class's own messages with ordinary, boundary, huge, tiny, signed-zero,
// infinite and NaN arguments, interleaved with blocks of any size carrying
// noise, silence, huge, infinite and NaN samples. Whatever came before, a
// closing stretch of ordinary messages and finite input must settle to what a
// fresh object of the same creation argument gives: nothing may stick.
//
// Each run is fixed by its seed (printed on failure). ORBALIB_FUZZ_RUNS sets
// the number of seeds per class for a longer search, ORBALIB_FUZZ_SEED the first.
#include <cstdlib>

#include "registry.h"
#include "support.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

template <class T>
const T& pick(std::mt19937& rng, const std::vector<T>& from)
{
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}

// Values around the bounds the classes use (0..1, 0.01 and 0.0001 below,
// 0..7 for a layout), beyond them, and the values no handler should trust.
const std::vector<t_sample> kSpecial = {
    0.0f, -0.0f, 1.0f, 0.5f, 0.01f, 0.0001f, 7.0f, 5.0f,
    std::nextafter(0.0f, -1.0f), std::nextafter(1.0f, 2.0f), std::nextafter(0.01f, 0.0f),
    std::nextafter(0.0001f, 0.0f), -1e-6f, 1.000001f, 2.5f, -3.0f, 12.0f,
    1e30f, -1e30f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
    1e-30f, -1e-30f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
    kInf, -kInf, kNaN};

float argument(std::mt19937& rng)
{
    if (std::bernoulli_distribution(0.4)(rng)) return std::uniform_real_distribution<float>(0, 1)(rng);
    return pick(rng, kSpecial);
}

const std::vector<t_sample> kCreation = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2.5f, 6.999f, -3, -0.0f, 1e30f,
                                      -1e30f, kInf, -kInf, kNaN, 1e-45f};

int blockSize(std::mt19937& rng)
{
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 64;
    default: return std::uniform_int_distribution<int>(0, 4095)(rng) * 2 + 1;  // odd, up to 8191
    }
}

enum class Input { Noise, Silence, Huge, Infinite, NotANumber, Mixed };

float sample(std::mt19937& rng, Input kind)
{
    static const std::vector<t_sample> wild = {1e30f, -1e30f, 3e38f, -3e38f, kInf, -kInf, kNaN,
                                            1e-40f, -0.0f, 0.0f, 1e19f, 1e-30f};
    switch (kind) {
    case Input::Noise: return registry::noise(rng);
    case Input::Silence: return 0.0f;
    case Input::Huge: return std::bernoulli_distribution(0.5)(rng) ? 3e38f : -1e30f;
    case Input::Infinite: return std::bernoulli_distribution(0.5)(rng) ? kInf : -kInf;
    case Input::NotANumber: return kNaN;
    case Input::Mixed: break;
    }
    return std::bernoulli_distribution(0.5)(rng) ? registry::noise(rng) : pick(rng, wild);
}

// The closing stretch: each message once with an ordinary value, then finite
// noise in 64-sample blocks, long enough for every glide (time constant about
// 1000 samples) to close the gap from any start to far below float rounding.
constexpr int kSettle = 36 * 1024;
constexpr int kCompared = 2048;

std::vector<std::vector<t_sample>> closing(host::Object& o, const std::vector<std::string>& msgs,
                                        const std::vector<t_sample>& values, unsigned seed)
{
    for (size_t k = 0; k < msgs.size(); k++) o.send(msgs[k], values[k]);
    std::mt19937 rng(seed);
    registry::sendOrdinaryLists(o, registry::listMessages(o.cls()->name), rng);
    registry::Runner r(o);
    std::vector<std::vector<t_sample>> result(r.outlets());
    std::vector<t_sample> in(r.inlets() * 64), out;
    for (int done = 0; done < kSettle; done += 64) {
        for (t_sample& v : in) v = registry::noise(rng);
        if (!r.block(in, out, 64)) break;
        for (int j = 0; j < r.outlets(); j++)
            result[j].insert(result[j].end(), out.begin() + j * 64, out.begin() + (j + 1) * 64);
    }
    return result;
}

// orbabin~'s parametric mode renders frames of 128 samples from wherever
// its input began.
bool framed(const std::string& subject) { return subject == "orbabin~ sharp"; }

class Fuzz : public Loaded, public ::testing::WithParamInterface<std::string> {
protected:
    // One seeded run; returns the fuzzed object's closing output.
    std::vector<std::vector<t_sample>> fuzzRun(unsigned seed);
};

std::vector<std::vector<t_sample>> Fuzz::fuzzRun(unsigned seed)
{
    const std::string subject = GetParam(), cls = registry::classOf(subject);
    SCOPED_TRACE(subject + " fuzz seed " + std::to_string(seed) + " (rerun with ORBALIB_FUZZ_SEED=" +
                 std::to_string(seed) + " ORBALIB_FUZZ_RUNS=1)");
    std::mt19937 rng(seed);
    const std::vector<std::string> msgs = registry::messages(cls);
    const std::vector<std::string> lists = registry::listMessages(cls);
    const float arg = pick(rng, kCreation);

    const auto made = registry::make(subject, arg);
    host::Object& o = *made;
    registry::Runner r(o);
    std::vector<t_sample> in, out;
    const int events = 60;
    for (int e = 0; e < events; e++) {
        if (!msgs.empty() && std::bernoulli_distribution(0.5)(rng)) {
            const int burst = std::uniform_int_distribution<int>(1, 4)(rng);
            for (int b = 0; b < burst; b++) o.send(pick(rng, msgs), argument(rng));
            continue;
        }
        // List messages (orbasrc~'s): arbitrary lists, wild numbers, words, bad indices.
        if (!lists.empty() && std::bernoulli_distribution(0.5)(rng)) {
            const int burst = std::uniform_int_distribution<int>(1, 6)(rng);
            for (int b = 0; b < burst; b++) o.sendList(pick(rng, lists), registry::wildList(rng, o.inlets(), argument));
            continue;
        }
        const int n = blockSize(rng);
        const Input kind = static_cast<Input>(std::uniform_int_distribution<int>(0, 5)(rng));
        in.resize(static_cast<size_t>(r.inlets()) * n);
        for (t_sample& v : in) v = sample(rng, kind);
        r.block(in, out, n);
        if (::testing::Test::HasFatalFailure()) return {};
    }

    std::vector<t_sample> values;
    for (size_t k = 0; k < msgs.size(); k++) values.push_back(std::uniform_real_distribution<float>(0.05f, 0.95f)(rng));
    const unsigned closingSeed = rng();
    const auto after = closing(o, msgs, values, closingSeed);
    const auto fresh = registry::make(subject, arg);
    const auto expected = closing(*fresh, msgs, values, closingSeed);

    EXPECT_EQ(after.size(), expected.size());
    for (size_t j = 0; j < after.size() && j < expected.size(); j++) {
        if (after[j].size() != expected[j].size()) {
            ADD_FAILURE() << "outlet " << j << ": closing stretch lengths differ";
            break;
        }
        const size_t bad = std::find_if(after[j].begin(), after[j].end(),
                                        [](float v) { return !std::isfinite(v); }) - after[j].begin();
        EXPECT_EQ(bad, after[j].size()) << "outlet " << j << " not finite at closing sample " << bad
                                        << " (creation argument " << arg << ")";
        if (framed(subject)) {
            // Framed by the blocks it has seen, its samples cannot match a
            // fresh object's; its level over the stretch's second half must.
            double pa = 0, pb = 0;
            for (size_t i = after[j].size() / 2; i < after[j].size(); i++) {
                pa += double(after[j][i]) * after[j][i];
                pb += double(expected[j][i]) * expected[j][i];
            }
            EXPECT_NEAR(10 * std::log10(pa + 1e-30), 10 * std::log10(pb + 1e-30), 1.0)
                << "outlet " << j << ": the closing level after the run against a fresh object's";
            continue;
        }
        for (size_t i = after[j].size() - kCompared; i < after[j].size(); i++) {
            const float a = after[j][i], b = expected[j][i];
            if (!(std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)) + 1e-12)) {
                ADD_FAILURE() << "outlet " << j << " closing sample " << i << ": " << a << " after the run, "
                              << b << " from a fresh object (creation argument " << arg << ")";
                break;
            }
        }
    }
    return after;
}

TEST_P(Fuzz, NothingSticksAfterArbitraryMessagesAndBlocks)
{
    const int first = envInt("ORBALIB_FUZZ_SEED", 1);
    const int runs = envInt("ORBALIB_FUZZ_RUNS", 12);
    for (int s = first; s < first + runs; s++) {
        fuzzRun(static_cast<unsigned>(s));
        if (HasFailure()) return;
    }
}

TEST_P(Fuzz, SameSeedGivesTheSameRun)
{
    const auto first = fuzzRun(7);
    EXPECT_EQ(fuzzRun(7), first);
}

INSTANTIATE_TEST_SUITE_P(Registered, Fuzz, ::testing::ValuesIn(registry::subjects()),
                         [](const auto& info) { return registry::testName(info.param); });

}  // namespace
