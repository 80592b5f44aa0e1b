// ------------------------ orbaproc~ -----------------------------
// Turns the whole field: "rotate" about the vertical axis (X-Y plane), "tilt"
// about the front-back axis (Y-Z plane), "tumble" about the left-right axis
// (X-Z plane). X points to the front, Y to the left, Z up; the angles are
// -2 pi x value, so rotate 0.25 takes a front source to the right (-Y), tilt
// 0.25 takes the left (Y) down (-Z), tumble 0.25 takes the front (X) down.
// Turns about different axes do not commute, hence the six fixed orders.
// W is omnidirectional and passes as its own bits.
#include "orbaproc.h"

#include <cstddef>
#include <cstring>

#include "engine/arc.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbaproc_tilde_class;

namespace {

using orba::kChunk;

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

// Samples a block is taken in: few enough for the chunk's values to stay in
// registers and the first cache level, many enough to fill vector lanes.

// x, y, z of a chunk's samples, one row each.
using Components = double[3][kChunk];

// (a, b) of sample i turned by the angle with sine s and cosine c, both
// right-hand sides from before the turn; the offset follows each multiply-add.
template <Turn T>
inline void turn(Components& v, int i, double s, double c)
{
    using orba::kAntiDenormal;
    constexpr int a = Plane<T>::a, b = Plane<T>::b;
    const double va = v[a][i], vb = v[b][i];
    v[a][i] = va * c - vb * s + kAntiDenormal;
    v[b][i] = va * s + vb * c + kAntiDenormal;
}

// The six working values as they glide, in the order of `smooth`.
constexpr orba::Slots<6> kCoefs = {
    {offsetof(t_orbaproc_tilde, smooth[0]), offsetof(t_orbaproc_tilde, smooth[1]),
     offsetof(t_orbaproc_tilde, smooth[2]), offsetof(t_orbaproc_tilde, smooth[3]),
     offsetof(t_orbaproc_tilde, smooth[4]), offsetof(t_orbaproc_tilde, smooth[5])},
    {offsetof(t_orbaproc_tilde, target[0]), offsetof(t_orbaproc_tilde, target[1]),
     offsetof(t_orbaproc_tilde, target[2]), offsetof(t_orbaproc_tilde, target[3]),
     offsetof(t_orbaproc_tilde, target[4]), offsetof(t_orbaproc_tilde, target[5])}};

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

// The block goes chunk by chunk: the chunk's inputs into locals (all of them
// before any output is written: Pd may hand an outlet the buffer of an
// inlet), each turn over the whole chunk with the working values' rows,
// then the outputs. The working storage of the record receives the last
// sample at the end.
// Each angle's rows in the bank: its cosine and its sine.
constexpr orba::ArcPair kAnglePairs[3][1] = {
    {{cosRotate, sinRotate, 1}}, {{cosTilt, sinTilt, 1}}, {{cosTumble, sinTumble, 1}}};

template <Turn A, Turn B, Turn C>
ORBA_WIDE void process(t_orbaproc_tilde* x, orba::Motion& m, const t_sample* const* in, t_sample* const* out, int n)
{
    const t_sample *inW = in[0], *inX = in[1], *inY = in[2], *inZ = in[3];
    t_sample *outW = out[0], *outX = out[1], *outY = out[2], *outZ = out[3];
    t_orbaproc_sample cur{};
    double step[3] = {0, 0, 0};
    orba::glideBlock<kChunk>(x, kCoefs, m, n, [&](const auto& c, int at, auto len) ORBA_INLINE {
        Components v;
        uint32_t w[kChunk];
        std::memcpy(w, inW + at, sizeof(float) * len);
        for (int i = 0; i < len; i++) v[0][i] = inX[at + i];
        for (int i = 0; i < len; i++) v[1][i] = inY[at + i];
        for (int i = 0; i < len; i++) v[2][i] = inZ[at + i];
        const int last = at + len - 1;
        std::memcpy(&cur.w, &inW[last], sizeof cur.w);
        cur.x = inX[last];
        cur.y = inY[last];
        cur.z = inZ[last];
        for (int i = 0; i < len; i++) turn<A>(v, i, c(Plane<A>::sin, i), c(Plane<A>::cos, i));
        for (int i = 0; i < len; i++) turn<B>(v, i, c(Plane<B>::sin, i), c(Plane<B>::cos, i));
        for (int i = 0; i < len; i++) turn<C>(v, i, c(Plane<C>::sin, i), c(Plane<C>::cos, i));
        std::memcpy(outW + at, w, sizeof(float) * len);
        for (int i = 0; i < len; i++) outX[at + i] = static_cast<t_sample>(v[0][i]);
        for (int i = 0; i < len; i++) outY[at + i] = static_cast<t_sample>(v[1][i]);
        for (int i = 0; i < len; i++) outZ[at + i] = static_cast<t_sample>(v[2][i]);
        for (int k = 0; k < 3; k++) step[k] = v[k][len - 1];
    }, [&](orba::Bank<6>& b, int most) ORBA_INLINE {
        const double set[3] = {x->rotate_rad, x->tilt_rad, x->tumble_rad};
        return orba::steer(b, m.arcs, set, kAnglePairs, x->target, m.pace, most);
    }, orba::steering<3>(m.arcs));
    x->cur = cur;
    for (int k = 0; k < 3; k++) x->step[k] = step[k];
}

using Process = void (*)(t_orbaproc_tilde*, orba::Motion&, const t_sample* const*, t_sample* const*, int);

struct Order {
    const char* name;
    Process process;
};

const Order orders[6] = {
    {"Rotate-Tilt-Tumble\n", process<Turn::rotate, Turn::tilt, Turn::tumble>},
    {"Rotate-Tumble-Tilt\n", process<Turn::rotate, Turn::tumble, Turn::tilt>},
    {"Tilt-Rotate-Tumble\n", process<Turn::tilt, Turn::rotate, Turn::tumble>},
    {"Tilt-Tumble-Rotate\n", process<Turn::tilt, Turn::tumble, Turn::rotate>},
    {"Tumble-Rotate-Tilt\n", process<Turn::tumble, Turn::rotate, Turn::tilt>},
    {"Tumble-Tilt-Rotate\n", process<Turn::tumble, Turn::tilt, Turn::rotate>},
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

    // Computed again once a handler changed an angle.
    orba::Motion& m = orba::dspOf(x);
    if (m.takeStale()) {
        x->target[sinRotate] = std::sin(x->rotate_rad) + orba::kAntiDenormal;
        x->target[sinTumble] = std::sin(x->tumble_rad) + orba::kAntiDenormal;
        x->target[sinTilt] = std::sin(x->tilt_rad) + orba::kAntiDenormal;
        x->target[cosRotate] = std::cos(x->rotate_rad) + orba::kAntiDenormal;
        x->target[cosTumble] = std::cos(x->tumble_rad) + orba::kAntiDenormal;
        x->target[cosTilt] = std::cos(x->tilt_rad) + orba::kAntiDenormal;
        // Each angle glides along its arc from where it is (a fresh object's
        // quarter turns too).
        for (int j = 0; j < 3; j++)
            orba::begin(m.arcs.arc[j], x->smooth[kAnglePairs[j][0].s] - orba::kAntiDenormal,
                        x->smooth[kAnglePairs[j][0].c] - orba::kAntiDenormal);
    }
    // The order cannot change inside a block, so its row is chosen once.
    if (n > 0) orders[row(x->order)].process(x, m, in, out, n);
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
    t_orbaproc_tilde* x = orba::allocate<t_orbaproc_tilde>(orbaproc_tilde_class);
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
         {"verbose", orba::method(orbaproc_tilde_verbose)},
         {"glide", orba::method(orba::setGlide<t_orbaproc_tilde>)}});
}
}
