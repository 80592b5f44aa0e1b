// Pieces shared by the tests of the two virtual-microphone objects, orbamic~
// and orba2s~: how a class registers, long runs of held inputs, and runs with
// an outlet sharing an inlet's buffer.
#pragma once

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

namespace micsupport {

// Creation as the frame does it, silently: the three inlets after the main
// one, then the outlets. Any creation argument gives the same record from
// `verbose` to `size` (where the object's own fields end: each object has
// its own glide state after them).
inline void expectCreation(const std::string& cls, int outlets, size_t from, size_t size)
{
    host::clearLog();
    host::Object plain(cls);
    std::vector<std::string> expected = {"pd_new " + cls};
    for (int k = 0; k < 3; k++) expected.push_back("inlet_new signal signal");
    for (int k = 0; k < outlets; k++) expected.push_back("outlet_new signal");
    EXPECT_EQ(host::calls(), expected);
    EXPECT_EQ(plain.inlets(), 4);
    EXPECT_EQ(plain.outlets(), outlets);
    for (float arg : {5.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        host::Object o(cls, arg);
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(o.obj()) + from,
                              reinterpret_cast<char*>(plain.obj()) + from, size - from),
                  0)
            << cls << " " << arg;
    }
}

// W, X, Y, Z held for `samples` samples; the outlets' last samples.
inline std::vector<t_sample> settle(host::Object& o, int outlets, float w, float x, float y, float z,
                                 size_t samples = 30000)
{
    auto out = host::run(o, {constant(samples, w), constant(samples, x), constant(samples, y),
                             constant(samples, z)},
                         outlets, 64);
    std::vector<t_sample> last;
    for (auto& v : out) last.push_back(v.back());
    return last;
}

// Four test signals that differ on every inlet.
inline std::vector<std::vector<t_sample>> testSignals(int block)
{
    std::vector<std::vector<t_sample>> in(4, std::vector<t_sample>(block));
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < block; i++) in[c][i] = std::sin(0.1f * i * (c + 1) + c);
    return in;
}

// Pd may hand an outlet the buffer of an inlet: for every pairing, a fresh
// object of `cls` must give the same block as with separate buffers.
inline void expectSharedBuffersChangeNothing(const std::string& cls, int outlets)
{
    const auto in = testSignals(64);
    host::Object ref(cls);
    const auto expected = host::run(ref, in, outlets, 64);
    for (int input = 0; input < 4; input++)
        for (int output = 0; output < outlets; output++) {
            host::Object o(cls);
            EXPECT_EQ(performSharing(o, in, outlets, input, output), expected)
                << cls << " inlet " << input << " shared with outlet " << output;
        }
}

// Runs one block of n samples (n may be 0) on scratch buffers.
inline void performBlock(host::Object& o, int outlets, int n)
{
    std::vector<std::vector<t_sample>> bufs(4 + outlets, std::vector<t_sample>(n > 0 ? n : 1));
    std::vector<t_sample*> vecs;
    for (auto& b : bufs) vecs.push_back(b.data());
    ASSERT_TRUE(o.dsp(vecs, n));
    o.perform();
}

// NaN and infinities on every inlet change nothing that outlasts their
// samples: the record ends as with clean input, and the next block sounds the same.
inline void expectBadInputLeavesNoTrace(const std::string& cls, int outlets, size_t from, size_t size)
{
    host::Object o(cls), ref(cls);
    const size_t n = 640;
    const auto clean = std::vector<std::vector<t_sample>>(4, constant(n, 0.25f));
    auto bad = clean;
    for (int c = 0; c < 4; c++) {
        bad[c][10 + c] = std::numeric_limits<float>::quiet_NaN();
        bad[c][100 + c] = std::numeric_limits<float>::infinity();
        bad[c][200 + c] = -std::numeric_limits<float>::infinity();
    }
    host::run(o, bad, outlets, 64);
    host::run(ref, clean, outlets, 64);
    EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(o.obj()) + from,
                          reinterpret_cast<char*>(ref.obj()) + from, size - from),
              0)
        << cls;
    const auto next = std::vector<std::vector<t_sample>>(4, constant(64, 0.25f));
    EXPECT_EQ(host::run(o, next, outlets, 64), host::run(ref, next, outlets, 64)) << cls;
}

}  // namespace micsupport
