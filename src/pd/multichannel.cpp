#include "multichannel.h"

#include <memory>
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

// Pd 0.54's signal record as far as the channel count: in Pd 0.53 that
// slot holds another field, so it is read only once the function is found.
struct MultiSignal {
    int length;
    t_sample* vec;
    t_float sr;
    int nchans;
};

int channels(t_signal* s) { return reinterpret_cast<MultiSignal*>(s)->nchans; }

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

// Pd 0.54's CLASS_MULTICHANNEL (0.53's class_new ignores the bit).
int signalClassFlags() { return multichannel() ? 0x10 : 0; }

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
        setMultiOut(&sp[inlets], outs);
        for (int j = 0; j < outs; j++) vec[ins + j] = sp[inlets]->s_vec + j * n;
        for (int j = 1; j < outlets; j++) {
            setMultiOut(&sp[inlets + j], 1);
            if (silence.count < 64) silence.vec[silence.count++] = sp[inlets + j]->s_vec;
        }
        return;
    }
    for (int i = 0; i < inlets; i++) {
        vec[i] = sp[i]->s_vec;
        if (i > 0 && channels(sp[i]) > 1)
            post("%s: %d channels on inlet %d, which takes one: its first channel is taken", name, channels(sp[i]),
                 i + 1);
    }
    for (int j = 0; j < outlets; j++) {
        setMultiOut(&sp[inlets + j], 1);
        vec[inlets + j] = sp[inlets + j]->s_vec;
    }
}

}  // namespace orba
