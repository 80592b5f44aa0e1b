// ------------------------ orbagain~ -----------------------------
// The shell of orbagain~: Pd's class, its one signal in and out, the
// messages. The signal processing is dsp.h's.
#include "orbagain.h"

#include "engine/wide.h"
#include "pd/frame.h"
#include "pd/perform.h"

t_class* orbagain_tilde_class;

extern "C" {

// The counts 1, 1 are the same as in orba::schedule below; a second signal needs both changed, and
// the outlet count in orba::create too.
ORBA_WIDE t_int* orbagain_tilde_perform(t_int* w) { return orba::perform<t_orbagain_tilde, 1, 1>(w); }

void orbagain_tilde_dsp(t_orbagain_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbagain_tilde, 1, 1>(orbagain_tilde_perform, x, sp);
}

void* orbagain_tilde_new(t_floatarg)
{
    // 0 is the number of signal inlets beyond the first, 1 the number of outlets. The creation
    // argument is ignored.
    return orba::create<t_orbagain_tilde>(
        orbagain_tilde_class, [](t_orbagain_tilde* x) { orba::dspOf(x).reset(); }, 0, 1);
}

void orbagain_tilde_gain(t_orbagain_tilde* x, t_floatarg a)
{
    // Only setting is written here. process copies it to the glide's target, so the gain moves
    // there gradually; 2 is clamped to 1.
    orba::setParam(x, orba::dspOf(x).setting, a, orba::kUnit, "Changed gain to %f\n");
}

void orbagain_tilde_setup(void)
{
    orbagain_tilde_class = orba::registerClass<t_orbagain_tilde>(
        "orbagain~", orbagain_tilde_new, orbagain_tilde_dsp,
        {{"gain", orba::method(orbagain_tilde_gain)},
         {"verbose", orba::method(orba::setVerbose<t_orbagain_tilde>)},
         {"glide", orba::method(orba::setGlide<t_orbagain_tilde>)}});
}
}
