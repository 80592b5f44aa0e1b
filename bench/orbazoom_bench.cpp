// orbazoom~: its perform routine at 64-sample blocks, beside its floor.
#include "axis_floor.h"
#include "transform/orbazoom.h"

static void BM_orbazoom(benchmark::State& state) { benchPerform(state, "orbazoom~", "zoom"); }
BENCHMARK(BM_orbazoom)->Arg(0)->Arg(1)->ArgName("silent");

static void BM_orbazoom_floor(benchmark::State& state)
{
    benchFloor<t_orbazoom_tilde>(state, "orbazoom~", "zoom", [](t_orbazoom_tilde* x) {
        return std::pair(&x->zoom_smooth, &x->zoom_amt);
    });
}
BENCHMARK(BM_orbazoom_floor);
