// orbabin~ in the test host, for its tests: an object with its DSP on
// buffers of one block size, and plane waves in B-format.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "binaural/orbabin/sofalib.h"
#include "host/host.h"

namespace binrig {

inline const char* const kSet = "/usr/share/libmysofa/default.sofa";

// How long a wait for a worker may take before it counts as a hang: long
// enough for a design on an emulated or loaded machine of two cores, so
// that nothing here depends on the machine's speed.
constexpr double kHang = 600;

// Debian's default set can be read here: the file is there and libmysofa
// opens. On Linux one package brings both; Windows has no libmysofa.dll
// beside the test programs, though Wine shows it this machine's file.
inline bool haveSet()
{
    static const bool have = access(kSet, R_OK) == 0 && orba::bin::openSofaLibrary() != nullptr;
    return have;
}

#define NEED_SET() \
    if (!binrig::haveSet()) GTEST_SKIP() << binrig::kSet << " cannot be read here (the file or libmysofa is missing)"

// An orbabin~ with its DSP on buffers of `n` samples; waits for reports by
// running the host's clocks, as Pd's scheduler would between blocks.
struct Rig {
    host::Object o;
    int n;
    std::vector<std::vector<float>> buf;
    size_t seen = 0;

    explicit Rig(const std::string& args = "", int block = 64) : o("orbabin~", args), n(block)
    {
        buf.assign(6, std::vector<float>(n, 0.0f));
        schedule();
    }
    void schedule()
    {
        std::vector<t_sample*> v;
        for (auto& b : buf) v.push_back(b.data());
        o.dsp(v, n);
    }
    // The next "loaded ..." report, or "" after `seconds` (a hang unless a
    // test asks for less to see that none comes).
    std::string report(double seconds = kHang)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            host::runClocks();
            const auto s = o.sent();
            if (s.size() > seen) return s[seen++];
            if (std::chrono::steady_clock::now() > end) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The report the clocks have sent by now, without waiting: "" if none.
    std::string reportNow()
    {
        host::runClocks();
        const auto s = o.sent();
        return s.size() > seen ? s[seen++] : "";
    }
    // Silence long enough for the last signal's tail to die away.
    void flush()
    {
        for (int c = 0; c < 4; c++) std::fill(buf[c].begin(), buf[c].end(), 0.0f);
        for (int i = 0; i < 4096 / n + 1; i++) o.perform();
    }
    // Whole signals through the object, block by block, after silence;
    // clocks run between blocks when `clocks`.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in, bool clocks = false)
    {
        flush();
        return play(in, clocks);
    }
    // The same from the next block on, without the silence before.
    std::vector<std::vector<float>> play(const std::vector<std::vector<float>>& in, bool clocks = false)
    {
        const size_t len = in[0].size();
        std::vector<std::vector<float>> out(2, std::vector<float>(len, 0.0f));
        for (size_t at = 0; at + n <= len; at += n) {
            for (int c = 0; c < 4; c++) std::copy_n(in[c].begin() + at, n, buf[c].begin());
            o.perform();
            for (int e = 0; e < 2; e++) std::copy_n(buf[4 + e].begin(), n, out[e].begin() + at);
            if (clocks) host::runClocks();
        }
        return out;
    }
};

// A plane wave from azimuth `az` (degrees, to the left) and elevation `el`
// carrying `s`, as B-format.
inline std::vector<std::vector<float>> planeWave(const std::vector<float>& s, double az, double el)
{
    const double a = az * 3.141592653589793 / 180, e = el * 3.141592653589793 / 180;
    const double g[4] = {0.707, std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
    std::vector<std::vector<float>> b(4, std::vector<float>(s.size()));
    for (int c = 0; c < 4; c++)
        for (size_t i = 0; i < s.size(); i++) b[c][i] = static_cast<float>(g[c] * s[i]);
    return b;
}

}  // namespace binrig
