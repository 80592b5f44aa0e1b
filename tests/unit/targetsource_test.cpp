// Objects that keep their block targets until a handler changes a field they
// come from: against a twin made to compute them on every block, the same
// samples to the bit, through messages of every kind (clamped, repeated, the
// exact values 0, 0.5 and 1) and blocks of several sizes.
#include <functional>
#include <random>

#include "decode/orbamic/orbamic.h"
#include "encode/orbapan/orbapan.h"
#include "pd/object.h"
#include "registry.h"
#include "support.h"
#include "decode/orba2s/orba2s.h"
#include "transform/orbaplane/orbaplane.h"
#include "transform/orbaproc/orbaproc.h"
#include "transform/orbazoom/orbazoom.h"

namespace {

struct Keeper {
    const char* cls;
    std::function<void(host::Object&)> forget;  // the next block computes its targets
};

template <class Record>
Keeper keeper(const char* cls)
{
    return {cls, [](host::Object& o) { orba::dspOf(o.as<Record>()).stale = true; }};
}


class KeptTargets : public Loaded, public ::testing::WithParamInterface<Keeper> {};

TEST_P(KeptTargets, MatchTargetsComputedEveryBlock)
{
    const Keeper& k = GetParam();
    host::Object lazy(k.cls), eager(k.cls);
    registry::Runner a(lazy), b(eager);
    std::vector<std::string> sels;
    for (const auto& m : registry::messages(k.cls))
        if (m != "verbose") sels.push_back(m);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.2f, 1.2f);
    const float exact[] = {0.0f, 0.5f, 1.0f};
    const int sizes[] = {64, 1, 7, 256, 0, 64};
    std::vector<t_sample> in, outA, outB;
    for (int block = 0; block < 3000; block++) {
        if (block % 5 == 0) {
            const std::string& s = sels[rng() % sels.size()];
            const float v = rng() % 3 == 0 ? exact[rng() % 3] : u(rng);
            lazy.send(s, v);
            eager.send(s, v);
        }
        const int n = sizes[block / 50 % 6];
        in.resize(static_cast<size_t>(a.inlets()) * n);
        for (t_sample& v : in) v = registry::noise(rng);
        k.forget(eager);
        ASSERT_TRUE(a.block(in, outA, n));
        ASSERT_TRUE(b.block(in, outB, n));
        for (size_t i = 0; i < outA.size(); i++)
            ASSERT_EQ(bits(outA[i]), bits(outB[i])) << k.cls << " block " << block << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, KeptTargets,
                         ::testing::Values(keeper<t_orbapan_tilde>("orbapan~"),
                                           keeper<t_orbamic_tilde>("orbamic~"),
                                           keeper<t_orba2s_tilde>("orba2s~"),
                                           keeper<t_orbaproc_tilde>("orbaproc~"),
                                           keeper<t_orbaplane_tilde>("orbaplane~"),
                                           keeper<t_orbazoom_tilde>("orbazoom~")),
                         [](const auto& info) { return registry::testName(info.param.cls); });

}  // namespace
