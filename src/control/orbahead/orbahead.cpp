// ------------------------ orbahead ----------------------------------
// Every pose that arrives sends rotate, tilt and tumble, in that order, out
// of the one outlet. Anything malformed is refused with one console line and
// leaves the last pose as it was.
#include "orbahead.h"

#include <new>
#include <string>

#include "pd/digits.h"
#include "pd/frame.h"

// Turns each accepted message into a change of the tracker's pose or of the object's settings,
// then sends the resulting turns. Typed selectors and OSC lists meet in the same two functions,
// takeYpr and takeQuaternion: the list handler strips the address and passes on what follows it.
// The tracker holds the pose, and sendTurns reads it back under the current order, so a new order,
// flip or recentre acts on the pose already held, with no need for a fresh one. Lists whose
// address is not in the table only feed a counter and, when verbose is 1, the console.
t_class* orbahead_class;

namespace {

using orba::head::Tracker;

void sendTurns(t_orbahead* x)
{
    // All three values are taken before the first one goes out. An outlet call runs whatever is
    // connected to it before returning, so a patch that feeds back into this object cannot mix two
    // poses in one set of messages.
    const orba::head::Turns t = x->tracker.turns(x->order);
    const struct {
        const char* selector;
        double value;
    } out[3] = {{"rotate", t.rotate}, {"tilt", t.tilt}, {"tumble", t.tumble}};
    for (const auto& o : out) {
        t_atom a;
        SETFLOAT(&a, static_cast<t_float>(o.value));
        outlet_anything(x->out, gensym(o.selector), 1, &a);
    }
}

std::string unknownSoFar(const t_orbahead* x)
{
    return std::to_string(x->unknown) + (x->unknown == 1 ? " unknown message" : " unknown messages");
}

// Exactly `count` numbers, else false.
bool numbers(int argc, const t_atom* argv, int count, double* v)
{
    // On false, v may be partly filled, so callers use it only after true. Success also guarantees
    // that argv holds `count` floats, which the refusal messages below rely on when they read the
    // atoms again.
    if (argc != count) return false;
    for (int k = 0; k < count; k++) {
        if (argv[k].a_type != A_FLOAT) return false;
        v[k] = argv[k].a_w.w_float;
    }
    return true;
}

// `name` is what the user sent, a selector or an OSC address.
void takeYpr(t_orbahead* x, const char* name, int argc, const t_atom* argv)
{
    double v[3];
    if (!numbers(argc, argv, 3, v))
        return pd_error(x, "orbahead: %s takes three numbers, yaw pitch roll in degrees", name);
    if (!x->tracker.setYpr(v[0], v[1], v[2])) {
        // Every digit that tells a refused angle from the bound (3600.001, not 3600).
        const orba::Digits y = orba::digits(argv[0].a_w.w_float), p = orba::digits(argv[1].a_w.w_float),
                           r = orba::digits(argv[2].a_w.w_float);
        return pd_error(x, "orbahead: %s %s %s %s refused: angles must be finite, within -%g..%g degrees", name,
                        y.text, p.text, r.text, orba::head::kLargestAngle, orba::head::kLargestAngle);
    }
    sendTurns(x);
}

void takeQuaternion(t_orbahead* x, const char* name, int argc, const t_atom* argv)
{
    double v[4];
    if (!numbers(argc, argv, 4, v)) return pd_error(x, "orbahead: %s takes four numbers, w x y z", name);
    if (!x->tracker.setQuaternion(v[0], v[1], v[2], v[3])) {
        const orba::Digits w = orba::digits(argv[0].a_w.w_float), i = orba::digits(argv[1].a_w.w_float),
                           j = orba::digits(argv[2].a_w.w_float), k = orba::digits(argv[3].a_w.w_float);
        return pd_error(x, "orbahead: %s %s %s %s %s refused: a quaternion must be finite and not zero", name,
                        w.text, i.text, j.text, k.text);
    }
    sendTurns(x);
}

// The addresses trackers and their bridges send to, as [oscparse] splits them.
using Take = void (*)(t_orbahead*, const char*, int, const t_atom*);
// The first match wins, but no entry is the beginning of another, so the order of the rows does
// not matter. A row added here must keep `count` equal to its filled parts, as startsWith passes
// each counted part to gensym.
const struct Address {
    const char* parts[2];
    int count;
    const char* name;
    Take take;
} kAddresses[] = {
    {{"SceneRotator", "ypr"}, 2, "/SceneRotator/ypr", takeYpr},
    {{"SceneRotator", "quaternions"}, 2, "/SceneRotator/quaternions", takeQuaternion},
    {{"head", "ypr"}, 2, "/head/ypr", takeYpr},
    {{"head", "quaternion"}, 2, "/head/quaternion", takeQuaternion},
    {{"ypr"}, 1, "/ypr", takeYpr},
    {{"quaternion"}, 1, "/quaternion", takeQuaternion},
};

bool startsWith(int argc, const t_atom* argv, const Address& a)
{
    // Checked first, so the loop never reads past the list. Symbols are interned by gensym, so
    // comparing pointers compares names.
    if (argc < a.count) return false;
    for (int k = 0; k < a.count; k++)
        if (argv[k].a_type != A_SYMBOL || argv[k].a_w.w_symbol != gensym(a.parts[k])) return false;
    return true;
}

// Counted always; posted, the first time each, while verbose is 1.
void unknownAddress(t_orbahead* x, int argc, const t_atom* argv)
{
    x->unknown++;
    if (x->verbose != 1) return;
    std::string address;
    // Stops at the first atom that is not a symbol: the list head position 1 2 gives
    // /head/position. Symbol arguments directly after the address become part of the name.
    for (int k = 0; k < argc && argv[k].a_type == A_SYMBOL; k++)
        address += std::string("/") + argv[k].a_w.w_symbol->s_name;
    t_symbol* s = gensym(address.c_str());
    for (int k = 0; k < x->seenCount; k++)
        if (x->seen[k] == s) return;
    // Once the table is full, a new address is still counted above but no longer posted.
    if (x->seenCount == kOrbaheadSeen) return;
    x->seen[x->seenCount++] = s;
    post("orbahead: unknown address %s ignored (%s so far)", s->s_name, unknownSoFar(x).c_str());
}

}  // namespace

extern "C" {

void orbahead_bang(t_orbahead* x) { sendTurns(x); }

void orbahead_ypr(t_orbahead* x, t_symbol*, int argc, t_atom* argv) { takeYpr(x, "ypr", argc, argv); }

void orbahead_quaternion(t_orbahead* x, t_symbol*, int argc, t_atom* argv)
{
    takeQuaternion(x, "quaternion", argc, argv);
}

// [oscparse]'s lists: the address as symbols, then the arguments.
void orbahead_list(t_orbahead* x, t_symbol*, int argc, t_atom* argv)
{
    if (argc == 0 || argv[0].a_type != A_SYMBOL)
        return pd_error(x, "orbahead: a list must begin with an OSC address (such as SceneRotator ypr)");
    // For head ypr 10 20 30, argc is 5 and the row's count 2, so takeYpr gets the three atoms from
    // argv + 2.
    for (const Address& a : kAddresses)
        if (startsWith(argc, argv, a)) return a.take(x, a.name, argc - a.count, argv + a.count);
    unknownAddress(x, argc, argv);
}

void orbahead_recentre(t_orbahead* x)
{
    x->tracker.recentre();
    sendTurns(x);
}

void orbahead_flip(t_orbahead* x, t_symbol*, int argc, t_atom* argv)
{
    static const char* const names[3] = {"yaw", "pitch", "roll"};
    // Stays -1 unless a name matches. The index is cast to Axis below, so the names must keep that
    // enum's order.
    int axis = -1;
    if (argc == 2 && argv[0].a_type == A_SYMBOL)
        for (int k = 0; k < 3; k++)
            if (argv[0].a_w.w_symbol == gensym(names[k])) axis = k;
    const bool onOff = argc == 2 && argv[1].a_type == A_FLOAT &&
                       (argv[1].a_w.w_float == 0 || argv[1].a_w.w_float == 1);
    if (axis < 0 || !onOff) return pd_error(x, "orbahead: flip takes yaw, pitch or roll, then 0 or 1");
    x->tracker.setFlip(static_cast<orba::head::Axis>(axis), argv[1].a_w.w_float == 1);
    sendTurns(x);
}

// The whole part, as orbaproc~ takes its order.
void orbahead_order(t_orbahead* x, t_floatarg n)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. 5.9
    // passes and becomes 5; 6 and -0.5 are refused.
    if (!(n >= 0 && n < 6))
        return pd_error(x, "orbahead: order %s refused: orbaproc~'s orders are 0 to 5", orba::digits(n).text);
    x->order = static_cast<int>(n);
    sendTurns(x);
}

void orbahead_verbose(t_orbahead* x, t_floatarg v)
{
    orba::setVerbose(x, v);
    // Gives the count gathered while verbose was off, since unknownAddress counts before it looks
    // at verbose.
    if (x->verbose == 1 && x->unknown > 0) post("orbahead: %s so far", unknownSoFar(x).c_str());
}

// The order as orbaproc~'s creation argument takes it: clamped into 0..5,
// NaN as 0, its whole part.
void* orbahead_new(t_floatarg order)
{
    t_orbahead* x = reinterpret_cast<t_orbahead*>(pd_new(orbahead_class));
    // pd_new returns zeroed memory and runs no constructors, so the tracker has to be built in
    // place before any message can reach it. The counters and verbose rely on that zeroing to
    // start at 0.
    new (&x->tracker) Tracker{};
    x->order = static_cast<int>(orba::clampChoice(order, 5));
    x->out = outlet_new(&x->x_obj, nullptr);
    return x;
}

void orbahead_setup(void)
{
    orbahead_class = orba::registerClass<t_orbahead>(
        "orbahead", orbahead_new, orba::NoDsp{},
        {{"bang", orba::method(orbahead_bang), A_NULL},
         {"ypr", orba::method(orbahead_ypr), A_GIMME},
         {"quaternion", orba::method(orbahead_quaternion), A_GIMME},
         {"list", orba::method(orbahead_list), A_GIMME},
         {"recentre", orba::method(orbahead_recentre), A_NULL},
         {"flip", orba::method(orbahead_flip), A_GIMME},
         {"order", orba::method(orbahead_order)},
         {"verbose", orba::method(orbahead_verbose)}});
}
}
