// What every gliding object keeps for its glide beside the fields of its
// record: whether a handler changed something its targets come from, and how
// fast its working values glide. It lives and dies with its object, right
// after the record in the same allocation (pd/object.h).
#pragma once

#include <cstddef>

#include "arc.h"
#include "glide.h"

namespace orba {

struct Motion {
    bool stale = true;       // targets to compute at the next block
    float glideMs = 0;       // the "glide" message's value; 0: 0.999 a sample
    float sampleRate = 0;    // the rate the object last got ready for
    Pace pace;               // the step weights from the two
    Arcs arcs;               // the angles of the transforms, gliding along their arcs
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

    // Ready for a sample rate (the DSP method's): the step weights follow it,
    // and whatever was done to the record in between is seen again.
    void prepare(float rate)
    {
        resting = false;
        if (sampleRate == rate) return;
        sampleRate = rate;
        pace = paceFor(glideMs, rate);
    }

    // A new glide time, in milliseconds; the working values go on from where they are.
    void setGlide(double ms)
    {
        glideMs = static_cast<float>(ms);
        pace = paceFor(glideMs, sampleRate);
    }
};

// A block's bank of working values, taken as at rest when they were so after
// the last block and nothing changed since; and given back.
template <std::size_t N, class Record>
inline Bank<N> bankOf(Record* x, const Slots<N>& s, const Motion& m)
{
    return Bank<N>(x, s, m.pace, m.resting);
}

template <std::size_t N, class Record>
inline void giveBack(Record* x, const Bank<N>& b, const Slots<N>& s, Motion& m)
{
    b.store(x, s);
    m.resting = b.resting;
}

}  // namespace orba
