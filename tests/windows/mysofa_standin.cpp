// A stand-in for libmysofa.dll, for the Windows test of how orbabin~ opens
// it: each of the functions orbabin~ looks up, and a load that refuses every
// file with an error number of its own (kRefused), so that the console line
// shows the stand-in's answer reached the object.
#include <mysofa.h>

namespace {
constexpr int kRefused = 4711;
}

extern "C" {

__declspec(dllexport) MYSOFA_HRTF* mysofa_load(const char*, int* err)
{
    *err = kRefused;
    return nullptr;
}
__declspec(dllexport) int mysofa_check(MYSOFA_HRTF*) { return MYSOFA_OK; }
__declspec(dllexport) char* mysofa_getAttribute(MYSOFA_ATTRIBUTE*, char*) { return nullptr; }
__declspec(dllexport) int mysofa_resample(MYSOFA_HRTF*, float) { return MYSOFA_OK; }
__declspec(dllexport) void mysofa_tocartesian(MYSOFA_HRTF*) {}
__declspec(dllexport) void mysofa_free(MYSOFA_HRTF*) {}

}
