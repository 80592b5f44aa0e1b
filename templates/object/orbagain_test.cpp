// orbagain~: a fresh object fades in at the engine's default pace or at the
// one "glide" sets, settles on the gain, and takes the message's range.
// (The soak, the fuzz, the shared buffers, the churn and the help patches
// cover it as every class of the list, without a line here.)
#include <cmath>
#include <limits>

#include "support.h"

namespace {

constexpr int kSettled = 200000;  // samples: every glide at rest

std::vector<float> through(host::Object& o, size_t samples, float input = 1.0f)
{
    return host::run(o, {constant(samples, input)}, 1)[0];
}

class orbagain : public Loaded {};

TEST_F(orbagain, FadesInToTheTimeConstantOfTheGlide)
{
    // A one-pole glide reaches 1 - 1/e (63 %) of its step after one time
    // constant: 1000 samples by default (0.999 a sample), 0.1 s with
    // "glide 100" (4410 samples at 44.1 kHz).
    const struct {
        float glideMs;
        size_t constant;
    } cases[] = {{0, 1000}, {100, 4410}};
    for (const auto& c : cases) {
        host::Object o("orbagain~");
        if (c.glideMs > 0) o.send("glide", c.glideMs);
        const std::vector<float> out = through(o, c.constant + 1);
        EXPECT_NEAR(out[0], 0, 1e-6) << c.glideMs;  // silent but for the 1e-20 offset
        EXPECT_NEAR(out[c.constant], 1 - std::exp(-1.0), 2e-3) << c.glideMs;
    }
}

TEST_F(orbagain, SettlesOnTheGainAndClampsTheMessage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float sent, expected;  // the gain sent, the gain it gives
    } cases[] = {{0.5f, 0.5f}, {1, 1}, {0, 0}, {2, 1}, {-1, 0}, {nan, 1}};
    for (const auto& c : cases) {
        host::Object o("orbagain~");
        o.send("gain", c.sent);
        const std::vector<float> out = through(o, kSettled, 0.8f);
        EXPECT_NEAR(out.back(), 0.8f * c.expected, 1e-6) << c.sent;
    }
}

}  // namespace
