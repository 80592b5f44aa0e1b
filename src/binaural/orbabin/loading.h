// Loading SOFA sets into designs for orbabin~, apart from Pd: the checks a
// set must pass before it may replace the filters in use, the cache of
// designs already made, and a small pool of worker threads.
//
// A load runs on a worker (never on Pd's audio path) and touches only its own
// Job and the cache; it says it is done through an atomic flag, which the
// object's clock polls on Pd's thread. The objects waiting for one load
// share it; when the last one stops waiting (a newer request, or deleted),
// the load stops at its next checkpoint and leaves nothing in the cache.
// At most kWorkers loads run at once, however many are asked for: a load
// is slow and heavy in memory, and Pd's own thread must keep its core.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "design.h"

namespace orba::bin {

constexpr int kWorkers = 2;

// The set read when none is named: Debian's libmysofa1's, on Windows the
// one beside the library (sofalib.h).
const char* defaultSet();
// Test hook: another file as the default set (null: the built-in again).
void setDefaultSet(const char* path);

struct Job {
    std::string path;
    double rate = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> abort{false};  // no object waits for it any more
    int waiters = 0;                 // under the pool's lock
    // Written by the worker before `done`, read by Pd's side after it.
    std::shared_ptr<const Design> result;
    std::string error;
};

// The design of `path` at `rate` made earlier in this process, the file
// unchanged since (same size and time); else null.
std::shared_ptr<const Design> cached(const std::string& path, double rate);

// Reads and designs on the calling thread, into the cache; null with the
// reason in `error` when the set is refused.
std::shared_ptr<const Design> loadNow(const std::string& path, double rate, std::string& error);

// A load of `path` at `rate` for one more waiter: one already queued or
// running is shared, else a new one is queued. Null if no worker could be
// started to run it.
std::shared_ptr<Job> startLoad(const std::string& path, double rate);
// The waiter gives the job up (and `job` becomes null); the last one to do
// so stops it.
void giveUp(std::shared_ptr<Job>& job);

// The reason a set read from a file cannot give sound, or "".
std::string checkAudible(const HrirSet& set);
// The reason a design cannot be used (a tap that is not finite, or too
// large for a float kernel), or "".
std::string checkDesign(const Design& d);

// Loads queued or running, and the worker threads running them, for tests
// that must see them end.
int loadsRunning();
int workersRunning();

}  // namespace orba::bin
