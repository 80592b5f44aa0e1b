// Pd may hand an object one buffer as an inlet's and an outlet's. Every
// registered class, with each creation argument that makes a different
// object, must then give exactly the samples it gives on separate buffers:
// for Pd's own pairing (the outlets take the inlets' buffers last to first),
// for each single inlet/outlet pair, and for outlet k on inlet k.
#include "registry.h"
#include "support.h"

namespace {

using Pairing = std::vector<int>;  // per outlet: the inlet whose buffer it uses, or -1

std::vector<std::pair<std::string, Pairing>> pairings(int inlets, int outlets)
{
    std::vector<std::pair<std::string, Pairing>> p;
    Pairing pd(outlets, -1), same(outlets, -1);
    for (int j = 0; j < outlets && j < inlets; j++) {
        pd[j] = inlets - 1 - j;
        same[j] = j;
    }
    p.push_back({"Pd's pairing", pd});
    p.push_back({"outlet k on inlet k", same});
    for (int i = 0; i < inlets; i++)
        for (int j = 0; j < outlets; j++) {
            Pairing one(outlets, -1);
            one[j] = i;
            p.push_back({"outlet " + std::to_string(j) + " on inlet " + std::to_string(i), one});
        }
    return p;
}

// Blocks of the usual size, of sizes that end inside a chunk, and of one sample.
const int kBlocks[] = {64, 64, 64, 100, 1, 1, 37, 64, 8191, 64, 3};

std::vector<t_sample> play(const std::string& subject, float arg, const Pairing& share)
{
    const std::string cls = registry::classOf(subject);
    const auto made = registry::make(subject, arg);
    host::Object& o = *made;
    std::mt19937 rng(11);
    const std::vector<std::string> msgs = registry::messages(cls);
    // Settings away from the defaults, so that every glide is moving.
    for (const auto& m : msgs)
        if (m != "verbose") o.send(m, std::uniform_real_distribution<float>(0.1f, 0.9f)(rng));
    registry::sendOrdinaryLists(o, registry::listMessages(cls), rng);  // orbasrc~'s sources placed
    registry::Runner r(o, share);
    std::vector<t_sample> all, in, out;
    for (int n : kBlocks) {
        in.resize(static_cast<size_t>(r.inlets()) * n);
        for (t_sample& v : in) v = registry::noise(rng);
        if (!r.block(in, out, n)) break;
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

class SharedBuffers : public Loaded, public ::testing::WithParamInterface<std::string> {};

TEST_P(SharedBuffers, GiveTheSameSamplesAsSeparateOnes)
{
    const std::string subject = GetParam(), cls = registry::classOf(subject);
    for (float arg : registry::distinctArguments(cls)) {
        const auto probe = registry::make(subject, arg);
        const std::vector<t_sample> separate = play(subject, arg, {});
        for (const auto& [name, share] : pairings(probe->inlets(), probe->outlets())) {
            const std::vector<t_sample> shared = play(subject, arg, share);
            ASSERT_EQ(shared.size(), separate.size());
            size_t i = 0;
            while (i < shared.size() && bits(shared[i]) == bits(separate[i])) i++;
            EXPECT_EQ(i, shared.size()) << subject << " " << arg << ", " << name << ": output word " << i << " (blocks in turn, outlets in turn) is "
                                        << shared[i] << " instead of " << separate[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registered, SharedBuffers, ::testing::ValuesIn(registry::subjects()),
                         [](const auto& info) { return registry::testName(info.param); });

}  // namespace
