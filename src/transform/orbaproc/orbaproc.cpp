// ------------------------ orbaproc~ -----------------------------
// Turns the whole field (dsp.h): "rotate" about the vertical axis, "tilt"
// about the front-back axis, "tumble" about the left-right axis. The angles
// are -2 pi x value, so rotate 0.25 takes a front source to the right (-Y),
// tilt 0.25 takes the left (Y) down (-Z), tumble 0.25 takes the front (X)
// down. The creation argument picks one of the six orders.
#include "orbaproc.h"

#include "engine/units.h"
#include "pd/frame.h"

t_class* orbaproc_tilde_class;

namespace {

using orba::proc::Turn;

// What each order posts at creation.
const char* const orderNames[6] = {
    "Rotate-Tilt-Tumble\n",
    "Rotate-Tumble-Tilt\n",
    "Tilt-Rotate-Tumble\n",
    "Tilt-Tumble-Rotate\n",
    "Tumble-Rotate-Tilt\n",
    "Tumble-Tilt-Rotate\n",
};

}  // namespace

extern "C" {

// Not built twice itself (wide.h): each order's block is (rows.h).
t_int* orbaproc_tilde_perform(t_int* w) { return orba::perform<t_orbaproc_tilde, 4, 4>(w); }

void orbaproc_tilde_dsp(t_orbaproc_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbaproc_tilde, 4, 4>(orbaproc_tilde_perform, x, sp);
}

void orbaproc_Program(t_orbaproc_tilde* x) { orba::dspOf(x).reset(); }

void orbaproc_tilde_rotate(t_orbaproc_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->rotate, x->rotate_rad, a, orba::kUnit, "Changing Rotate to %f\n", orba::azimuthRad);
}

void orbaproc_tilde_tilt(t_orbaproc_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->tilt, x->tilt_rad, a, orba::kUnit, "Changing Tilt to %f\n", orba::azimuthRad);
}

void orbaproc_tilde_tumble(t_orbaproc_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->tumble, x->tumble_rad, a, orba::kUnit, "Changing Tumble to %f\n", orba::azimuthRad);
}

void orbaproc_tilde_verbose(t_orbaproc_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

void rotateField(t_orbaproc_tilde* x, double angle) { orba::proc::turnField<Turn::rotate>(x->field + 1, angle); }
void tiltField(t_orbaproc_tilde* x, double angle) { orba::proc::turnField<Turn::tilt>(x->field + 1, angle); }
void tumbleField(t_orbaproc_tilde* x, double angle) { orba::proc::turnField<Turn::tumble>(x->field + 1, angle); }

// The order is clamped but not rounded: a fractional one matches no name and
// posts nothing, and runs the row of its whole part. NaN is taken as 0.
void* orbaproc_tilde_new(t_floatarg arg)
{
    t_orbaproc_tilde* x = orba::allocate<t_orbaproc_tilde>(orbaproc_tilde_class);
    x->order = orba::clampChoice(arg, 5);
    for (int k = 0; k < 6; k++)
        if (x->order == k) post("%s", orderNames[k]);
    orbaproc_Program(x);
    orba::addSignalInlets(&x->x_obj, 3);
    orba::addSignalOutlets(&x->x_obj, 4);
    return x;
}

void orbaproc_tilde_setup(void)
{
    orbaproc_tilde_class = orba::registerClass<t_orbaproc_tilde>(
        "orbaproc~", orbaproc_tilde_new, orbaproc_tilde_dsp,
        {{"rotate", orba::method(orbaproc_tilde_rotate)},
         {"tilt", orba::method(orbaproc_tilde_tilt)},
         {"tumble", orba::method(orbaproc_tilde_tumble)},
         {"verbose", orba::method(orbaproc_tilde_verbose)},
         {"glide", orba::method(orba::setGlide<t_orbaproc_tilde>)}});
}
}
