// orbahead: a head tracker's pose (yaw/pitch/roll or a quaternion, typed or
// from [oscparse]) to the rotate, tilt and tumble messages that make
// orbaproc~ hold the field still in the room while the head turns.
// A control object: no signals.
#pragma once

#include <m_pd.h>

#include "pose.h"

// Unknown addresses remembered for "verbose 1", each posted once.
constexpr int kOrbaheadSeen = 16;

extern "C" {

typedef struct _orbahead {
    t_object x_obj;
    t_outlet* out;
    t_float verbose;
    int order;                      // orbaproc~'s turn order, 0..5
    orba::head::Tracker tracker;
    unsigned long unknown;          // messages with an address not taken
    int seenCount;
    t_symbol* seen[kOrbaheadSeen];  // unknown addresses posted so far
} t_orbahead;

extern t_class* orbahead_class;

void orbahead_setup(void);
void* orbahead_new(t_floatarg order);
void orbahead_bang(t_orbahead* x);
void orbahead_ypr(t_orbahead* x, t_symbol* s, int argc, t_atom* argv);
void orbahead_quaternion(t_orbahead* x, t_symbol* s, int argc, t_atom* argv);
void orbahead_list(t_orbahead* x, t_symbol* s, int argc, t_atom* argv);
void orbahead_recentre(t_orbahead* x);
void orbahead_flip(t_orbahead* x, t_symbol* s, int argc, t_atom* argv);
void orbahead_order(t_orbahead* x, t_floatarg n);
void orbahead_verbose(t_orbahead* x, t_floatarg v);
}
