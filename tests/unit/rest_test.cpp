// Once every working value has glided to rest the objects leave the glide
// out. The samples must not change: a run in 64-sample blocks comes to rest
// at a block boundary, a run one sample at a time at the very sample, so the
// samples between are formed by the resting loop in one run and by the
// gliding loop in the other, and everything after by the resting loops.
#include <cstring>
#include <random>

#include "support.h"

namespace {

struct Case {  // no padding: gtest prints a parameter's bytes
    const char* cls;
    const char* selector;
    int inlets;
    float value;
};

class AtRest : public Loaded, public ::testing::WithParamInterface<Case> {};

TEST_P(AtRest, SameSamplesAsTheGlide)
{
    const Case c = GetParam();
    const int total = 120000;  // past the last glide coming to rest
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<std::vector<t_sample>> in(c.inlets, std::vector<t_sample>(total));
    for (auto& v : in)
        for (t_sample& s : v) s = u(rng);
    host::Object a(c.cls, 0), b(c.cls, 0);
    a.send(c.selector, c.value);
    b.send(c.selector, c.value);
    const auto blocks = host::run(a, in, a.outlets(), 64);
    const auto single = host::run(b, in, b.outlets(), 1);
    for (size_t k = 0; k < blocks.size(); k++)
        ASSERT_EQ(0, std::memcmp(blocks[k].data(), single[k].data(), sizeof(float) * total))
            << c.cls << " outlet " << k;
}

INSTANTIATE_TEST_SUITE_P(Objects, AtRest,
                         ::testing::Values(Case{"orbapan~", "azl", 2, 0.3f},
                                           Case{"orbamic~", "azimuth", 4, 0.3f},
                                           Case{"orba2s~", "aFront", 4, 0.6f}),
                         [](const auto& info) {
                             const std::string name = info.param.cls;
                             return name.substr(0, name.size() - 1);  // without the ~
                         });

}  // namespace
