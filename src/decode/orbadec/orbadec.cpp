// ------------------------ orbadec~ -----------------------------
// B-format to one of eight fixed loudspeaker layouts (dsp.h), chosen by the
// creation argument; one perform routine per layout.
#include "orbadec.h"

#include <cmath>

#include "decode/orbadec/dsp.h"
#include "engine/wide.h"
#include "pd/frame.h"

// The creation argument picks a row of `layouts`, which fixes both the number of signal outlets
// and the perform routine. orbadec_tilde_new keeps the choice in the record, and orbadec_tilde_dsp
// finds the row again whenever Pd builds its signal chain and schedules that routine. Setup has to
// run first, because new objects are allocated from the class it registers.
t_class* orbadec_tilde_class;

namespace {

using Dsp = orba::dec::Dsp<t_orbadec_tilde>;

// The perform routine of layout M, with its N feeds.
template <const auto& M>
ORBA_INLINE inline t_int* decode(t_int* w)
{
    return orba::perform<t_orbadec_tilde, 4, orba::dec::kFeeds<M>, &Dsp::processAs<M>>(w);
}

// `outlets` must equal the feed count the routine is built for: the hexagon's matrix has 6 feeds,
// so its row says 6.
struct Layout {
    const char* name;
    int outlets;
    t_perfroutine perform;
};

// The index is the layout number, so the order must not change; the clamp to 7 in
// orbadec_tilde_new matches the last row.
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

template <int Feeds>
void scheduleAs(t_perfroutine perform, t_orbadec_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbadec_tilde, 4, Feeds>(perform, x, sp);
}

// The feed count is a template argument, so the run-time count is turned into a constant here. A
// count without a case schedules nothing: a layout with 5 feeds would need its own.
inline void scheduleLayout(const Layout& l, t_orbadec_tilde* x, t_signal** sp)
{
    switch (l.outlets) {
    case 2: scheduleAs<2>(l.perform, x, sp); break;
    case 4: scheduleAs<4>(l.perform, x, sp); break;
    case 6: scheduleAs<6>(l.perform, x, sp); break;
    case 8: scheduleAs<8>(l.perform, x, sp); break;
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

// Mono has no matrix to count feeds from, so its 2 is written out.
t_int* orbadec_tilde_perform7(t_int* w) { return orba::perform<t_orbadec_tilde, 4, 2, &Dsp::processMono>(w); }

void orbadec_tilde_dsp(t_orbadec_tilde* x, t_signal** sp)
{
    // An exact match works because the stored layout is a whole number.
    for (int k = 0; k < 8; k++)
        if (x->layout == k) scheduleLayout(layouts[k], x, sp);
}

// The layout is the whole part of the clamped argument: 2.5 decodes as the
// rectangle rather than leaving an object without outlets.
void* orbadec_tilde_new(t_floatarg arg)
{
    t_orbadec_tilde* x = orba::allocate<t_orbadec_tilde>(orbadec_tilde_class);
    x->layout = std::trunc(orba::clampChoice(arg, 7));
    // With the object's own first inlet, these make the four inputs W, X, Y, Z.
    orba::addSignalInlets(&x->x_obj, 3);
    for (int k = 0; k < 8; k++) {
        if (x->layout != k) continue;
        post("%s", layouts[k].name);
        for (x->outlets = 0; x->outlets < layouts[k].outlets; x->outlets++)
            orba::addSignalOutlets(&x->x_obj, 1);
    }
    return x;
}

void orbadec_tilde_setup(void)
{
    // The handler list is empty: no message changes the layout, so outlets and routine stay
    // matched.
    orbadec_tilde_class =
        orba::registerClass<t_orbadec_tilde>("orbadec~", orbadec_tilde_new, orbadec_tilde_dsp, {});
}
}
