// The table of each registered class's way to its DSP's state (object.h).
// Filled by the loader, one entry a signal class, on Pd's thread.
#include "object.h"

namespace orba {

namespace {

constexpr int kMostClasses = 64;

struct Entry {
    t_class* c;
    StateWalk walk;
};

Entry table[kMostClasses];
int entries = 0;

}  // namespace

void forgetStates() { entries = 0; }

void listStates(t_class* c, StateWalk walk)
{
    for (int i = 0; i < entries; i++)
        if (table[i].c == c) {
            table[i].walk = walk;
            return;
        }
    if (entries < kMostClasses) table[entries++] = Entry{c, walk};
}

bool forEachState(t_object* x, StateVisit visit, void* context)
{
    const t_class* c = *reinterpret_cast<t_class**>(x);
    for (int i = 0; i < entries; i++)
        if (table[i].c == c) {
            table[i].walk(x, visit, context);
            return true;
        }
    return false;
}

}  // namespace orba
