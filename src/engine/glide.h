// The glide engine: every working value of every object follows its target
// by the same one-pole step, once per sample after the sample's outputs,
//     working = working × keep + target × take.
// A Bank holds an object's working values for one block. Its perform takes
// them from the record, lets walk() take the block in chunks, each chunk
// first glided into rows (one row per working value, one entry per sample)
// and then handed to the object's own arithmetic, and stores them back.
//
// Resting is not a second path of any object: once one more step would
// leave every value as it is, the rows are constant (the values as they
// stand), the glide is left out, and the same arithmetic runs across the
// samples in vector lanes. Each sample's operations are the same in both
// cases, so the samples are the same to the bit.
#pragma once

#include <cmath>
#include <cstddef>

#include "constants.h"
#include "chunks.h"
#include "denormal.h"
#include "wide.h"

namespace orba {

// ------------------------------------------------------------------- pace

// How fast a glide goes: the weights of one step. The default, 0.999 and 0.001, has a time constant
// of about 1000 samples whatever the sample rate: 6 % of a step after one
// 64-sample block, 63 % after 1000 samples.
struct Pace {
    double keep = value::avCoef1;
    double take = value::avCoef2;
};

// The longest glide a "glide" message sets, in milliseconds.
constexpr float kLongestGlideMs = 60000;

// A time constant in milliseconds at a sample rate: 63 % of a step after
// ms / 1000 × rate samples. 0 (or no rate yet) gives the default weights.
inline Pace paceFor(double ms, double sampleRate)
{
    if (!(ms > 0) || !(sampleRate > 0)) return Pace{};
    const double keep = std::exp(-1000.0 / (ms * sampleRate));
    return Pace{keep, 1 - keep};
}

// target × take, fixed for a block.
inline double targetShare(double target, Pace r = Pace{}) { return target * r.take; }
inline double glide(double working, double share, Pace r = Pace{}) { return working * r.keep + share; }

// True when one more step would leave the working value as it is. The glide
// comes to rest on a value, to the bit, some 35 000 to 80 000 samples (at the
// default rate) after its target last changed.
inline bool atRest(double working, double target, Pace r = Pace{})
{
    return glide(working, targetShare(target, r), r) == working;
}

// ------------------------------------------------------------------- bank

// Where a record (or a DSP's own struct of values) keeps its working values
// and their targets, as byte offsets, in the order of the bank's rows.
// Offsets, not names: the working values of the objects whose records are
// published are fields of those records (other code reads them there),
// several of them nested in arrays and in a surround pair's sub-record, and
// one table of offsets names them all at once for any record; the engine
// reads and writes them nowhere else.
template <std::size_t N>
struct Slots {
    std::size_t working[N];
    std::size_t target[N];
};

template <class Record>
inline double& slot(Record* x, std::size_t offset)
{
    return *reinterpret_cast<double*>(reinterpret_cast<char*>(x) + offset);
}

// The rows a chunk's arithmetic reads, c(k, i) the value of row k at sample
// i of the chunk: gliding, one entry per sample; resting, one per row.
template <std::size_t N, int Chunk>
struct MovingRows {
    double r[N][Chunk];
    double operator()(std::size_t k, int i) const { return r[k][i]; }
};

template <std::size_t N>
struct RestingRows {
    const double* v;  // the bank's values, as they stand for the whole block
    double operator()(std::size_t k, int) const { return v[k]; }
};

// Two rows that turn together, a cosine and a sine: after each sample's
// step they are turned by a fixed small angle (its cosine and sine given),
// so that they stay on their circle.
struct RowTurn {
    std::size_t c, s;
    double cosStep, sinStep;
};

constexpr int kMostTurns = 6;

template <std::size_t N>
struct Bank {
    double value[N];  // working values, as the next sample uses them
    double keep[N];   // each row's step: value × keep + share
    double share[N];  // target × take
    RowTurn turn[kMostTurns];
    int turns = 0;
    bool resting = false;  // the block runs on constant rows

    // Values gliding to an exact-0 target are flushed on the way out
    // (denormal.h), and so never come back in.
    template <class Record>
    Bank(Record* x, const Slots<N>& s, Pace r)
    {
        for (std::size_t k = 0; k < N; k++) {
            value[k] = slot(x, s.working[k]);
            keep[k] = r.keep;
            share[k] = targetShare(slot(x, s.target[k]), r);
        }
    }

    // Row k follows `target` by the one-pole step again.
    void follow(std::size_t k, double target, Pace r)
    {
        keep[k] = r.keep;
        share[k] = targetShare(target, r);
    }

    // Rows c and s turn by a fixed angle a sample (and take no other step).
    void turnRows(const RowTurn& t)
    {
        keep[t.c] = keep[t.s] = 1;
        share[t.c] = share[t.s] = 0;
        turn[turns++] = t;
    }

    bool atRest() const
    {
        bool still = true;
        for (std::size_t k = 0; k < N; k++) still &= value[k] * keep[k] + share[k] == value[k];
        return still;
    }

    // The next len samples' values into the rows, one step after each. The
    // values are taken into locals for the chunk: the compiler cannot tell
    // the rows from the bank, and would otherwise wait on a store and a load
    // between every two steps.
    template <int Chunk>
    inline __attribute__((always_inline)) void fill(MovingRows<N, Chunk>& rows, int len)
    {
        double v[N], kp[N], s[N];
        for (std::size_t k = 0; k < N; k++) {
            v[k] = value[k];
            kp[k] = keep[k];
            s[k] = share[k];
        }
        for (int i = 0; i < len; i++) {
            for (std::size_t k = 0; k < N; k++) {
                rows.r[k][i] = v[k];
                v[k] = v[k] * kp[k] + s[k];
            }
            for (int t = 0; t < turns; t++) {
                const RowTurn& r = turn[t];
                const double c = v[r.c], sn = v[r.s];
                v[r.c] = c * r.cosStep - sn * r.sinStep;
                v[r.s] = sn * r.cosStep + c * r.sinStep;
            }
        }
        for (std::size_t k = 0; k < N; k++) value[k] = v[k];
    }

    // At rest the values are as they were taken.
    template <class Record>
    void store(Record* x, const Slots<N>& s) const
    {
        if (resting) return;
        for (std::size_t k = 0; k < N; k++) slot(x, s.working[k]) = flushTiny(value[k]);
    }
};

// ------------------------------------------------------------------- walk

// The block in chunks of `Chunk` samples (the last one shorter), each glided
// into rows and handed to `arithmetic(rows, start, len)`.
template <bool Moving, int Chunk, std::size_t N, class Arithmetic, class Steer>
inline __attribute__((always_inline)) void walkAs(Bank<N>& bank, int n, Arithmetic& arithmetic, Steer& steer,
                                                  bool steering)
{
    if constexpr (Moving) {
        MovingRows<N, Chunk> rows;
        if (steering) {
            for (int start = 0, len = 0; start < n; start += len) {
                len = steer(bank, n - start < Chunk ? n - start : Chunk);
                if (len <= 0) return;  // a steer that allows nothing would stall the block
                bank.fill(rows, len);
                arithmetic(rows, start, len);
            }
            return;
        }
        inChunks<Chunk>(n, [&](int start, auto len) ORBA_INLINE {
            bank.fill(rows, len);
            arithmetic(rows, start, len);
        });
    } else {
        const RestingRows<N> rows{bank.value};
        inChunks<Chunk>(n, [&](int start, auto len) ORBA_INLINE { arithmetic(rows, start, len); });
    }
}

// When `steering`, `steer(bank, most)` sets the rows' steps before each
// chunk and says how long it may be (at most `most`): the angles that glide
// along their arcs (arc.h).
template <int Chunk, std::size_t N, class Arithmetic, class Steer>
inline __attribute__((always_inline)) void walk(Bank<N>& bank, int n, Arithmetic& arithmetic, Steer& steer,
                                                bool steering)
{
    if (n <= 0) return;
    if (!steering && (bank.resting || bank.atRest())) {
        bank.resting = true;
        walkAs<false, Chunk>(bank, n, arithmetic, steer, false);
    } else {
        bank.resting = false;
        walkAs<true, Chunk>(bank, n, arithmetic, steer, steering);
    }
}

}  // namespace orba
