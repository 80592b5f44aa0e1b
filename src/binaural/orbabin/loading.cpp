#include "loading.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "sharp.h"
#include "sofalib.h"

namespace orba::bin {

namespace {

std::atomic<const char*> gDefaultSet{nullptr};  // null: builtinSet()

// A set whose largest sample is below this is silence, not a measurement:
// 400 dB below any recording, and at 1e-40 (float denormals) the design's
// equaliser would divide by nothing.
constexpr double kSilentBelow = 1e-20;

// Designs already made in this process, by file (with its size and time, so
// that a changed file is read again) and rate: a patch with several objects
// or a restarted DSP pays for one design only.
struct CacheEntry {
    std::string path;
    double rate;
    long long size, mtime;
    std::shared_ptr<const Design> design;
};
constexpr size_t kCacheSize = 8;

// Never destroyed: a worker may still use them while the process exits.
struct Pool {
    std::mutex lock;
    std::vector<CacheEntry> cache;
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::weak_ptr<Job>> loads;  // queued or running, for sharing
    int workers = 0;
};
Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}
std::atomic<int> gLoads{0};

bool fileStamp(const std::string& path, long long& size, long long& mtime)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    size = st.st_size;
#ifdef _WIN32
    mtime = static_cast<long long>(st.st_mtime) * 1000000000LL;  // whole seconds there
#else
    mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
#endif
    return true;
}

void remember(const std::string& path, double rate, long long size, long long mtime,
              std::shared_ptr<const Design> d)
{
    std::lock_guard<std::mutex> lock(pool().lock);
    std::vector<CacheEntry>& cache = pool().cache;
    if (cache.size() >= kCacheSize) cache.erase(cache.begin());
    cache.push_back({path, rate, size, mtime, std::move(d)});
}

std::shared_ptr<const Design> build(const std::string& path, double rate, const std::atomic<bool>* abort,
                                    std::string& error)
{
    long long size = 0, mtime = 0;
    const bool stamped = fileStamp(path, size, mtime);
    HrirSet set;
    error = readSofa(path.c_str(), rate, set, abort);
    if (error.empty()) error = checkAudible(set);
    if (!error.empty()) return nullptr;
    auto d = std::make_shared<Design>();
    auto sharp = std::make_shared<SharpDesign>();
    if (!design(set, Method::MagLS, *d, abort) || !designSharp(set, *d, *sharp, abort)) {
        error = aborted(abort) ? "aborted" : "the design failed";
        return nullptr;
    }
    d->sharp = std::move(sharp);
    error = checkDesign(*d);
    if (!error.empty()) return nullptr;
    if (stamped) remember(path, rate, size, mtime, d);
    return d;
}

void run(Job& job)
{
    std::string error;
    if (!job.abort.load()) job.result = build(job.path, job.rate, &job.abort, error);
    else error = "aborted";
    job.error = error;
    job.done.store(true, std::memory_order_release);
    gLoads.fetch_sub(1);
}

// Takes loads off the queue until it is empty, then ends.
void* worker(void*)
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard<std::mutex> lock(pool().lock);
            if (pool().queue.empty()) {
                pool().workers--;
                return nullptr;
            }
            job = std::move(pool().queue.front());
            pool().queue.pop_front();
        }
        run(*job);
    }
}

// A detached worker at normal time-sharing priority: a thread inherits its
// creator's scheduling, and Pd's thread may run at a real-time priority
// that a load would then share, stalling the scheduler. pthread rather
// than std::thread, whose failure would be an exception this library is
// built without. Called under the pool's lock.
bool startWorker()
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    sched_param param{};
    param.sched_priority = 0;
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    pthread_attr_setschedparam(&attr, &param);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    bool ok = pthread_create(&thread, &attr, worker, nullptr) == 0;
    if (!ok) {
        // The explicit scheduling refused: inherit, rather than no load at all.
        pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
        ok = pthread_create(&thread, &attr, worker, nullptr) == 0;
    }
    pthread_attr_destroy(&attr);
    if (ok) pool().workers++;
    return ok;
}

}  // namespace

const char* defaultSet()
{
    const char* set = gDefaultSet.load();
    return set ? set : builtinSet();
}

void setDefaultSet(const char* path) { gDefaultSet.store(path); }

std::shared_ptr<const Design> cached(const std::string& path, double rate)
{
    long long size, mtime;
    if (!fileStamp(path, size, mtime)) return nullptr;
    std::lock_guard<std::mutex> lock(pool().lock);
    for (const CacheEntry& e : pool().cache)
        if (e.path == path && e.rate == rate && e.size == size && e.mtime == mtime) return e.design;
    return nullptr;
}

std::shared_ptr<const Design> loadNow(const std::string& path, double rate, std::string& error)
{
    if (auto d = cached(path, rate)) return d;
    return build(path, rate, nullptr, error);
}

std::shared_ptr<Job> startLoad(const std::string& path, double rate)
{
    std::lock_guard<std::mutex> lock(pool().lock);
    std::vector<std::weak_ptr<Job>>& loads = pool().loads;
    std::shared_ptr<Job> job;
    for (size_t i = 0; i < loads.size();) {
        std::shared_ptr<Job> j = loads[i].lock();
        if (!j || j->done.load(std::memory_order_acquire) || j->abort.load()) {
            loads.erase(loads.begin() + i);
            continue;
        }
        if (j->path == path && j->rate == rate) job = j;
        i++;
    }
    if (!job) {
        if (pool().workers < kWorkers && !startWorker() && pool().workers == 0) return nullptr;
        job = std::make_shared<Job>();
        job->path = path;
        job->rate = rate;
        gLoads.fetch_add(1);
        pool().queue.push_back(job);
        loads.push_back(job);
    }
    job->waiters++;
    return job;
}

void giveUp(std::shared_ptr<Job>& job)
{
    if (!job) return;
    {
        std::lock_guard<std::mutex> lock(pool().lock);
        if (--job->waiters == 0) job->abort.store(true);
    }
    job.reset();
}

std::string checkAudible(const HrirSet& set)
{
    double peak = 0;
    for (double v : set.ir) peak = std::fmax(peak, std::fabs(v));
    if (peak >= kSilentBelow) return "";
    char text[120];
    std::snprintf(text, sizeof text, "its impulse responses are silent (largest sample %g, at least %g needed)",
                  peak, kSilentBelow);
    return text;
}

std::string checkDesign(const Design& d)
{
    // The kernels hold floats: a tap beyond 1e30 would become infinite there,
    // or overflow with the input.
    for (const auto& ear : d.filter)
        for (const std::vector<double>& f : ear)
            for (double v : f)
                if (!(std::fabs(v) < 1e30)) return "its design gives filters that are not finite";
    if (d.sharp)
        for (const std::vector<float>* part : {&d.sharp->hrtf, &d.sharp->linRe, &d.sharp->linIm})
            for (float v : *part)
                if (!(std::fabs(v) < 1e30f)) return "its design gives spectra that are not finite";
    return "";
}

int loadsRunning() { return gLoads.load(); }

int workersRunning()
{
    std::lock_guard<std::mutex> lock(pool().lock);
    return pool().workers;
}

}  // namespace orba::bin
