// ------------------------ orbafroma~ ----------------------------------------
// A tetrahedral microphone's capsules (A-format) on the four inlets, this
// library's B-format W X Y Z on the four outlets. Created with a
// microphone's name (presets.h) or with the radius in mm and the four
// capsules' directions in degrees; every message changes one thing and is
// checked with the rest before anything changes: a bad one posts one line
// and leaves the object as it was. Designs run here, on Pd's thread, in the
// DSP method or the message; the perform routine only filters.
#include "orbafroma.h"

#include <cmath>
#include <cstring>
#include <string>

#include "presets.h"
#include "pd/frame.h"
#include "pd/perform.h"

t_class* orbafroma_tilde_class;

namespace {

namespace fa = orba::froma;

constexpr const char* kName = "orbafroma~";
constexpr orba::Bounds kRadiusBounds{fa::kSmallestRadius, fa::kLargestRadius};
constexpr orba::Bounds kPatternBounds{fa::kSmallestPattern, fa::kLargestPattern};
constexpr orba::Bounds kLimitBounds{0, fa::kLargestLimit};
constexpr orba::Bounds kGainBounds{-fa::kLargestGain, fa::kLargestGain};
constexpr orba::Bounds kDelayBounds{0, static_cast<float>(fa::kMaxDelayUs)};

std::string presetNames()
{
    int count = 0;
    const fa::Preset* p = fa::presets(count);
    std::string names;
    for (int i = 0; i < count; i++) names += std::string(i ? ", " : "") + p[i].name;
    return names;
}

// The creation arguments to a configuration; "" or why not.
std::string plan(int argc, const t_atom* argv, fa::Config& c)
{
    if (argc == 0) {
        c = fa::tetrahedron(14);
        return "";
    }
    if (argc == 1 && argv[0].a_type == A_FLOAT) {
        // One number, as the library's other float arguments: the
        // tetrahedron at that radius in mm, clamped into the range; 0 (Pd's
        // number for none typed) or NaN the default 14 mm.
        const t_float r = argv[0].a_w.w_float;
        c = fa::tetrahedron(r == 0 || std::isnan(r) ? 14 : orba::clampArg(r, kRadiusBounds));
        return fa::check(c);
    }
    if (argc == 1 && argv[0].a_type == A_SYMBOL) {
        const char* name = argv[0].a_w.w_symbol->s_name;
        const fa::Preset* p = fa::findPreset(name);
        if (!p) return std::string("unknown microphone '") + name + "' (" + presetNames() + ", or R AZ1 EL1 ... AZ4 EL4)";
        c = fa::configOf(*p);
        return fa::check(c);
    }
    if (argc != 9) return "give a microphone's name (" + presetNames() + ") or R AZ1 EL1 AZ2 EL2 AZ3 EL3 AZ4 EL4";
    for (int i = 0; i < argc; i++)
        if (argv[i].a_type != A_FLOAT) return "R AZ1 EL1 ... AZ4 EL4 are numbers";
    c = fa::Config{};
    c.radiusMm = argv[0].a_w.w_float;
    for (int q = 0; q < fa::kCapsules; q++) c.capsule[q] = {argv[1 + 2 * q].a_w.w_float, argv[2 + 2 * q].a_w.w_float};
    return fa::check(c);
}

// A change: checked whole, then designed and handed over; else one line.
template <class Change>
void change(t_orbafroma_tilde* x, const char* what, Change edit)
{
    fa::Config c = orba::dspOf(x).config();
    edit(c);
    const std::string why = fa::check(c);
    if (!why.empty()) {
        pd_error(x, "%s: %s: %s", kName, what, why.c_str());
        return;
    }
    orba::dspOf(x).configure(c);
}

void post1(t_orbafroma_tilde* x, const char* fmt, double v)
{
    if (x->verbose == 1) post(fmt, v);
}

// Q V: the capsule 1..4 and a number; further numbers are ignored.
bool capsuleArg(t_orbafroma_tilde* x, const char* what, int argc, const t_atom* argv, int& q, double& v)
{
    if (argc < 2 || argv[0].a_type != A_FLOAT || argv[1].a_type != A_FLOAT ||
        !(argv[0].a_w.w_float >= 1 && argv[0].a_w.w_float <= 4) ||
        argv[0].a_w.w_float != std::floor(argv[0].a_w.w_float)) {
        pd_error(x, "%s: %s: give a capsule (1 to 4) and a number", kName, what);
        return false;
    }
    q = static_cast<int>(argv[0].a_w.w_float) - 1;
    v = argv[1].a_w.w_float;
    return true;
}

// Every setting but the radius is clamped into their ranges, as every parameter of
// this library is, and a NaN leaves them as they are.
template <class Edit>
void clamped(t_orbafroma_tilde* x, const char* what, t_floatarg v, orba::Bounds b, Edit edit)
{
    if (std::isnan(v)) return;
    const double c = orba::clampArg(v, b);
    change(x, what, [&](fa::Config& cfg) { edit(cfg, c); });
}

}  // namespace

extern "C" {

void* orbafroma_tilde_new(t_symbol*, int argc, t_atom* argv)
{
    fa::Config c;
    const std::string why = plan(argc, argv, c);
    if (!why.empty()) {
        pd_error(nullptr, "%s: %s", kName, why.c_str());
        return nullptr;
    }
    return orba::create<t_orbafroma_tilde>(orbafroma_tilde_class,
                                           [&](t_orbafroma_tilde* x) { orba::dspOf(x).configure(c); }, 3, 4);
}

t_int* orbafroma_tilde_perform(t_int* w) { return orba::perform<t_orbafroma_tilde, 4, 4>(w); }

void orbafroma_tilde_dsp(t_orbafroma_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbafroma_tilde, 4, 4>(orbafroma_tilde_perform, x, sp);
}

void orbafroma_tilde_radius(t_orbafroma_tilde* x, t_floatarg mm)
{
    change(x, "radius", [&](fa::Config& c) { c.radiusMm = mm; });
    post1(x, "radius %g mm\n", orba::dspOf(x).config().radiusMm);
}

void orbafroma_tilde_pattern(t_orbafroma_tilde* x, t_floatarg p)
{
    clamped(x, "pattern", p, kPatternBounds, [](fa::Config& c, double v) { c.pattern = v; });
    post1(x, "pattern %g\n", orba::dspOf(x).config().pattern);
}

void orbafroma_tilde_limit(t_orbafroma_tilde* x, t_floatarg db)
{
    clamped(x, "limit", db, kLimitBounds, [](fa::Config& c, double v) { c.limitDb = v; });
    post1(x, "limit %g dB\n", orba::dspOf(x).config().limitDb);
}

void orbafroma_tilde_correction(t_orbafroma_tilde* x, t_floatarg on)
{
    if (std::isnan(on)) return;
    change(x, "correction", [&](fa::Config& c) { c.correction = on != 0; });
    post1(x, "correction %g\n", on != 0 ? 1.0 : 0.0);
}

void orbafroma_tilde_mount(t_orbafroma_tilde* x, t_symbol* s)
{
    fa::Mount m;
    if (!std::strcmp(s->s_name, "upright")) m = fa::Mount::Upright;
    else if (!std::strcmp(s->s_name, "upsidedown")) m = fa::Mount::UpsideDown;
    else if (!std::strcmp(s->s_name, "endfire")) m = fa::Mount::EndFire;
    else {
        pd_error(x, "%s: mount: upright, upsidedown or endfire", kName);
        return;
    }
    change(x, "mount", [&](fa::Config& c) { c.mount = m; });
    if (x->verbose == 1) post("mount %s\n", s->s_name);
}

// invert AXIS ON: the axis x, y or z (or 1, 2, 3), ON any number but 0;
// further numbers are ignored.
void orbafroma_tilde_invert(t_orbafroma_tilde* x, t_symbol*, int argc, t_atom* argv)
{
    int k = -1;
    if (argc >= 2 && argv[0].a_type == A_SYMBOL) {
        const char* axis = argv[0].a_w.w_symbol->s_name;
        k = !std::strcmp(axis, "x") ? 0 : !std::strcmp(axis, "y") ? 1 : !std::strcmp(axis, "z") ? 2 : -1;
    } else if (argc >= 2 && argv[0].a_type == A_FLOAT) {
        const t_float a = argv[0].a_w.w_float;
        k = a == 1 ? 0 : a == 2 ? 1 : a == 3 ? 2 : -1;
    }
    if (k < 0 || argv[1].a_type != A_FLOAT || std::isnan(argv[1].a_w.w_float)) {
        pd_error(x, "%s: invert: give an axis (x, y or z) and 1 (inverted) or 0", kName);
        return;
    }
    const bool on = argv[1].a_w.w_float != 0;
    change(x, "invert", [&](fa::Config& c) { c.invert[k] = on; });
    if (x->verbose == 1) post("invert %s %d\n", k == 0 ? "x" : k == 1 ? "y" : "z", on ? 1 : 0);
}

void orbafroma_tilde_gain(t_orbafroma_tilde* x, t_symbol*, int argc, t_atom* argv)
{
    int q;
    double db;
    if (!capsuleArg(x, "gain", argc, argv, q, db)) return;
    clamped(x, "gain", db, kGainBounds, [q](fa::Config& c, double v) { c.gainDb[q] = v; });
    post1(x, "gain %g dB\n", orba::dspOf(x).config().gainDb[q]);
}

void orbafroma_tilde_delay(t_orbafroma_tilde* x, t_symbol*, int argc, t_atom* argv)
{
    int q;
    double us;
    if (!capsuleArg(x, "delay", argc, argv, q, us)) return;
    clamped(x, "delay", us, kDelayBounds, [q](fa::Config& c, double v) { c.delayUs[q] = v; });
    post1(x, "delay %g us\n", orba::dspOf(x).config().delayUs[q]);
}

void orbafroma_tilde_verbose(t_orbafroma_tilde* x, t_floatarg f) { orba::setVerbose(x, f); }

void orbafroma_tilde_setup(void)
{
    orbafroma_tilde_class = orba::registerClass<t_orbafroma_tilde>(
        kName, orbafroma_tilde_new, orbafroma_tilde_dsp,
        {{"radius", orba::method(orbafroma_tilde_radius)},
         {"pattern", orba::method(orbafroma_tilde_pattern)},
         {"limit", orba::method(orbafroma_tilde_limit)},
         {"correction", orba::method(orbafroma_tilde_correction)},
         {"mount", orba::method(orbafroma_tilde_mount), A_DEFSYM},
         {"invert", orba::method(orbafroma_tilde_invert), A_GIMME},
         {"gain", orba::method(orbafroma_tilde_gain), A_GIMME},
         {"delay", orba::method(orbafroma_tilde_delay), A_GIMME},
         {"verbose", orba::method(orbafroma_tilde_verbose)}},
        orba::Creation{A_GIMME});
}
}
