// Shared pieces of the in-process tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "pd/object.h"

// Every test starts with the library freshly loaded into an empty host.
class Loaded : public ::testing::Test {
protected:
    void SetUp() override { host::load(); }
    void TearDown() override { host::reset(); }
};

inline std::vector<float> constant(size_t n, float v) { return std::vector<float>(n, v); }

inline bool isDenormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }
inline bool isDenormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }

// Every double an object's DSP carries between blocks, as its class names
// them (the DSP contract's forEachState); empty when the class has no DSP.
inline std::vector<double*> stateOf(const host::Object& o)
{
    std::vector<double*> values;
    orba::forEachState(o.obj(), [](double& v, void* list) { static_cast<std::vector<double*>*>(list)->push_back(&v); },
                       &values);
    return values;
}

// Whether the object's class names its DSP's state.
inline bool listsState(const host::Object& o)
{
    return orba::forEachState(o.obj(), [](double&, void*) {}, nullptr);
}

inline uint32_t bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The class_ calls the loader made for one class, in order.
inline std::vector<std::string> registrationOf(const std::string& name)
{
    std::vector<std::string> mine;
    for (const auto& c : host::calls())
        if (c.rfind("class_", 0) == 0 && c.find(" " + name) != std::string::npos) mine.push_back(c);
    return mine;
}

// What the frame registers for a class: one optional float argument, "dsp"
// as A_CANT, one float method per message in order, the main signal inlet at
// x_f. The size is the record's, with the glide state that follows it for
// a gliding class (pd/object.h).
template <class Record>
std::vector<std::string> frameRegistration(const std::string& name, const std::vector<std::string>& messages)
{
    std::vector<std::string> calls = {
        "class_new " + name + " size=" + std::to_string(orba::objectSize<Record>()) + " flags=0 A_DEFFLOAT",
        "class_addmethod " + name + " dsp A_CANT"};
    for (const auto& m : messages) calls.push_back("class_addmethod " + name + " " + m + " A_DEFFLOAT");
    calls.push_back("class_domainsignalin " + name + " " + std::to_string(offsetof(Record, x_f)));
    return calls;
}

// The DSP method makes one dsp_add: the routine, the instance, every vector
// in Pd's order (inlets, then outlets) and the block size.
inline void expectScheduled(host::Object& o, int signals, t_perfroutine perform)
{
    std::vector<std::vector<float>> bufs(signals, std::vector<float>(64));
    std::vector<t_sample*> vecs;
    for (auto& b : bufs) vecs.push_back(b.data());
    host::clearLog();
    ASSERT_TRUE(o.dsp(vecs, 64));
    ASSERT_EQ(host::dspAdds().size(), 1u);
    const auto& d = host::dspAdds()[0];
    EXPECT_EQ(d.perform, perform);
    ASSERT_EQ(d.args.size(), size_t(signals + 2));
    EXPECT_EQ(d.args[0], reinterpret_cast<t_int>(o.obj()));
    for (int k = 0; k < signals; k++) EXPECT_EQ(d.args[1 + k], reinterpret_cast<t_int>(vecs[k])) << k;
    EXPECT_EQ(d.args.back(), 64);
}

// One block of `in` through `o` with outlet `output` on the buffer of inlet
// `input`, as Pd may arrange it; returns every outlet's block.
inline std::vector<std::vector<float>> performSharing(host::Object& o, std::vector<std::vector<float>> in,
                                                      int outputs, int input, int output)
{
    const int block = static_cast<int>(in[0].size());
    std::vector<std::vector<float>> outs(outputs, std::vector<float>(block));
    std::vector<t_sample*> vecs;
    for (auto& b : in) vecs.push_back(b.data());
    for (auto& b : outs) vecs.push_back(b.data());
    const int first = static_cast<int>(in.size());
    vecs[first + output] = in[input].data();
    if (!o.dsp(vecs, block)) return outs;
    o.perform();
    std::vector<std::vector<float>> result;
    for (int k = 0; k < outputs; k++) result.emplace_back(vecs[first + k], vecs[first + k] + block);
    return result;
}
