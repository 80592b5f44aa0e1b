// ------------------------ orba2uhj~, orbafromuhj~ ---------------------------
// The encoder takes W X Y Z (Z is not used: UHJ is horizontal) and gives
// UHJ left and right; the decoder takes left and right and gives W X Y and a
// silent Z. Both design their phase-difference pair in the DSP method, for
// the rate Pd runs at, and keep it while the rate stays.
#include "orbauhj.h"

#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orba2uhj_tilde_class;
t_class* orbafromuhj_tilde_class;

namespace {

// A new rate: the pair designed for it, and the chains start from silence.
template <class Record>
void prepare(Record* x, double rate)
{
    if (rate != x->rate) {
        x->pair = orba::uhj::designPhasePair(rate);
        x->rate = rate;
        x->state = {};
    }
}

// Chains that a wild input drove out of range (or to NaN) start from
// silence at the next block: an all-pass forgets only slowly.
template <class Record>
void restartIfWild(Record* x)
{
    constexpr int kChains = sizeof x->state / sizeof(orba::uhj::ChainState);
    if (!orba::uhj::sane(reinterpret_cast<const orba::uhj::ChainState*>(&x->state), kChains))
        x->state = {};
}

}  // namespace

extern "C" {

t_int* orba2uhj_tilde_perform(t_int* w)
{
    t_orba2uhj_tilde* x = orba::instanceArg<t_orba2uhj_tilde>(w);
    orba::uhj::encodeBlock(x->pair, x->state, orba::vectorArg(w, 2), orba::vectorArg(w, 3),
                           orba::vectorArg(w, 4), orba::vectorArg(w, 6), orba::vectorArg(w, 7),
                           orba::blockArg(w, 8));
    restartIfWild(x);
    return w + 9;
}

void orba2uhj_tilde_dsp(t_orba2uhj_tilde* x, t_signal** sp)
{
    prepare(x, sp[0]->s_sr);
    orba::schedule<6>(orba2uhj_tilde_perform, x, sp);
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

t_int* orbafromuhj_tilde_perform(t_int* w)
{
    t_orbafromuhj_tilde* x = orba::instanceArg<t_orbafromuhj_tilde>(w);
    orba::uhj::decodeBlock(x->pair, x->state, orba::vectorArg(w, 2), orba::vectorArg(w, 3),
                           orba::vectorArg(w, 4), orba::vectorArg(w, 5), orba::vectorArg(w, 6),
                           orba::vectorArg(w, 7), orba::blockArg(w, 8));
    restartIfWild(x);
    return w + 9;
}

void orbafromuhj_tilde_dsp(t_orbafromuhj_tilde* x, t_signal** sp)
{
    prepare(x, sp[0]->s_sr);
    orba::schedule<6>(orbafromuhj_tilde_perform, x, sp);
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
