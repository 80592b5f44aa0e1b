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
//
// There the classes also take an unconnected inlet after the first as a
// scalar (Pd's pointer to the inlet's float, not a vector of its own), so
// that a mono cord beside a packed one can be told from no cord at all and
// said in one line. On mono cords each such inlet reads a vector of the
// object's own, filled from the float each block just before the object
// runs, as Pd's promotion did.
#pragma once

#include <m_pd.h>

namespace orba {

// Looks the function up; true when Pd takes multichannel cords. Called by
// the loader before it registers the classes.
bool findMultichannel();
bool multichannel();

// The flags a signal class is registered with.
int signalClassFlags();

// The vectors an object keeps for its unconnected inlets: gone with it.
void forgetConstants(const t_object* x);

// The free routine of a signal class whose own is `own` (or none): where
// cords carry channels, one that also lets go of the object's vectors.
template <class Record>
inline t_method ownFree = nullptr;

template <class Record>
void freeSignalObject(Record* x)
{
    forgetConstants(&x->x_obj);
    if (ownFree<Record>) reinterpret_cast<void (*)(Record*)>(ownFree<Record>)(x);
}

template <class Record>
inline t_method signalClassFree(t_method own)
{
    if (!multichannel()) return own;
    ownFree<Record> = own;
    return reinterpret_cast<t_method>(&freeSignalObject<Record>);
}

// The vectors of one block for an object with `ins` signal inlets and
// `outs` signal outlets (one input or output each in mono cords), from the
// signals Pd gives its DSP method, inlets first: each input's and output's
// vector into `vec`. In Pd 0.54 and
// later the outlets are given their channels here, the unused ones silenced
// by `silence` (to be scheduled after the object's own routine), and the
// copies that fill the vectors of unconnected inlets are scheduled (so
// before the object's routine). Posts one line when a cord's channel count
// is not what the object takes, and one when cords beside a packed one are
// not read.
struct Silence {
    t_sample* vec[64];
    int count = 0;
    int n = 0;
    void schedule() const;
};
void wire(t_object* x, t_signal** sp, int ins, int outs, t_sample** vec, Silence& silence);

}  // namespace orba
