// What every gliding object keeps beside its record's own fields: whether a
// handler changed something its targets come from, and how fast its working
// values glide. The records (whose fields and sizes stay as published; one,
// orbazoom~'s, has no room after its last field but four bytes of padding)
// each hold the number of their Motion in a pool that lives as long as the
// library: objects have no free routine, and a slot is only ever taken when
// an object is created, never on the audio path.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/arc.h"
#include "engine/glide.h"

namespace orba {

struct Motion {
    bool stale = true;       // targets to compute at the next block
    float glideMs = 0;       // the "glide" message's value; 0: 0.999 a sample
    float sampleRate = 0;    // at the last DSP method call
    Rate rate;               // the step weights from the two
    Arcs arcs;               // the angles of the transforms, gliding along their arcs
    bool resting = false;    // the working values were at rest after the last block
};

// A fresh Motion (stale, the default rate) and its number.
uint32_t newMotion();

// Fixed-size pages, so that a Motion never moves once handed out; a plain
// array, ready before any constructor runs (objects may be created while
// other code's statics are being built).
constexpr uint32_t kMotionPage = 256;
constexpr uint32_t kMotionPages = 4096;  // a million objects
extern Motion* motionPages[kMotionPages];

inline Motion& motionAt(uint32_t number) { return motionPages[number / kMotionPage][number % kMotionPage]; }

template <class Record, class = void>
struct Glides : std::false_type {};
template <class Record>
struct Glides<Record, std::void_t<decltype(std::declval<Record&>().motion)>> : std::true_type {};

template <class Record>
inline Motion& motionOf(Record* x) { return motionAt(x->motion); }

// A handler changed a field the targets depend on.
template <class Record>
inline void touch(Record* x)
{
    if constexpr (Glides<Record>::value) {
        Motion& m = motionOf(x);
        m.stale = true;
        m.resting = false;
    }
}

// True once per change: the perform computes its targets, the Motion is fresh again.
inline bool takeStale(Motion& m)
{
    const bool s = m.stale;
    m.stale = false;
    return s;
}

// The DSP method's sample rate; the step weights follow it.
inline void setSampleRate(Motion& m, float sampleRate)
{
    m.resting = false;  // and whatever was done to the record in between is seen again
    if (m.sampleRate == sampleRate) return;
    m.sampleRate = sampleRate;
    m.rate = rateFor(m.glideMs, sampleRate);
}

// A block's bank of working values, taken as at rest when they were so after
// the last block and nothing changed since; and given back.
template <std::size_t N, class Record>
inline Bank<N> bankOf(Record* x, const Slots<N>& s, const Motion& m)
{
    return Bank<N>(x, s, m.rate, m.resting);
}

template <std::size_t N, class Record>
inline void giveBack(Record* x, const Bank<N>& b, const Slots<N>& s, Motion& m)
{
    b.store(x, s);
    m.resting = b.resting;
}

}  // namespace orba
