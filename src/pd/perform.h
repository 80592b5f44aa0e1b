// The one way every signal class hands its signals to its DSP: the DSP
// method prepares the DSP (engine/processor.h) and schedules a perform
// routine; the perform routine unpacks Pd's argument words and calls the
// DSP's process. A class's own perform routine is one line that names its
// record and signal counts, so that its exported name stays and the vector
// build of wide.h applies to it.
#pragma once

#include <m_pd.h>

#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/processor.h"
#include "engine/wide.h"
#include "multichannel.h"
#include "object.h"

namespace orba {

// The kernels are built out of line for the sample type of the Pd the
// library is compiled for (engine/sample.h, from m_pd.h's PD_FLOATSIZE).
static_assert(std::is_same_v<HostSample, t_sample>, "the kernels' sample type is Pd's");

// The most signals (inlets and outlets together) a class may have.
constexpr int kMostSignals = 128;

// ------------------------------------------------ counts fixed by the class

// Pd's words: w[1] the instance, w[2 .. k+1] the k vectors (the inlets',
// then the outlets'), w[k+2] the block size; the next routine's words
// follow. `Process`, when given, is the member of the DSP that a routine of
// its own runs in place of `process` (a variant chosen at creation, so that
// each variant is built on its own).
template <class Record, int Ins, int Outs, auto Process = nullptr>
ORBA_INLINE inline t_int* perform(t_int* w)
{
    Record* x = reinterpret_cast<Record*>(w[1]);
    const t_sample* in[Ins > 0 ? Ins : 1];
    t_sample* out[Outs > 0 ? Outs : 1];
    for (int i = 0; i < Ins; i++) in[i] = reinterpret_cast<t_sample*>(w[2 + i]);
    for (int j = 0; j < Outs; j++) out[j] = reinterpret_cast<t_sample*>(w[2 + Ins + j]);
    const int n = static_cast<int>(w[2 + Ins + Outs]);
    if constexpr (std::is_same_v<decltype(Process), std::nullptr_t>) dspOf(x).process(in, out, n);
    else (dspOf(x).*Process)(in, out, n);
    return w + Ins + Outs + 3;
}

template <std::size_t... I>
inline void scheduleVectors(t_perfroutine routine, void* x, t_signal** sp, std::index_sequence<I...>)
{
    dsp_add(routine, static_cast<int>(sizeof...(I) + 2), reinterpret_cast<t_int>(x),
            reinterpret_cast<t_int>(sp[I]->s_vec)..., static_cast<t_int>(sp[0]->s_n));
}

inline Setup setupOf(t_signal** sp, int ins, int outs)
{
    return Setup{static_cast<double>(sp[0]->s_sr), sp[0]->s_n, ins, outs};
}

// The DSP method of a class with Ins signal inlets and Outs signal
// outlets: in Pd 0.53 one dsp_add with every vector; where cords carry
// several channels, the same words from the cords' channels (multichannel.h).
// The DSP is prepared each time (a new rate, a new block size); what it
// keeps between blocks carries over.
template <class Record, int Ins, int Outs>
inline void schedule(t_perfroutine routine, Record* x, t_signal** sp)
{
    if (!multichannel()) {
        dspOf(x).prepare(setupOf(sp, Ins, Outs));
        scheduleVectors(routine, x, sp, std::make_index_sequence<Ins + Outs>{});
        return;
    }
    t_sample* vec[Ins + Outs];
    Silence silence;
    wire(&x->x_obj, sp, Ins, Outs, vec, silence);
    dspOf(x).prepare(setupOf(sp, Ins, Outs));
    t_int words[Ins + Outs + 2];
    words[0] = reinterpret_cast<t_int>(x);
    for (int i = 0; i < Ins + Outs; i++) words[1 + i] = reinterpret_cast<t_int>(vec[i]);
    words[Ins + Outs + 1] = static_cast<t_int>(sp[0]->s_n);
    dsp_addv(routine, Ins + Outs + 2, words);
    silence.schedule();
}

// ------------------------------------------ counts chosen at creation

// The vectors of a class whose number of signals its creation arguments
// choose, kept with the object: Pd's words are then w[1] the instance,
// w[2] the block size.
struct Wiring {
    int ins = 0, outs = 0;
    t_sample* vec[kMostSignals] = {};
};

template <class Record>
ORBA_INLINE inline t_int* performWired(t_int* w)
{
    Record* x = reinterpret_cast<Record*>(w[1]);
    const Wiring& io = x->wiring;
    dspOf(x).process(io.vec, io.vec + io.ins, static_cast<int>(w[2]));
    return w + 3;
}

template <class Record>
inline void scheduleWired(t_perfroutine routine, Record* x, t_signal** sp, int ins, int outs)
{
    Wiring& io = x->wiring;
    io.ins = ins;
    io.outs = outs;
    Silence silence;
    wire(&x->x_obj, sp, ins, outs, io.vec, silence);
    dspOf(x).prepare(setupOf(sp, ins, outs));
    dsp_add(routine, 2, reinterpret_cast<t_int>(x), static_cast<t_int>(sp[0]->s_n));
    silence.schedule();
}

}  // namespace orba
