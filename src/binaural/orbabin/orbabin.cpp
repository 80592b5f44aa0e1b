// ------------------------ orbabin~ -----------------------------
// B-format to binaural. Three parties share the work:
//  - the loading pool (loading.h) reads the SOFA file and designs the
//    filters on a worker thread, never touching the object or Pd (no
//    sys_lock: in -batch mode Pd's scheduler may hold it for good);
//  - the poll clock, on Pd's thread, takes a finished load's design into
//    the DSP (renderer.h), sends the reports and frees what the DSP has
//    swapped out, also while DSP is off;
//  - the DSP swaps a design in at its next block boundary, crossfading.
// The clock, messages, the DSP method and perform all run on Pd's side under
// Pd's own serialisation, so only the worker's hand-over needs atomics.
//
// Without an audio device (a -batch render, -nosound) every design the
// render needs is made on Pd's thread before the block that needs it: the
// set named at creation, one opened, one for a new rate (a resampled
// subpatch), so that a render hears each from its first block. With a
// device open they load on a worker, and a cached design is taken at once.
// An open of the set and rate already loading keeps that load, and one of
// the set in use keeps it.
#include "orbabin.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "loading.h"
#include "sofalib.h"
#include "pd/files.h"
#include "pd/frame.h"
#include "pd/perform.h"

// Pd's, where it has it (s_stuff.h): whether an audio device is being fed.
// Weak, so that a host without it still loads the library; on Windows from
// pd.dll, which has it (the linker takes no weak name from an import library).
#ifdef _WIN32
extern "C" __declspec(dllimport) int audio_isopen(void);
#else
extern "C" int audio_isopen(void) __attribute__((weak));
#endif

t_class* orbabin_tilde_class;

namespace orba::bin {

struct Host {
    std::string path;          // of the design in use, for redesigns at a new rate
    std::shared_ptr<Job> job;  // the load this object waits for
    bool fallback = false;     // its failure loads the default set if nothing is in use
    // Reports waiting for the clock, in order: a design taken in, or null
    // for "loaded 0".
    std::vector<std::shared_ptr<const Design>> reports;
    double rate = 0;        // the DSP's, once seen
    double warnedRate = 0;  // a DSP rate out of range already said
};

}  // namespace orba::bin

namespace {

using orba::bin::Host;
using orba::bin::Job;

void schedulePoll(t_orbabin_tilde* x, double ms) { clock_delay(x->poll, ms); }

#ifdef _WIN32
bool audioFed() { return audio_isopen() != 0; }
#else
bool audioFed() { return audio_isopen ? audio_isopen() != 0 : true; }
#endif

void fail(t_orbabin_tilde* x, const std::string& path, const std::string& reason, bool fallback, bool now);

void accept(t_orbabin_tilde* x, std::shared_ptr<const orba::bin::Design> d, const std::string& path);

// A load of `path` (found already) at `rate`, superseding any this object
// was waiting for: kept when it is the one already loading or in use, else
// from the cache at once, else designed here when `now`, else on a worker
// (or one already loading it).
void request(t_orbabin_tilde* x, const std::string& path, double rate, bool fallback, bool now)
{
    Host& h = *x->host;
    // Repeated (a [metro] sending the same open): starting again would
    // abort the load under way each time, and no set would ever arrive.
    if (h.job && h.job->path == path && h.job->rate == rate) {
        h.fallback = fallback;
        return;
    }
    const orba::bin::Design* inUse = orba::dspOf(x).design();
    if (inUse && h.path == path && inUse->rate == rate && orba::bin::cached(path, rate).get() == inUse) {
        // The set in use, its file unchanged: kept. A load it supersedes
        // is given up, and the report says which set plays.
        if (h.job) {
            orba::bin::giveUp(h.job);
            h.reports.push_back(orba::bin::cached(path, rate));
            schedulePoll(x, 0);
        }
        return;
    }
    orba::bin::giveUp(h.job);
    h.fallback = fallback;
    if (auto d = orba::bin::cached(path, rate)) {
        accept(x, std::move(d), path);
        return;
    }
    if (now) {
        std::string error;
        if (auto d = orba::bin::loadNow(path, rate, error)) accept(x, std::move(d), path);
        else fail(x, path, error, fallback, now);
        return;
    }
    h.job = orba::bin::startLoad(path, rate);
    if (h.job) schedulePoll(x, 1);
    else fail(x, path, "cannot start a thread to load it", fallback, now);
}

bool pendingAt(const Host& h, double rate) { return h.job && h.job->rate == rate; }

void fail(t_orbabin_tilde* x, const std::string& path, const std::string& reason, bool fallback, bool now)
{
    Host& h = *x->host;
    pd_error(x, "orbabin~: %s: %s", path.c_str(), reason.c_str());
    h.reports.push_back(nullptr);
    schedulePoll(x, 0);
    const std::string fallbackSet = orba::bin::defaultSet();
    if (fallback && !orba::dspOf(x).design() && path != fallbackSet)
        request(x, fallbackSet, h.rate > 0 ? h.rate : sys_getsr(), false, now);
}

// A design takes over: the DSP swaps it in at its next block, its report
// waits for the clock.
void accept(t_orbabin_tilde* x, std::shared_ptr<const orba::bin::Design> d, const std::string& path)
{
    Host& h = *x->host;
    h.path = path;
    orba::dspOf(x).take(d);
    h.reports.push_back(d);
    schedulePoll(x, 0);
    if (x->verbose == 1)
        post("orbabin~: %s: %d measurements, %d taps at %g Hz, %s", path.c_str(), d->measurements, d->taps,
             d->rate, d->mirror ? "mirror-symmetric (4 convolutions)" : "asymmetric (8 convolutions)");
    if (h.rate > 0 && d->rate != h.rate && !pendingAt(h, h.rate)) request(x, path, h.rate, false, !audioFed());
}

void report(t_orbabin_tilde* x, const orba::bin::Design* d)
{
    t_atom a[4];
    SETFLOAT(a, d ? 1 : 0);
    if (!d) {
        outlet_anything(x->report, gensym("loaded"), 1, a);
        return;
    }
    SETFLOAT(a + 1, d->measurements);
    SETFLOAT(a + 2, d->taps);
    SETFLOAT(a + 3, static_cast<t_float>(d->rate));
    outlet_anything(x->report, gensym("loaded"), 4, a);
}

void poll(t_orbabin_tilde* x)
{
    Host& h = *x->host;
    orba::dspOf(x).collect();
    if (h.job && h.job->done.load(std::memory_order_acquire)) {
        std::shared_ptr<Job> job = h.job;
        orba::bin::giveUp(h.job);
        if (job->result) accept(x, job->result, job->path);
        else fail(x, job->path, job->error, h.fallback, false);
    }
    // Sent last, and from a copy: a patch may answer a report with `open`.
    std::vector<std::shared_ptr<const orba::bin::Design>> due;
    due.swap(h.reports);
    for (const auto& d : due) report(x, d.get());
    if (h.job) schedulePoll(x, 1);
}

void open(t_orbabin_tilde* x, const char* name, bool fallback)
{
    Host& h = *x->host;
    const bool now = !audioFed();
    const std::string path = orba::findPatchFile(x->canvas, name);
    const double rate = h.rate > 0 ? h.rate : sys_getsr();
    if (path.empty()) {
        // The default set comes with what reads it (sofalib.h).
        const bool builtin = std::strcmp(name, orba::bin::defaultSet()) == 0;
        fail(x, name, builtin ? orba::bin::noBuiltinSet() : "file not found", fallback, now);
    } else {
        request(x, path, rate >= orba::bin::kMinRate && rate <= orba::bin::kMaxRate ? rate : 44100, fallback, now);
    }
}

void setMode(t_orbabin_tilde* x, bool sharp)
{
    orba::dspOf(x).setMode(sharp);
    if (x->verbose == 1) post("orbabin~: mode %s", sharp ? "sharp" : "linear");
}

void handedOver(void* x) { schedulePoll(static_cast<t_orbabin_tilde*>(x), 0); }

}  // namespace

extern "C" {

t_int* orbabin_tilde_perform(t_int* w) { return orba::perform<t_orbabin_tilde, 4, 2>(w); }

// The design for the DSP's rate first, so that the DSP prepares with it.
void orbabin_tilde_dsp(t_orbabin_tilde* x, t_signal** sp)
{
    Host& h = *x->host;
    const orba::bin::Design* d = orba::dspOf(x).design();
    const double sr = sp[0]->s_sr;
    if (sr >= orba::bin::kMinRate && sr <= orba::bin::kMaxRate) {
        h.rate = sr;
        if (d && d->rate != sr && !pendingAt(h, sr)) request(x, h.path, sr, false, !audioFed());
    } else if (sr != h.warnedRate) {
        // libmysofa resamples and the design works between these rates only;
        // the filters in use (or those designed at 44100 Hz) play on.
        h.warnedRate = sr;
        pd_error(x, "orbabin~: cannot design for a sample rate of %g Hz (%g to %g Hz allowed): filters designed at %g Hz play",
                 sr, orba::bin::kMinRate, orba::bin::kMaxRate, d ? d->rate : 44100.0);
    }
    orba::schedule<t_orbabin_tilde, 4, 2>(orbabin_tilde_perform, x, sp);
}

void orbabin_tilde_open(t_orbabin_tilde* x, t_symbol* path)
{
    open(x, path && *path->s_name ? path->s_name : orba::bin::defaultSet(), false);
}

void orbabin_tilde_verbose(t_orbabin_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

void orbabin_tilde_mode(t_orbabin_tilde* x, t_symbol* mode)
{
    const char* m = mode ? mode->s_name : "";
    if (std::strcmp(m, "sharp") == 0) setMode(x, true);
    else if (std::strcmp(m, "linear") == 0) setMode(x, false);
    else pd_error(x, "orbabin~: mode %s: sharp or linear expected", *m ? m : "(none)");
}

// [orbabin~ PATH sharp], [orbabin~ PATH], [orbabin~ sharp] (the default set)
// or [orbabin~].
void* orbabin_tilde_new(t_symbol*, int argc, t_atom* argv)
{
    t_orbabin_tilde* x = orba::allocate<t_orbabin_tilde>(orbabin_tilde_class);
    t_symbol* path = nullptr;
    bool sharp = false;
    for (int i = 0; i < argc; i++) {
        t_symbol* s = argv[i].a_type == A_SYMBOL ? argv[i].a_w.w_symbol : nullptr;
        if (s && std::strcmp(s->s_name, "sharp") == 0 && (i > 0 || argc == 1)) sharp = true;
        else if (s && i == 0) path = s;
        else if (s) pd_error(x, "orbabin~: %s: sharp or nothing expected after the file name", s->s_name);
        // A 0 stands for no argument, as Pd takes it for a symbol argument.
        else if (!(argv[i].a_type == A_FLOAT && argv[i].a_w.w_float == 0))
            pd_error(x, "orbabin~: %g: a file name or sharp expected", argv[i].a_type == A_FLOAT ? argv[i].a_w.w_float : 0.0f);
    }

    x->canvas = canvas_getcurrent();
    x->host = new Host;
    x->poll = clock_new(x, reinterpret_cast<t_method>(poll));
    orba::dspOf(x).onHandOver(handedOver, x);
    orba::addSignalInlets(&x->x_obj, 3);
    orba::addSignalOutlets(&x->x_obj, 2);
    x->report = outlet_new(&x->x_obj, nullptr);
    if (sharp) setMode(x, true);
    const bool given = path && *path->s_name;
    open(x, given ? path->s_name : orba::bin::defaultSet(), given);
    return x;
}

// A load only this object waited for stops at its next checkpoint; the
// worker holds its own share of the job, so nothing here waits for it.
void orbabin_tilde_free(t_orbabin_tilde* x)
{
    clock_free(x->poll);
    orba::bin::giveUp(x->host->job);
    delete x->host;
    orba::destroyDsp(x);
}

void orbabin_tilde_setup(void)
{
    orbabin_tilde_class = orba::registerClass<t_orbabin_tilde>(
        "orbabin~", orbabin_tilde_new, orbabin_tilde_dsp,
        {{"open", orba::method(orbabin_tilde_open), A_DEFSYM}, {"verbose", orba::method(orbabin_tilde_verbose)},
         {"mode", orba::method(orbabin_tilde_mode), A_DEFSYM}},
        orba::Creation{A_GIMME, orba::method(orbabin_tilde_free)});
}
}
