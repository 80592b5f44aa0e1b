#include "multichannel.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace orba {

namespace {

using SetMultiOut = void (*)(t_signal**, int);
SetMultiOut setMultiOut = nullptr;

// Pd 0.54's signal record as far as whether it is a scalar: in Pd 0.53
// these slots hold other fields, so they are read only once the function is
// found.
struct MultiSignal {
    int length;
    t_sample* vec;
    t_float sr;
    int nchans;
    int overlap;
    int refcount;
    int isborrowed;
    int isscalar;  // an unconnected inlet of a class that takes scalars: vec points at its float
};

int channels(t_signal* s) { return reinterpret_cast<MultiSignal*>(s)->nchans; }
bool scalar(t_signal* s) { return reinterpret_cast<MultiSignal*>(s)->isscalar != 0; }

// Each object's vectors for its unconnected inlets, made and grown in its
// DSP method and let go in its free routine, both on Pd's thread. Growing
// may drop the older vectors: Pd frees the chain that read them before it
// builds the next.
struct Constants {
    std::unique_ptr<t_sample[]> samples;
    std::size_t size = 0;
};
std::unordered_map<const t_object*, Constants>& constants()
{
    static std::unordered_map<const t_object*, Constants> held;
    return held;
}

t_sample* constantsOf(const t_object* x, std::size_t size)
{
    Constants& c = constants()[x];
    if (c.size < size) {
        c.samples.reset(new t_sample[size]());
        c.size = size;
    }
    return c.samples.get();
}

// Silence for the inputs a short cord leaves out: read-only zeros, made on
// Pd's thread in a DSP method and kept until the library is unloaded (a
// chain built earlier may still read an older, shorter one).
const t_sample* zeros(int n)
{
    static std::vector<std::unique_ptr<t_sample[]>> made;
    static int longest = 0;
    if (n > longest || made.empty()) {
        longest = n > 4096 ? n : 4096;
        made.emplace_back(new t_sample[longest]());
    }
    return made.back().get();
}

// The one line for cords on the inlets after a packed first one: which
// inlets, and that they are not read.
void beside(const char* name, t_signal** sp, int ins)
{
    std::vector<int> cords;
    for (int i = 1; i < ins; i++)
        if (!scalar(sp[i])) cords.push_back(i + 1);
    if (cords.empty()) return;
    std::string list;
    for (std::size_t k = 0; k < cords.size(); k++) {
        if (k) list += k + 1 == cords.size() ? " and " : ", ";
        list += std::to_string(cords[k]);
    }
    post(cords.size() == 1
             ? "%s: the cord on inlet %s is not read: the packed cord on the first inlet carries all inputs"
             : "%s: the cords on inlets %s are not read: the packed cord on the first inlet carries all inputs",
         name, list.c_str());
}

}  // namespace

bool findMultichannel()
{
#if defined(_WIN32)
    HMODULE pd = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&pd_typedmess), &pd);
    if (pd) setMultiOut = reinterpret_cast<SetMultiOut>(GetProcAddress(pd, "signal_setmultiout"));
#else
    void* self = dlopen(nullptr, RTLD_NOW);
    if (self) setMultiOut = reinterpret_cast<SetMultiOut>(dlsym(self, "signal_setmultiout"));
#endif
    return setMultiOut != nullptr;
}

bool multichannel() { return setMultiOut != nullptr; }

// Pd 0.54's CLASS_MULTICHANNEL and CLASS_NOPROMOTESIG (0.53's class_new
// ignores both bits).
int signalClassFlags() { return multichannel() ? 0x10 | 0x20 : 0; }

void forgetConstants(const t_object* x) { constants().erase(x); }

void Silence::schedule() const
{
    for (int k = 0; k < count; k++) dsp_add_zero(vec[k], n);
}

void wire(t_object* x, t_signal** sp, int ins, int outs, t_sample** vec, Silence& silence)
{
    const int inlets = ins, outlets = outs;
    const int n = sp[0]->s_n;
    silence.count = 0;
    silence.n = n;
    if (!multichannel()) {
        for (int i = 0; i < inlets + outlets; i++) vec[i] = sp[i]->s_vec;
        return;
    }
    const char* name = class_getname(*reinterpret_cast<t_class**>(x));
    const int first = channels(sp[0]);
    const bool packed = first > 1;
    if (packed) {
        for (int c = 0; c < ins; c++)
            vec[c] = c < first ? sp[0]->s_vec + c * n : const_cast<t_sample*>(zeros(n));
        if (first < ins)
            post(first + 1 == ins ? "%s: %d channels on the first inlet for %d inputs: input %d silent"
                                  : "%s: %d channels on the first inlet for %d inputs: inputs %d to %d silent",
                 name, first, ins, first + 1, ins);
        else if (first > ins)
            post(first == ins + 1 ? "%s: %d channels on the first inlet for %d inputs: channel %d left out"
                                  : "%s: %d channels on the first inlet for %d inputs: channels %d to %d left out",
                 name, first, ins, ins + 1, first);
        beside(name, sp, ins);
        setMultiOut(&sp[inlets], outs);
        for (int j = 0; j < outs; j++) vec[ins + j] = sp[inlets]->s_vec + j * n;
        for (int j = 1; j < outlets; j++) {
            setMultiOut(&sp[inlets + j], 1);
            if (silence.count < 64) silence.vec[silence.count++] = sp[inlets + j]->s_vec;
        }
        return;
    }
    int unconnected = 0;
    for (int i = 1; i < inlets; i++) unconnected += scalar(sp[i]);
    t_sample* filled = unconnected ? constantsOf(x, static_cast<std::size_t>(unconnected) * n) : nullptr;
    for (int i = 0; i < inlets; i++) {
        vec[i] = sp[i]->s_vec;
        if (i > 0 && scalar(sp[i])) {
            // Pd's own copy, as its promotion schedules it.
            dsp_add_scalarcopy(reinterpret_cast<t_float*>(sp[i]->s_vec), filled, n);
            vec[i] = filled;
            filled += n;
        }
        else if (i > 0 && channels(sp[i]) > 1)
            post("%s: %d channels on inlet %d, which takes one: its first channel is taken", name, channels(sp[i]),
                 i + 1);
    }
    for (int j = 0; j < outlets; j++) {
        setMultiOut(&sp[inlets + j], 1);
        vec[inlets + j] = sp[inlets + j]->s_vec;
    }
}

}  // namespace orba
