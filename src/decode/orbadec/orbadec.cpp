// ------------------------ orbadec~ -----------------------------
// B-format to one of eight fixed loudspeaker layouts (dsp.h), chosen by the
// creation argument; one perform routine per layout.
#include "orbadec.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "decode/orbadec/dsp.h"
#include "engine/wide.h"
#include "pd/frame.h"

// Lets one number, the layout, decide everything about an instance: it picks a row of `layouts`,
// which gives the outlets to create and the perform routine to schedule. Layouts 0 to 6 share a
// template driven by their matrix, while mono has its own routine. A row's outlet count must equal
// the feeds its routine writes, since the block size is read from the slot just after them.
t_class* orbadec_tilde_class;

namespace {

// The perform routine of layout M: w[1] the instance, w[2..5] the inputs,
// then one vector per feed, then the block size.
template <const auto& M, std::size_t... K>
ORBA_INLINE inline t_int* decode(t_int* w, std::index_sequence<K...>)
{
    constexpr int N = sizeof...(K);
    t_orbadec_tilde* x = orba::instanceArg<t_orbadec_tilde>(w);
    const t_sample* const in[4] = {orba::vectorArg(w, 2), orba::vectorArg(w, 3), orba::vectorArg(w, 4),
                                   orba::vectorArg(w, 5)};
    t_sample* const out[N] = {orba::vectorArg(w, 6 + static_cast<int>(K))...};
    orba::dec::decode<M>(*x, in, out, orba::blockArg(w, 6 + N));
    // For the cube N is 8: outputs in w[6] to w[13], block size in w[14], next routine at w + 15.
    return w + N + 7;
}

// Takes the number of feeds from the matrix itself, so the argument positions follow its size.
template <const auto& M>
ORBA_INLINE inline t_int* decode(t_int* w)
{
    return decode<M>(w, std::make_index_sequence<orba::dec::kFeeds<M>>{});
}

struct Layout {
    const char* name;
    int outlets;
    t_perfroutine perform;
};

// The index is the layout number, so the order of rows is what a patch's creation argument refers
// to.
const Layout layouts[8] = {
    {"Cubic Decoder\n", 8, orbadec_tilde_perform0},
    {"Square Decoder\n", 4, orbadec_tilde_perform1},
    {"Rectangular Decoder\n", 4, orbadec_tilde_perform2},
    {"Hexagonal Decoder\n", 6, orbadec_tilde_perform3},
    {"Octagonal (type 1) Decoder\n", 8, orbadec_tilde_perform4},
    {"Octagonal (type 2) Decoder\n", 8, orbadec_tilde_perform5},
    {"Stereo Decoder\n", 2, orbadec_tilde_perform6},
    {"Mono Decoder\n", 2, orbadec_tilde_perform7},
};

inline void scheduleLayout(const Layout& l, t_orbadec_tilde* x, t_signal** sp)
{
    // The vector count is a template argument and must be known at compile time, hence one case
    // per outlet count: 4 inputs plus the outlets, so 6 outlets give 10. A row with another count
    // needs its own case, or nothing is scheduled.
    switch (l.outlets) {
    case 2: orba::schedule<6>(l.perform, x, sp); break;
    case 4: orba::schedule<8>(l.perform, x, sp); break;
    case 6: orba::schedule<10>(l.perform, x, sp); break;
    case 8: orba::schedule<12>(l.perform, x, sp); break;
    }
}

}  // namespace

extern "C" {

ORBA_WIDE t_int* orbadec_tilde_perform0(t_int* w) { return decode<orba::dec::cube>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform1(t_int* w) { return decode<orba::dec::square>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform2(t_int* w) { return decode<orba::dec::rectangle>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform3(t_int* w) { return decode<orba::dec::hexagon>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform4(t_int* w) { return decode<orba::dec::octagon1>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform5(t_int* w) { return decode<orba::dec::octagon2>(w); }
ORBA_WIDE t_int* orbadec_tilde_perform6(t_int* w) { return decode<orba::dec::stereo>(w); }

// No matrix here, but the same argument order with two outputs: block size in w[8], 9 slots in
// all.
t_int* orbadec_tilde_perform7(t_int* w)
{
    t_orbadec_tilde* x = orba::instanceArg<t_orbadec_tilde>(w);
    const t_sample* const in[4] = {orba::vectorArg(w, 2), orba::vectorArg(w, 3), orba::vectorArg(w, 4),
                                   orba::vectorArg(w, 5)};
    t_sample* const out[2] = {orba::vectorArg(w, 6), orba::vectorArg(w, 7)};
    orba::dec::mono(*x, in, out, orba::blockArg(w, 8));
    return w + 9;
}

void orbadec_tilde_dsp(t_orbadec_tilde* x, t_signal** sp)
{
    // Comparing a float with == is exact here, because orbadec_tilde_new stored a whole number.
    for (int k = 0; k < 8; k++)
        if (x->layout == k) scheduleLayout(layouts[k], x, sp);
}

// The layout is the whole part of the clamped argument: 2.5 decodes as the
// rectangle rather than leaving an object without outlets.
void* orbadec_tilde_new(t_floatarg arg)
{
    t_orbadec_tilde* x = reinterpret_cast<t_orbadec_tilde*>(pd_new(orbadec_tilde_class));
    x->layout = std::trunc(orba::clampChoice(arg, 7));
    orba::addSignalInlets(&x->x_obj, 3);
    for (int k = 0; k < 8; k++) {
        if (x->layout != k) continue;
        post("%s", layouts[k].name);
        // The record's own field is the loop counter, so it ends as the number of outlets created.
        for (x->outlets = 0; x->outlets < layouts[k].outlets; x->outlets++)
            orba::addSignalOutlets(&x->x_obj, 1);
    }
    return x;
}

void orbadec_tilde_setup(void)
{
    // The empty message table means the layout cannot change later, so the outlets keep matching
    // the perform routine.
    orbadec_tilde_class =
        orba::registerClass<t_orbadec_tilde>("orbadec~", orbadec_tilde_new, orbadec_tilde_dsp, {});
}
}
