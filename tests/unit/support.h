// Shared pieces of the in-process tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/host.h"

// Every test starts with the library freshly loaded into an empty host.
class Loaded : public ::testing::Test {
protected:
    void SetUp() override { host::load(); }
    void TearDown() override { host::reset(); }
};

inline std::vector<float> constant(size_t n, float v) { return std::vector<float>(n, v); }

inline bool isDenormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }
inline bool isDenormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }

inline uint32_t bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
