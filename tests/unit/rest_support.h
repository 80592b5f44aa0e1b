// Whether a block at rest gives the samples the glide gives. Two twins with
// the same history settle until every working value is at rest. One runs a
// block of several chunks and a ragged end, which takes the resting path.
// The other runs the same samples one at a time, its working values put back
// before each to where both settled and one goal moved away, so that every
// one of its samples goes through the gliding path with the same values.
#pragma once

#include <random>
#include <vector>

#include "support.h"

// `working(x)` lists the record's working values, `goal(x)` one target that
// the glide reads from the record and the block does not recompute.
template <class Record, class Working, class Goal>
void expectRestingMatchesGliding(host::Object& resting, host::Object& gliding, Working working,
                                 Goal goal)
{
    constexpr int kSettleSamples = 120000, n = 77;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<std::vector<t_sample>> settle(4, std::vector<t_sample>(kSettleSamples));
    for (auto& s : settle)
        for (t_sample& v : s) v = noise(rng);
    host::run(resting, settle, 4);
    host::run(gliding, settle, 4);
    const std::vector<double*> r = working(resting.as<Record>()), g = working(gliding.as<Record>());
    std::vector<double> rest;
    for (double* v : r) rest.push_back(*v);

    std::vector<std::vector<t_sample>> bufs(8, std::vector<t_sample>(n));
    for (int c = 0; c < 4; c++)
        for (t_sample& v : bufs[c]) v = noise(rng);
    std::vector<t_sample*> vecs;
    for (auto& b : bufs) vecs.push_back(b.data());
    ASSERT_TRUE(resting.dsp(vecs, n));
    resting.perform();
    for (size_t k = 0; k < r.size(); k++) ASSERT_EQ(*r[k], rest[k]) << "not at rest: " << k;

    t_sample one[8];
    std::vector<t_sample*> ones;
    for (t_sample& v : one) ones.push_back(&v);
    ASSERT_TRUE(gliding.dsp(ones, 1));
    goal(gliding.as<Record>()) += 0.25;
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < 4; c++) one[c] = bufs[c][i];
        for (size_t k = 0; k < g.size(); k++) *g[k] = rest[k];
        gliding.perform();
        bool moved = false;
        for (size_t k = 0; k < g.size(); k++) moved |= *g[k] != rest[k];
        ASSERT_TRUE(moved) << "the twin did not glide at sample " << i;
        for (int c = 0; c < 4; c++)
            ASSERT_EQ(bits(one[4 + c]), bits(bufs[4 + c][i])) << "outlet " << c << " sample " << i;
    }
}
