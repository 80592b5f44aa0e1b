// ------------------------ orba2uhj~, orbafromuhj~ ---------------------------
// The encoder takes W X Y Z (Z is not used: UHJ is horizontal) and gives
// UHJ left and right; the decoder takes left and right and gives W X Y and a
// silent Z. Both design their phase-difference pair in the DSP method, for
// the rate Pd runs at, and keep it while the rate stays.
#include "orbauhj.h"

#include "pd/frame.h"

t_class* orba2uhj_tilde_class;
t_class* orbafromuhj_tilde_class;

extern "C" {

t_int* orba2uhj_tilde_perform(t_int* w) { return orba::perform<t_orba2uhj_tilde, 4, 2>(w); }

void orba2uhj_tilde_dsp(t_orba2uhj_tilde* x, t_signal** sp)
{
    orba::schedule<t_orba2uhj_tilde, 4, 2>(orba2uhj_tilde_perform, x, sp);
}

void* orba2uhj_tilde_new(t_floatarg)
{
    return orba::create<t_orba2uhj_tilde>(orba2uhj_tilde_class, [](t_orba2uhj_tilde*) {}, 3, 2);
}

void orba2uhj_tilde_setup(void)
{
    orba2uhj_tilde_class = orba::registerClass<t_orba2uhj_tilde>("orba2uhj~", orba2uhj_tilde_new,
                                                                  orba2uhj_tilde_dsp, {});
}

t_int* orbafromuhj_tilde_perform(t_int* w) { return orba::perform<t_orbafromuhj_tilde, 2, 4>(w); }

void orbafromuhj_tilde_dsp(t_orbafromuhj_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbafromuhj_tilde, 2, 4>(orbafromuhj_tilde_perform, x, sp);
}

void* orbafromuhj_tilde_new(t_floatarg)
{
    return orba::create<t_orbafromuhj_tilde>(orbafromuhj_tilde_class, [](t_orbafromuhj_tilde*) {}, 1, 4);
}

void orbafromuhj_tilde_setup(void)
{
    orbafromuhj_tilde_class = orba::registerClass<t_orbafromuhj_tilde>(
        "orbafromuhj~", orbafromuhj_tilde_new, orbafromuhj_tilde_dsp, {});
}
}
