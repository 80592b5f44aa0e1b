// ------------------------ orbaproc~ -----------------------------
// Turns the whole field: "rotate" about the vertical axis (X-Y plane), "tilt"
// about the front-back axis (Y-Z plane), "tumble" about the left-right axis
// (X-Z plane). X points to the front, Y to the left, Z up; the angles are
// -2 pi x value, so rotate 0.25 takes a front source to the right (-Y), tilt
// 0.25 takes the left (Y) down (-Z), tumble 0.25 takes the front (X) down.
// Turns about different axes do not commute, hence the six fixed orders.
// W is omnidirectional and passes as its own bits.
#include "orbaproc.h"

#include <cstring>

#include "../frame/frame.h"

t_class* orbaproc_tilde_class;

namespace {

// Places in `smooth` and `target`: the three sines, then the three cosines.
enum Coef { sinRotate, sinTumble, sinTilt, cosRotate, cosTumble, cosTilt };

// A turn replaces two of x, y, z (a and b, indices into {x, y, z}) and leaves
// the third alone.
enum class Turn { rotate, tilt, tumble };

template <Turn T>
struct Plane;
template <>
struct Plane<Turn::rotate> {
    static constexpr int a = 0, b = 1, sin = sinRotate, cos = cosRotate;
};
template <>
struct Plane<Turn::tilt> {
    static constexpr int a = 1, b = 2, sin = sinTilt, cos = cosTilt;
};
template <>
struct Plane<Turn::tumble> {
    static constexpr int a = 0, b = 2, sin = sinTumble, cos = cosTumble;
};

// (a, b) turned by the angle with sine s and cosine c, both right-hand sides
// from before the turn; `offset` follows each multiply-add.
template <Turn T>
inline void turn(double* v, double s, double c, double offset)
{
    constexpr int a = Plane<T>::a, b = Plane<T>::b;
    const double va = v[a], vb = v[b];
    v[a] = va * c - vb * s + offset;
    v[b] = va * s + vb * c + offset;
}

// The field functions have no offset at all (not even + 0, which would turn -0 into +0).
template <Turn T>
inline void turnField(double* xyz, double angle)
{
    constexpr int a = Plane<T>::a, b = Plane<T>::b;
    const double s = std::sin(angle), c = std::cos(angle);
    const double va = xyz[a], vb = xyz[b];
    xyz[a] = va * c - vb * s;
    xyz[b] = va * s + vb * c;
}

// The working values live in locals for the block, and the working storage
// of the record receives the last sample at the end: the same numbers as
// keeping them in the record sample by sample, without a store and reload
// per sample (a float outlet may alias the float fields of `cur`). Once
// every working value is at rest the glide is left out: the same samples.
template <bool Gliding, Turn A, Turn B, Turn C>
void process(t_orbaproc_tilde* x, const t_sample* const* in, t_sample* const* out, int n)
{
    const t_sample *inW = in[0], *inX = in[1], *inY = in[2], *inZ = in[3];
    t_sample *outW = out[0], *outX = out[1], *outY = out[2], *outZ = out[3];
    double m[6], share[6];
    for (int k = 0; k < 6; k++) {
        m[k] = x->smooth[k];
        share[k] = orba::targetShare(x->target[k]);
    }
    t_orbaproc_sample cur{};
    double v[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) {
        // All four inputs first: Pd may hand an outlet the buffer of an inlet.
        std::memcpy(&cur.w, &inW[i], sizeof cur.w);
        cur.x = inX[i];
        cur.y = inY[i];
        cur.z = inZ[i];
        v[0] = cur.x;
        v[1] = cur.y;
        v[2] = cur.z;
        turn<A>(v, m[Plane<A>::sin], m[Plane<A>::cos], orba::kEps);
        turn<B>(v, m[Plane<B>::sin], m[Plane<B>::cos], orba::kEps);
        turn<C>(v, m[Plane<C>::sin], m[Plane<C>::cos], orba::kEps);
        std::memcpy(&outW[i], &cur.w, sizeof cur.w);
        outX[i] = static_cast<t_sample>(v[0]);
        outY[i] = static_cast<t_sample>(v[1]);
        outZ[i] = static_cast<t_sample>(v[2]);
        if constexpr (Gliding)
            for (int k = 0; k < 6; k++) m[k] = orba::glide(m[k], share[k]);
    }
    for (int k = 0; k < 6; k++) x->smooth[k] = m[k];
    x->cur = cur;
    for (int k = 0; k < 3; k++) x->step[k] = v[k];
}

using Process = void (*)(t_orbaproc_tilde*, const t_sample* const*, t_sample* const*, int);

struct Order {
    const char* name;
    Process gliding, resting;
};

template <Turn A, Turn B, Turn C>
constexpr Order order(const char* name)
{
    return {name, process<true, A, B, C>, process<false, A, B, C>};
}

const Order orders[6] = {
    order<Turn::rotate, Turn::tilt, Turn::tumble>("Rotate-Tilt-Tumble\n"),
    order<Turn::rotate, Turn::tumble, Turn::tilt>("Rotate-Tumble-Tilt\n"),
    order<Turn::tilt, Turn::rotate, Turn::tumble>("Tilt-Rotate-Tumble\n"),
    order<Turn::tilt, Turn::tumble, Turn::rotate>("Tilt-Tumble-Rotate\n"),
    order<Turn::tumble, Turn::rotate, Turn::tilt>("Tumble-Rotate-Tilt\n"),
    order<Turn::tumble, Turn::tilt, Turn::rotate>("Tumble-Tilt-Rotate\n"),
};

// The whole part of the order by comparisons alone, so no value of the
// float ever goes through a conversion to int; anything below 1 is row 0.
inline int row(t_float order)
{
    int r = 0;
    for (int k = 1; k < 6; k++)
        if (order >= k) r = k;
    return r;
}

}  // namespace

extern "C" {

t_int* orbaproc_tilde_perform(t_int* w)
{
    t_orbaproc_tilde* x = orba::instanceArg<t_orbaproc_tilde>(w);
    const t_sample* in[4] = {orba::vectorArg(w, 2), orba::vectorArg(w, 3), orba::vectorArg(w, 4),
                             orba::vectorArg(w, 5)};
    t_sample* out[4] = {orba::vectorArg(w, 6), orba::vectorArg(w, 7), orba::vectorArg(w, 8),
                        orba::vectorArg(w, 9)};
    const int n = orba::blockArg(w, 10);

    // Kept from the last block while the three angles are unchanged.
    if (!orba::unchanged(x->targetsFrom, {x->rotate_rad, x->tilt_rad, x->tumble_rad})) {
        x->target[sinRotate] = std::sin(x->rotate_rad) + orba::kEps;
        x->target[sinTumble] = std::sin(x->tumble_rad) + orba::kEps;
        x->target[sinTilt] = std::sin(x->tilt_rad) + orba::kEps;
        x->target[cosRotate] = std::cos(x->rotate_rad) + orba::kEps;
        x->target[cosTumble] = std::cos(x->tumble_rad) + orba::kEps;
        x->target[cosTilt] = std::cos(x->tilt_rad) + orba::kEps;
    }
    // The order cannot change inside a block, so its row is chosen once.
    if (n > 0) {
        const Order& o = orders[row(x->order)];
        (orba::atRest(x->smooth, x->target, 6) ? o.resting : o.gliding)(x, in, out, n);
    }
    return w + 11;
}

void orbaproc_tilde_dsp(t_orbaproc_tilde* x, t_signal** sp)
{
    orba::schedule<8>(orbaproc_tilde_perform, x, sp);
}

// Sines 1 and cosines 0: a new object starts a quarter turn off in every
// turn and glides to its angles over the first few thousand samples.
void orbaproc_Program(t_orbaproc_tilde* x)
{
    x->rotate_rad = 0;
    x->tilt_rad = 0;
    x->tumble_rad = 0;
    const double start[6] = {1, 1, 1, 0, 0, 0};
    for (int k = 0; k < 6; k++) x->smooth[k] = start[k];
}

void orbaproc_tilde_rotate(t_orbaproc_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->rotate, a, orba::kUnit, "Changing Rotate to %f\n",
                   [x](double v) { x->rotate_rad = orba::azimuthRad(v); });
}

void orbaproc_tilde_tilt(t_orbaproc_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->tilt, a, orba::kUnit, "Changing Tilt to %f\n",
                   [x](double v) { x->tilt_rad = orba::azimuthRad(v); });
}

void orbaproc_tilde_tumble(t_orbaproc_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->tumble, a, orba::kUnit, "Changing Tumble to %f\n",
                   [x](double v) { x->tumble_rad = orba::azimuthRad(v); });
}

void orbaproc_tilde_verbose(t_orbaproc_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

void rotateField(t_orbaproc_tilde* x, double angle) { turnField<Turn::rotate>(x->field + 1, angle); }
void tiltField(t_orbaproc_tilde* x, double angle) { turnField<Turn::tilt>(x->field + 1, angle); }
void tumbleField(t_orbaproc_tilde* x, double angle) { turnField<Turn::tumble>(x->field + 1, angle); }

// The order is clamped but not rounded: a fractional one matches no name and
// posts nothing, and runs the row of its whole part. NaN is taken as 0.
void* orbaproc_tilde_new(t_floatarg arg)
{
    t_orbaproc_tilde* x = reinterpret_cast<t_orbaproc_tilde*>(pd_new(orbaproc_tilde_class));
    x->order = orba::clampChoice(arg, 5);
    for (int k = 0; k < 6; k++)
        if (x->order == k) post("%s", orders[k].name);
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
         {"verbose", orba::method(orbaproc_tilde_verbose)}});
}
}
