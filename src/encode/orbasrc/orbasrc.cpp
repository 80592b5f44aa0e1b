// ------------------------ orbasrc~ -----------------------------
// The Pd shell over the scene (scene.h): the creation argument gives the
// number of sources, the list messages address one source by its number
// (1-based, as a user counts) and hand the scene radians, metres and linear
// gains. A message that cannot be read posts one line naming itself and
// changes nothing.
#include "orbasrc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/constants.h"
#include "pd/digits.h"
#include "pd/frame.h"

t_class* orbasrc_tilde_class;

namespace {

constexpr float kLoudestDb = 24;
constexpr float kQuietestDb = -144;

// "SEL I V ..." read: every word a finite number, at least `least` after
// the index (more than `most` are ignored, as Pd ignores them after a typed
// message's arguments), the index a whole number 1..N. v[] gets the values
// after the index, `count` how many.
struct Source {
    int k;  // 0-based
    double v[3];
    int count;
};

bool read(t_orbasrc_tilde* x, const char* sel, const char* usage, int argc, const t_atom* argv, int least,
          int most, Source& s)
{
    if (argc < 1 + least) {
        pd_error(x, "orbasrc~: %s: too few numbers (%s)", sel, usage);
        return false;
    }
    const int count = std::min(argc, 1 + most);
    for (int i = 0; i < count; i++) {
        if (argv[i].a_type != A_FLOAT) {
            pd_error(x, "orbasrc~: %s: a word where a number belongs (%s)", sel, usage);
            return false;
        }
        if (!std::isfinite(argv[i].a_w.w_float)) {
            pd_error(x, "orbasrc~: %s: not a finite number (%s)", sel, usage);
            return false;
        }
    }
    const t_float index = argv[0].a_w.w_float;
    if (!(index >= 1 && index <= x->sources)) {
        pd_error(x, "orbasrc~: %s: source %s out of range 1..%d", sel, orba::digits(index).text, x->sources);
        return false;
    }
    if (index != std::floor(index)) {
        pd_error(x, "orbasrc~: %s: source %s is not a whole number", sel, orba::digits(index).text);
        return false;
    }
    s.k = static_cast<int>(index) - 1;
    s.count = count - 1;
    for (int i = 1; i < count; i++) s.v[i - 1] = argv[i].a_w.w_float;
    return true;
}

bool talking(const t_orbasrc_tilde* x) { return x->verbose == 1; }

}  // namespace

extern "C" {

t_int* orbasrc_tilde_perform(t_int* w) { return orba::performWired<t_orbasrc_tilde>(w); }

void orbasrc_tilde_dsp(t_orbasrc_tilde* x, t_signal** sp)
{
    orba::scheduleWired(orbasrc_tilde_perform, x, sp, x->sources, 4);
}

// 1 to 64 sources; no argument (0), less, or NaN gives 1, a fraction its
// whole part. Any other number than the one made is said in one line.
void* orbasrc_tilde_new(t_floatarg arg)
{
    const int n = std::max(1, static_cast<int>(orba::clampChoice(arg, orba::scene::kMostSources)));
    t_orbasrc_tilde* x = orba::allocate<t_orbasrc_tilde>(orbasrc_tilde_class, n);
    if (arg != 0 && arg != n) {
        constexpr int most = orba::scene::kMostSources;
        char why[32] = "not a whole number";
        if (std::isnan(arg)) std::snprintf(why, sizeof why, "not a number");
        else if (arg > most) std::snprintf(why, sizeof why, "%d at most", most);
        else if (arg < 1) std::snprintf(why, sizeof why, "1 at least");
        pd_error(x, "orbasrc~: %s sources: %s, %d made", orba::digits(arg).text, why, n);
    }
    x->sources = n;
    orba::addSignalInlets(&x->x_obj, n - 1);
    orba::addSignalOutlets(&x->x_obj, 4);
    return x;
}

void orbasrc_tilde_free(t_orbasrc_tilde* x) { orba::destroyDsp(x); }

// aed I AZ EL [DIST]: degrees, azimuth anticlockwise from the front,
// elevation up from the horizon (clamped to ±90); the distance in metres
// (below 0 counts as 0) stays as it was when left out.
void orbasrc_tilde_aed(t_orbasrc_tilde* x, t_symbol*, int argc, t_atom* argv)
{
    Source s;
    if (!read(x, "aed", "aed I AZ EL [DIST]", argc, argv, 2, 3, s)) return;
    orba::dspOf(x).direction(s.k, s.v[0] * orba::value::dToR, s.v[1] * orba::value::dToR);
    if (s.count > 2) orba::dspOf(x).distance(s.k, std::max(0.0, s.v[2]));
    if (talking(x)) post("source %d: aed %g %g%s\n", s.k + 1, s.v[0], s.v[1], s.count > 2 ? " (and distance)" : "");
}

// xyz I X Y Z: metres, X front, Y left, Z up. At the very centre the
// direction stays as it was.
void orbasrc_tilde_xyz(t_orbasrc_tilde* x, t_symbol*, int argc, t_atom* argv)
{
    Source s;
    if (!read(x, "xyz", "xyz I X Y Z", argc, argv, 3, 3, s)) return;
    const double px = s.v[0], py = s.v[1], pz = s.v[2];
    const double across = std::hypot(px, py), r = std::hypot(across, pz);
    if (r > 0) orba::dspOf(x).direction(s.k, std::atan2(py, px), std::atan2(pz, across));
    orba::dspOf(x).distance(s.k, r);
    if (talking(x)) post("source %d: xyz %g %g %g\n", s.k + 1, px, py, pz);
}

// gain I DB, clamped to -144..24 dB.
void orbasrc_tilde_gain(t_orbasrc_tilde* x, t_symbol*, int argc, t_atom* argv)
{
    Source s;
    if (!read(x, "gain", "gain I DB", argc, argv, 1, 1, s)) return;
    const double db = std::clamp<double>(s.v[0], kQuietestDb, kLoudestDb);
    orba::dspOf(x).gain(s.k, std::pow(10.0, db / 20));
    if (talking(x)) post("source %d: gain %g dB\n", s.k + 1, db);
}

// mute I 0|1: any number but 0 mutes.
void orbasrc_tilde_mute(t_orbasrc_tilde* x, t_symbol*, int argc, t_atom* argv)
{
    Source s;
    if (!read(x, "mute", "mute I 0|1", argc, argv, 1, 1, s)) return;
    orba::dspOf(x).mute(s.k, s.v[0] != 0);
    if (talking(x)) post("source %d: mute %d\n", s.k + 1, s.v[0] != 0);
}

// An infinite time is refused, as the list messages refuse one.
void orbasrc_tilde_glide(t_orbasrc_tilde* x, t_floatarg ms)
{
    if (std::isinf(ms)) {
        pd_error(x, "orbasrc~: glide: not a finite number");
        return;
    }
    orba::setParam(x, x->glideMs, ms, orba::Bounds{0, orba::kLongestGlideMs}, "Changed glide to %f\n",
                   [x](double v) { orba::dspOf(x).glide(v); }, "glide");
}

void orbasrc_tilde_verbose(t_orbasrc_tilde* x, t_floatarg f) { orba::setVerbose(x, f); }

void orbasrc_tilde_setup(void)
{
    orbasrc_tilde_class = orba::registerClass<t_orbasrc_tilde>(
        "orbasrc~", orbasrc_tilde_new, orbasrc_tilde_dsp,
        {{"aed", orba::method(orbasrc_tilde_aed), A_GIMME},
         {"xyz", orba::method(orbasrc_tilde_xyz), A_GIMME},
         {"gain", orba::method(orbasrc_tilde_gain), A_GIMME},
         {"mute", orba::method(orbasrc_tilde_mute), A_GIMME},
         {"glide", orba::method(orbasrc_tilde_glide)},
         {"verbose", orba::method(orbasrc_tilde_verbose)}},
        orba::Creation{A_DEFFLOAT, orba::method(orbasrc_tilde_free)});
}
}
