// ------------------------ orbabin~ -----------------------------
// B-format to binaural. Three parties share the work:
//  - the worker thread (one per load) reads the SOFA file and designs the
//    filters; it touches only its own Job and the design cache, never the
//    object and never Pd (no sys_lock: in -batch mode Pd's scheduler may
//    hold it for good), and says it is done through an atomic flag. It
//    runs detached and owns a share of its Job, so an object deleted while
//    it loads does not wait for it, and the design still reaches the cache;
//    objects asking for the same file at the same rate meanwhile share it;
//  - the poll clock, on Pd's thread, takes a finished job's design, cuts it
//    into a kernel for the current block size and sends the report, also
//    while DSP is off;
//  - the perform routine swaps that kernel in at its next block boundary,
//    crossfading, and leaves the old one for the clock to free.
// The clock, messages, the DSP method and perform all run on Pd's side under
// Pd's own serialisation, so only the worker's hand-over needs atomics.
#include "orbabin.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convolver.h"
#include "design.h"
#include "pd/files.h"
#include "engine/denormal.h"
#include "engine/glide.h"
#include "engine/wide.h"
#include "pd/frame.h"

t_class* orbabin_tilde_class;

namespace orba::bin {

namespace {

const char* const kDefaultSet = "/usr/share/libmysofa/default.sofa";
// Below this block size (or for one that is not a power of two) the input
// is gathered into partitions of this size: that much latency.
constexpr int kMinPartition = 64;

struct Job {
    std::string path;
    double rate = 0;
    std::atomic<bool> done{false};
    // Written by the worker before `done`, read by Pd's side after it.
    std::shared_ptr<const Design> result;
    std::string error;
};

// Designs already made in this process, by file (with its size and time, so
// that a changed file is read again) and rate: a patch with several objects
// or a restarted DSP pays for one design only.
struct CacheEntry {
    std::string path;
    double rate;
    long long size, mtime;
    std::shared_ptr<const Design> design;
};
// Never destroyed: a detached worker may still use them while the process
// exits.
struct Shared {
    std::mutex lock;
    std::vector<CacheEntry> cache;
    std::vector<std::weak_ptr<Job>> running;  // for sharing a load in progress
};
Shared& shared()
{
    static Shared* s = new Shared;
    return *s;
}
constexpr size_t kCacheSize = 8;
std::atomic<int> gWorkers{0};

bool fileStamp(const std::string& path, long long& size, long long& mtime)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    size = st.st_size;
    mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

std::shared_ptr<const Design> cached(const std::string& path, double rate)
{
    long long size, mtime;
    if (!fileStamp(path, size, mtime)) return nullptr;
    std::lock_guard<std::mutex> lock(shared().lock);
    for (const CacheEntry& e : shared().cache)
        if (e.path == path && e.rate == rate && e.size == size && e.mtime == mtime) return e.design;
    return nullptr;
}

void remember(const std::string& path, double rate, long long size, long long mtime,
              std::shared_ptr<const Design> d)
{
    std::lock_guard<std::mutex> lock(shared().lock);
    std::vector<CacheEntry>& cache = shared().cache;
    if (cache.size() >= kCacheSize) cache.erase(cache.begin());
    cache.push_back({path, rate, size, mtime, std::move(d)});
}

// A load of `path` at `rate` already running, to share.
std::shared_ptr<Job> running(const std::string& path, double rate)
{
    std::lock_guard<std::mutex> lock(shared().lock);
    std::vector<std::weak_ptr<Job>>& jobs = shared().running;
    std::shared_ptr<Job> found;
    for (size_t i = 0; i < jobs.size();) {
        std::shared_ptr<Job> j = jobs[i].lock();
        if (!j || j->done.load(std::memory_order_acquire)) {
            jobs.erase(jobs.begin() + i);
            continue;
        }
        if (j->path == path && j->rate == rate) found = j;
        i++;
    }
    return found;
}

void work(std::shared_ptr<Job> job)
{
    long long size = 0, mtime = 0;
    const bool stamped = fileStamp(job->path, size, mtime);
    HrirSet set;
    std::string error = readSofa(job->path.c_str(), job->rate, set, nullptr);
    if (error.empty()) {
        auto d = std::make_shared<Design>();
        if (design(set, Method::MagLS, *d)) {
            if (stamped) remember(job->path, job->rate, size, mtime, d);
            job->result = std::move(d);
        } else {
            error = "the design failed";
        }
    }
    job->error = error;
    job->done.store(true, std::memory_order_release);
    gWorkers.fetch_sub(1);
}

void* worker(void* arg)
{
    std::unique_ptr<std::shared_ptr<Job>> job(static_cast<std::shared_ptr<Job>*>(arg));
    work(*job);
    return nullptr;
}

// The job for `path` at `rate`, started on a detached thread of its own
// (pthread rather than std::thread, whose failure would be an exception
// this library is built without); null if no thread could be started.
std::shared_ptr<Job> launch(const std::string& path, double rate)
{
    if (auto j = running(path, rate)) return j;
    auto job = std::make_shared<Job>();
    job->path = path;
    job->rate = rate;
    gWorkers.fetch_add(1);
    auto* share = new std::shared_ptr<Job>(job);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, worker, share) != 0) {
        delete share;
        gWorkers.fetch_sub(1);
        return nullptr;
    }
    pthread_detach(thread);
    std::lock_guard<std::mutex> lock(shared().lock);
    shared().running.push_back(job);
    return job;
}

}  // namespace

struct Host {
    std::string path;                      // of the design in use, for redesigns at a new rate
    std::shared_ptr<const Design> design;  // the newest accepted
    std::shared_ptr<const Design> hit;     // a cached design waiting for the clock
    std::string hitPath;

    std::shared_ptr<Job> job;            // the load this object waits for
    bool fallback = false;               // its failure loads the default set if nothing is in use
    std::vector<std::string> failures;  // "loaded 0" reports waiting for the clock

    std::unique_ptr<Kernel> current, next, retired;
    Convolver conv;
    int partition = 0;
    bool buffered = false;
    int fill = 0;
    float inFrame[4][kMinPartition] = {};
    float outFrame[2][kMinPartition] = {};
    double rate = 0;  // the DSP's, once seen
};

int loadsRunning() { return gWorkers.load(); }

}  // namespace orba::bin

namespace {

using orba::bin::Host;
using orba::bin::Job;

void schedulePoll(t_orbabin_tilde* x, double ms) { clock_delay(x->poll, ms); }

void fail(t_orbabin_tilde* x, const std::string& path, const std::string& reason, bool fallback);

// A load of `path` (found already) at `rate`: from the cache at once, else
// on a worker (or one already loading it); a load this object was waiting
// for is left to finish for the cache alone.
void request(t_orbabin_tilde* x, const std::string& path, double rate, bool fallback)
{
    Host& h = *x->host;
    h.job.reset();
    h.fallback = fallback;
    if (auto d = orba::bin::cached(path, rate)) {
        h.hit = std::move(d);
        h.hitPath = path;
        schedulePoll(x, 0);
        return;
    }
    h.hit.reset();
    h.job = orba::bin::launch(path, rate);
    if (h.job) schedulePoll(x, 1);
    else fail(x, path, "cannot start a thread to load it", fallback);
}

bool pendingAt(const Host& h, double rate) { return h.job && h.job->rate == rate; }

void fail(t_orbabin_tilde* x, const std::string& path, const std::string& reason, bool fallback)
{
    Host& h = *x->host;
    pd_error(x, "orbabin~: %s: %s", path.c_str(), reason.c_str());
    h.failures.push_back(path);
    schedulePoll(x, 0);
    if (fallback && !h.design && path != orba::bin::kDefaultSet)
        request(x, orba::bin::kDefaultSet, h.rate > 0 ? h.rate : sys_getsr(), false);
}

void accept(t_orbabin_tilde* x, std::shared_ptr<const orba::bin::Design> d, const std::string& path)
{
    Host& h = *x->host;
    h.design = d;
    h.path = path;
    if (h.partition > 0) {
        auto k = orba::bin::makeKernel(*d, h.partition);
        h.conv.reserve(k->parts);
        h.retired.reset();
        h.next = std::move(k);
    }
    t_atom a[4];
    SETFLOAT(a, 1);
    SETFLOAT(a + 1, d->measurements);
    SETFLOAT(a + 2, d->taps);
    SETFLOAT(a + 3, static_cast<t_float>(d->rate));
    outlet_anything(x->report, gensym("loaded"), 4, a);
    if (x->verbose == 1)
        post("orbabin~: %s: %d measurements, %d taps at %g Hz, %s", path.c_str(), d->measurements, d->taps,
             d->rate, d->mirror ? "mirror-symmetric (4 convolutions)" : "asymmetric (8 convolutions)");
    if (h.rate > 0 && d->rate != h.rate && !pendingAt(h, h.rate)) request(x, path, h.rate, false);
}

void poll(t_orbabin_tilde* x)
{
    Host& h = *x->host;
    h.retired.reset();
    for (size_t i = 0; i < h.failures.size(); i++) {
        t_atom a;
        SETFLOAT(&a, 0);
        outlet_anything(x->report, gensym("loaded"), 1, &a);
    }
    h.failures.clear();
    if (h.hit) {
        auto d = std::move(h.hit);
        h.hit.reset();
        accept(x, std::move(d), h.hitPath);
    }
    if (h.job && h.job->done.load(std::memory_order_acquire)) {
        std::shared_ptr<Job> job = std::move(h.job);
        h.job.reset();
        if (job->result) accept(x, job->result, job->path);
        else fail(x, job->path, job->error, h.fallback);
    }
    if (h.job) schedulePoll(x, 1);
}

void open(t_orbabin_tilde* x, const char* name, bool fallback)
{
    Host& h = *x->host;
    const std::string path = orba::findPatchFile(x->canvas, name);
    const double rate = h.rate > 0 ? h.rate : sys_getsr();
    if (path.empty()) fail(x, name, "file not found", fallback);
    else request(x, path, rate >= orba::bin::kMinRate && rate <= orba::bin::kMaxRate ? rate : 44100, fallback);
}

// The kernels' take-over at a partition boundary, then one partition.
void partition(Host& h, t_orbabin_tilde* x, const float* const in[4], float* outL, float* outR)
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
    if (!h.buffered) {
        partition(h, x, in, outL, outR);
        return w + 9;
    }
    // Gathered into partitions of 64: each sample's inputs are read before
    // its outputs are written (an outlet may share an inlet's buffer).
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < 4; c++) h.inFrame[c][h.fill] = in[c][i];
        outL[i] = h.outFrame[0][h.fill];
        outR[i] = h.outFrame[1][h.fill];
        if (++h.fill == orba::bin::kMinPartition) {
            const float* const frame[4] = {h.inFrame[0], h.inFrame[1], h.inFrame[2], h.inFrame[3]};
            partition(h, x, frame, h.outFrame[0], h.outFrame[1]);
            h.fill = 0;
        }
    }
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
    }
    orba::schedule<6>(orbabin_tilde_perform, x, sp);
}

void orbabin_tilde_open(t_orbabin_tilde* x, t_symbol* path)
{
    open(x, path && *path->s_name ? path->s_name : orba::bin::kDefaultSet, false);
}

void orbabin_tilde_verbose(t_orbabin_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

void* orbabin_tilde_new(t_symbol* path)
{
    t_orbabin_tilde* x = reinterpret_cast<t_orbabin_tilde*>(pd_new(orbabin_tilde_class));
    x->canvas = canvas_getcurrent();
    x->host = new Host;
    x->poll = clock_new(x, reinterpret_cast<t_method>(poll));
    orba::addSignalInlets(&x->x_obj, 3);
    orba::addSignalOutlets(&x->x_obj, 2);
    x->report = outlet_new(&x->x_obj, nullptr);
    const bool given = path && *path->s_name;
    open(x, given ? path->s_name : orba::bin::kDefaultSet, given);
    return x;
}

// A load still running goes on without the object (its worker holds its
// own share of the job) and ends in the cache.
void orbabin_tilde_free(t_orbabin_tilde* x)
{
    clock_free(x->poll);
    delete x->host;
}

void orbabin_tilde_setup(void)
{
    orbabin_tilde_class = orba::registerClass<t_orbabin_tilde>(
        "orbabin~", orbabin_tilde_new, orbabin_tilde_dsp,
        {{"open", orba::method(orbabin_tilde_open), A_DEFSYM}, {"verbose", orba::method(orbabin_tilde_verbose)}},
        orba::Creation{A_DEFSYM, orba::method(orbabin_tilde_free)});
}
}
