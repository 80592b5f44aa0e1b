// orbaplane~: its perform routine at 64-sample blocks, settled and gliding,
// beside its floor.
#include "axis_floor.h"
#include "transform/orbaplane/orbaplane.h"

// The argument 0 runs on the test signal, 1 on silent inputs.
static void BM_orbaplane_settled(benchmark::State& state) { benchSettled(state, "orbaplane~", "mirror"); }
BENCHMARK(BM_orbaplane_settled)->Arg(0)->Arg(1)->ArgName("silent");

static void BM_orbaplane_gliding(benchmark::State& state) { benchGliding(state, "orbaplane~", "mirror"); }
BENCHMARK(BM_orbaplane_gliding);

static void BM_orbaplane_floor(benchmark::State& state)
{
    // The working amount's offset comes first and its target's second, the order in which
    // benchFloor unpacks them; swapped, the glide would write over the target.
    benchFloor<t_orbaplane_tilde>(state, "orbaplane~", "mirror", [] { return std::pair(offsetof(t_orbaplane_tilde, mirror_smooth), offsetof(t_orbaplane_tilde, mirror_amt)); });
}
BENCHMARK(BM_orbaplane_floor);
