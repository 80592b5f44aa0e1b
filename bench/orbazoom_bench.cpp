// orbazoom~: its perform routine at 64-sample blocks, settled and gliding,
// beside its floor.
#include "axis_floor.h"
#include "transform/orbazoom/orbazoom.h"

static void BM_orbazoom_settled(benchmark::State& state) { benchSettled(state, "orbazoom~", "zoom"); }
BENCHMARK(BM_orbazoom_settled)->Arg(0)->Arg(1)->ArgName("silent");

static void BM_orbazoom_gliding(benchmark::State& state) { benchGliding(state, "orbazoom~", "zoom"); }
BENCHMARK(BM_orbazoom_gliding);

static void BM_orbazoom_floor(benchmark::State& state)
{
    benchFloor<t_orbazoom_tilde>(state, "orbazoom~", "zoom", [] { return std::pair(offsetof(t_orbazoom_tilde, zoom_smooth), offsetof(t_orbazoom_tilde, zoom_amt)); });
}
BENCHMARK(BM_orbazoom_floor);
