// Pd 0.54 and later carry several channels on one patch cord. The library is
// one binary for Pd 0.53 too, where neither the flag nor the function
// exists and a signal's channel count is not in its record: the function
// that gives an outlet its channels is looked up when the library loads, and
// only when it is found are the classes marked multichannel and the counts
// read.
//
// The rule every signal class follows: a cord of more than one channel on
// the first inlet carries all of the object's inputs (the field W X Y Z, or
// its sources), and the result then leaves as one cord on the first outlet,
// the other signal outlets silent. Mono cords behave as in Pd 0.53.
#pragma once

#include <m_pd.h>

namespace orba {

// Looks the function up; true when Pd takes multichannel cords. Called by
// the loader before it registers the classes.
bool findMultichannel();
bool multichannel();

// The flag a signal class is registered with.
int signalClassFlags();

// The vectors of one block for an object with `ins` signal inlets and
// `outs` signal outlets (one input or output each in mono cords), from the
// signals Pd gives its DSP method, inlets first: each input's and output's
// vector into `vec`. In Pd 0.54 and
// later the outlets are given their channels here, the unused ones silenced
// by `silence` (to be scheduled after the object's own routine). Posts one
// line when a cord's channel count is not what the object takes.
struct Silence {
    t_sample* vec[64];
    int count = 0;
    int n = 0;
    void schedule() const;
};
void wire(t_object* x, t_signal** sp, int ins, int outs, t_sample** vec, Silence& silence);

}  // namespace orba
