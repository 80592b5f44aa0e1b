// The one glide state: whether a handler changed something the targets come
// from, how fast the working values glide (one pace for every value of an
// object), and whether they were at rest after the last block. Every gliding
// object's DSP keeps one, whether its working values are fields of its
// published record (orbapan~'s, orbaproc~'s ...) or its own (orbasrc~'s
// scene; a new object's, as templates/object's gain).
#pragma once

#include <cstddef>

#include "glide.h"
#include "wide.h"

namespace orba {

struct Motion {
    bool stale = true;       // targets to compute at the next block
    float glideMs = 0;       // the "glide" message's value; 0: 0.999 a sample
    float sampleRate = 0;    // the rate the object last got ready for
    Pace pace;               // the step weights from the two
    bool resting = false;    // the working values were at rest after the last block

    // A handler changed a field the targets depend on.
    void touch()
    {
        stale = true;
        resting = false;
    }

    // True once per change: the perform computes its targets, fresh again.
    bool takeStale()
    {
        const bool s = stale;
        stale = false;
        return s;
    }

    // Ready for a sample rate and block size (the DSP method's): the step
    // weights follow the rate (a glide does not depend on the block size),
    // and whatever was done to the record in between is seen again.
    void prepare(float rate, int /*blockSize*/)
    {
        resting = false;
        if (sampleRate == rate) return;
        sampleRate = rate;
        pace = paceFor(glideMs, rate);
    }

    // A fresh object's: targets to compute, nothing at rest.
    void restart() { touch(); }

    // A new glide time, in milliseconds; the working values go on from where they are.
    void setGlide(double ms)
    {
        glideMs = static_cast<float>(ms);
        pace = paceFor(glideMs, sampleRate);
    }
};

// Each working value of a record's slots and its target, for the contract's
// forEachState.
template <class Record, std::size_t N, class Visit>
inline void forEachSlot(Record& x, const Slots<N>& s, Visit& visit)
{
    for (std::size_t k = 0; k < N; k++) {
        visit(slot(&x, s.working[k]));
        visit(slot(&x, s.target[k]));
    }
}

// No angle along an arc.
struct Unsteered {
    template <std::size_t N>
    int operator()(Bank<N>&, int most) const { return most; }
};

// The rows of a block at rest, read where the record keeps them: what the
// bank would copy, without the copy.
template <class Record, std::size_t N>
struct RecordRows {
    const Record* x;
    const Slots<N>& s;
    double operator()(std::size_t k, int) const { return slot(const_cast<Record*>(x), s.working[k]); }
};

// A gliding object's block: its working values (at `s` in the record x)
// walked through the block. Values at rest after the last block, with
// nothing changed since, are read where they are; otherwise they go into a
// bank, glide, and are stored back. For the object's perform routine, which
// is ORBA_WIDE (wide.h): all of this is built into both of its builds, so
// the arithmetic must be ORBA_INLINE too.
template <int Chunk, std::size_t N, class Record, class Arithmetic, class Steer = Unsteered>
ORBA_INLINE inline void glideBlock(Record* x, const Slots<N>& s, Motion& m, int n, Arithmetic arithmetic,
                                   Steer steer = {}, bool steering = false)
{
    if (m.resting) {
        if (n <= 0) return;
        const RecordRows<Record, N> rows{x, s};
        inChunks<Chunk>(n, [&](int start, auto len) ORBA_INLINE { arithmetic(rows, start, len); });
        return;
    }
    Bank<N> bank(x, s, m.pace);
    walk<Chunk>(bank, n, arithmetic, steer, steering);
    bank.store(x, s);
    m.resting = bank.resting;
}

}  // namespace orba
