// orbaplane~: its perform routine at 64-sample blocks, beside its floor.
#include "axis_floor.h"
#include "transform/orbaplane.h"

static void BM_orbaplane(benchmark::State& state) { benchPerform(state, "orbaplane~", "mirror"); }
BENCHMARK(BM_orbaplane)->Arg(0)->Arg(1)->ArgName("silent");

static void BM_orbaplane_floor(benchmark::State& state)
{
    benchFloor<t_orbaplane_tilde>(state, "orbaplane~", "mirror", [](t_orbaplane_tilde* x) {
        return std::pair(&x->mirror_smooth, &x->mirror_amt);
    });
}
BENCHMARK(BM_orbaplane_floor);
