// ------------------------ orbabin~ -----------------------------
// B-format to binaural. Three parties share the work:
//  - the loading pool (loading.h) reads the SOFA file and designs the
//    filters on a worker thread, never touching the object or Pd (no
//    sys_lock: in -batch mode Pd's scheduler may hold it for good);
//  - the poll clock, on Pd's thread, takes a finished load's design, cuts it
//    into a kernel for the current block size and sends the reports, also
//    while DSP is off;
//  - the perform routine swaps that kernel in at its next block boundary,
//    crossfading, and leaves the old one for the clock to free.
// The clock, messages, the DSP method and perform all run on Pd's side under
// Pd's own serialisation, so only the worker's hand-over needs atomics.
//
// The set named at creation is designed before the creator returns where
// that blocks no audio: when its design is cached, or when no audio device
// is open (a -batch render, -nosound), so that a render hears the set from
// its first block. With a device open it loads on a worker like `open`.
#include "orbabin.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convolver.h"
#include "loading.h"
#include "sharp.h"
#include "sofalib.h"
#include "pd/files.h"
#include "pd/frame.h"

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

// Below this block size (or for one that is not a power of two) the input
// is gathered into partitions of this size: that much latency.
constexpr int kMinPartition = 64;

struct Host {
    std::string path;                      // of the design in use, for redesigns at a new rate
    std::shared_ptr<const Design> design;  // the newest accepted

    std::shared_ptr<Job> job;  // the load this object waits for
    bool fallback = false;     // its failure loads the default set if nothing is in use
    // Reports waiting for the clock, in order: a design taken in, or null
    // for "loaded 0".
    std::vector<std::shared_ptr<const Design>> reports;

    std::unique_ptr<Kernel> current, next, retired;
    Convolver conv;
    int partition = 0;
    bool buffered = false;
    int fill = 0;
    float inFrame[4][kMinPartition] = {};
    float outFrame[2][kMinPartition] = {};
    double rate = 0;        // the DSP's, once seen
    double warnedRate = 0;  // a DSP rate out of range already said

    // The parametric mode (sharp.h): its spectra in use, next and retired
    // as the kernels are, its renderer (made when first asked for), and
    // the block's inputs and parametric outputs while both modes may play.
    ModeSwitch mode;
    std::shared_ptr<const SharpDesign> sharpCurrent, sharpNext, sharpRetired;
    std::unique_ptr<SharpRenderer> sharp;
    std::vector<float> scratch;  // 4 inputs, then 2 outputs, of a block
    bool played = false;         // a block has been rendered since creation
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
// was waiting for: from the cache at once, else designed here when `now`,
// else on a worker (or one already loading it).
void request(t_orbabin_tilde* x, const std::string& path, double rate, bool fallback, bool now = false)
{
    Host& h = *x->host;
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
    if (fallback && !h.design && path != fallbackSet)
        request(x, fallbackSet, h.rate > 0 ? h.rate : sys_getsr(), false, now);
}

// A design takes over: its kernel waits for perform's next block, its report
// for the clock.
void accept(t_orbabin_tilde* x, std::shared_ptr<const orba::bin::Design> d, const std::string& path)
{
    Host& h = *x->host;
    h.design = d;
    h.path = path;
    h.sharpRetired.reset();
    h.sharpNext = d->sharp;
    if (h.partition > 0) {
        auto k = orba::bin::makeKernel(*d, h.partition);
        h.conv.reserve(k->parts);
        h.retired.reset();
        h.next = std::move(k);
    }
    h.reports.push_back(d);
    schedulePoll(x, 0);
    if (x->verbose == 1)
        post("orbabin~: %s: %d measurements, %d taps at %g Hz, %s", path.c_str(), d->measurements, d->taps,
             d->rate, d->mirror ? "mirror-symmetric (4 convolutions)" : "asymmetric (8 convolutions)");
    if (h.rate > 0 && d->rate != h.rate && !pendingAt(h, h.rate)) request(x, path, h.rate, false);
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
    h.retired.reset();
    h.sharpRetired.reset();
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

void open(t_orbabin_tilde* x, const char* name, bool fallback, bool now = false)
{
    Host& h = *x->host;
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

// The kernels' take-over at a partition boundary, then one partition.
void convolvePartition(Host& h, t_orbabin_tilde* x, const float* const in[4], float* outL, float* outR)
{
    if (h.next) {
        h.conv.process(in, outL, outR, h.current.get(), h.next.get());
        h.retired = std::move(h.current);
        h.current = std::move(h.next);
        schedulePoll(x, 0);
    } else {
        h.conv.process(in, outL, outR, h.current.get(), nullptr);
    }
}

// The linear rendering of one block.
void renderLinear(Host& h, t_orbabin_tilde* x, const float* const in[4], float* outL, float* outR, int n)
{
    if (!h.buffered) {
        convolvePartition(h, x, in, outL, outR);
        return;
    }
    // Gathered into partitions of 64: each sample's inputs are read before
    // its outputs are written (an outlet may share an inlet's buffer).
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < 4; c++) h.inFrame[c][h.fill] = in[c][i];
        outL[i] = h.outFrame[0][h.fill];
        outR[i] = h.outFrame[1][h.fill];
        if (++h.fill == orba::bin::kMinPartition) {
            const float* const frame[4] = {h.inFrame[0], h.inFrame[1], h.inFrame[2], h.inFrame[3]};
            convolvePartition(h, x, frame, h.outFrame[0], h.outFrame[1]);
            h.fill = 0;
        }
    }
}

// A block while the parametric mode plays or fades: the inputs copied
// first (both renderers read them, and an outlet may share an inlet's
// buffer), each renderer that runs, then their mix.
void renderBoth(Host& h, t_orbabin_tilde* x, const float* const in[4], float* outL, float* outR, int n)
{
    float* s = h.scratch.data();
    for (int c = 0; c < 4; c++) std::memcpy(s + c * n, in[c], sizeof(float) * n);
    const float* const copy[4] = {s, s + n, s + 2 * n, s + 3 * n};
    float* sharpL = s + 4 * n;
    float* sharpR = s + 5 * n;
    if (h.mode.begin()) h.sharp->reset();
    if (h.mode.linearOn()) renderLinear(h, x, copy, outL, outR, n);
    if (h.mode.sharpOn()) {
        if (h.sharpNext) {
            h.sharpRetired = std::move(h.sharpCurrent);
            h.sharpCurrent = std::move(h.sharpNext);
            schedulePoll(x, 0);
        }
        h.sharp->process(copy, sharpL, sharpR, n, h.sharpCurrent.get());
    }
    // The convolution is whole once every partition of its delay line and
    // its gathering frame have been filled again.
    const long warm = static_cast<long>((h.current ? h.current->parts : 1) + 2) * h.partition;
    h.mode.mix(outL, outR, sharpL, sharpR, n, warm);
}

void setMode(t_orbabin_tilde* x, bool sharp)
{
    Host& h = *x->host;
    if (sharp && !h.sharp) {
        h.sharp = std::make_unique<orba::bin::SharpRenderer>();
        h.sharp->prepare();
    }
    if (!h.played) h.mode.start(sharp);
    else h.mode.want(sharp);
    if (x->verbose == 1) post("orbabin~: mode %s", sharp ? "sharp" : "linear");
}

}  // namespace

extern "C" {

t_int* orbabin_tilde_perform(t_int* w)
{
    t_orbabin_tilde* x = orba::instanceArg<t_orbabin_tilde>(w);
    const t_sample* const in[4] = {orba::vectorArg(w, 2), orba::vectorArg(w, 3), orba::vectorArg(w, 4),
                                   orba::vectorArg(w, 5)};
    t_sample* outL = orba::vectorArg(w, 6);
    t_sample* outR = orba::vectorArg(w, 7);
    const int n = orba::blockArg(w, 8);
    Host& h = *x->host;
    h.played = true;
    if (h.mode.linearOnly()) renderLinear(h, x, in, outL, outR, n);
    else renderBoth(h, x, in, outL, outR, n);
    return w + 9;
}

void orbabin_tilde_dsp(t_orbabin_tilde* x, t_signal** sp)
{
    Host& h = *x->host;
    const int n = sp[0]->s_n;
    const bool pow2 = n > 0 && (n & (n - 1)) == 0;
    const int P = pow2 && n >= orba::bin::kMinPartition ? n : orba::bin::kMinPartition;
    const bool rebuild = P != h.partition || h.next;
    if (P != h.partition) {
        h.partition = P;
        h.conv.prepare(P, h.design ? (h.design->taps + P - 1) / P : 1);
        h.fill = 0;
        std::memset(h.inFrame, 0, sizeof h.inFrame);
        std::memset(h.outFrame, 0, sizeof h.outFrame);
    }
    h.buffered = P != n;
    h.scratch.assign(6 * static_cast<size_t>(std::max(n, 1)), 0.0f);
    h.sharpRetired.reset();
    if (h.design && h.design->sharp != h.sharpCurrent) {
        h.sharpNext.reset();
        h.sharpCurrent = h.design->sharp;
    }
    if (rebuild) {
        h.next.reset();
        h.retired.reset();
        h.current.reset();
        if (h.design) {
            h.current = orba::bin::makeKernel(*h.design, P);
            h.conv.reserve(h.current->parts);
        }
    }
    const double sr = sp[0]->s_sr;
    if (sr >= orba::bin::kMinRate && sr <= orba::bin::kMaxRate) {
        h.rate = sr;
        if (h.design && h.design->rate != sr && !pendingAt(h, sr)) request(x, h.path, sr, false);
    } else if (sr != h.warnedRate) {
        // libmysofa resamples and the design works between these rates only;
        // the filters in use (or those designed at 44100 Hz) play on.
        h.warnedRate = sr;
        pd_error(x, "orbabin~: cannot design for a sample rate of %g Hz (%g to %g Hz allowed): filters designed at %g Hz play",
                 sr, orba::bin::kMinRate, orba::bin::kMaxRate, h.design ? h.design->rate : 44100.0);
    }
    orba::schedule<6>(orbabin_tilde_perform, x, sp);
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
    t_orbabin_tilde* x = reinterpret_cast<t_orbabin_tilde*>(pd_new(orbabin_tilde_class));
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
    orba::addSignalInlets(&x->x_obj, 3);
    orba::addSignalOutlets(&x->x_obj, 2);
    x->report = outlet_new(&x->x_obj, nullptr);
    if (sharp) setMode(x, true);
    const bool given = path && *path->s_name;
    open(x, given ? path->s_name : orba::bin::defaultSet(), given, !audioFed());
    return x;
}

// A load only this object waited for stops at its next checkpoint; the
// worker holds its own share of the job, so nothing here waits for it.
void orbabin_tilde_free(t_orbabin_tilde* x)
{
    clock_free(x->poll);
    orba::bin::giveUp(x->host->job);
    delete x->host;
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
