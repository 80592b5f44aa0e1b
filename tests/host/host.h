// A stand-in for Pd, enough for the library: it implements the host calls the
// objects make, records each one, and lets a test create instances, send them
// messages, schedule their DSP and call their perform routines on buffers of
// its own choosing.
#pragma once

#include <m_pd.h>

#include <memory>
#include <string>
#include <vector>

namespace host {

struct Method {
    std::string selector;
    t_method fn;
    std::vector<t_atomtype> args;
};

}  // namespace host

// Pd keeps these opaque; the host defines them for itself.
struct _class {
    std::string name;
    t_newmethod creator;
    t_method freer;
    size_t size;
    int flags;
    std::vector<t_atomtype> args;
    std::vector<host::Method> methods;
    int signalOnset = -1;
};

struct _inlet {
    t_object* owner;
    t_pd* dest;
    t_symbol* from;
    t_symbol* to;
};

struct _outlet {
    t_object* owner;
    t_symbol* type;
};

namespace host {

// Reports a misuse or a host-side check that failed (in the tests: fails the
// running test; elsewhere: aborts).
void fail(const std::string& what);

// Forgets every class, instance record and log, then runs the library's
// loader, as Pd does once at start.
void load();
// Forgets everything; the library is not loaded afterwards.
void reset();

// Every host call so far, in order, as one line of text each, e.g.
// "class_new orbadec~ size=64 flags=0 A_DEFFLOAT",
// "class_addmethod orbadec~ dsp A_CANT", "class_domainsignalin orbadec~ 24",
// "inlet_new signal signal", "outlet_new signal", "post Cubic Decoder\n",
// "dsp_add 14".
const std::vector<std::string>& calls();
// What post() printed, one formatted string per call.
const std::vector<std::string>& console();
void clearLog();

t_class* findClass(const std::string& name);
const Method* findMethod(const t_class* c, const std::string& selector);

struct DspAdd {
    t_perfroutine perform;
    std::vector<t_int> args;  // as dsp_add received them, without the count
};
const std::vector<DspAdd>& dspAdds();

// Folders the host's canvas_open searches after the name as given (relative
// names as given are relative to the working folder), like Pd's search path.
void setSearchPath(const std::vector<std::string>& folders);
// The sample rate the next dsp() calls give their signals (44100 at first,
// and again after load()).
void setSampleRate(float sr);
// Whether Pd's audio_isopen() says an audio device is fed: yes at first, as
// in a live session; no for a render with -batch or -nosound.
void setAudioOpen(bool open);

// What the library sent out of its control outlets and printed as errors.
struct Sent {
    const t_object* owner;
    int outlet;          // index among the object's outlets, signal ones included
    std::string text;    // "selector arg arg ...", floats as %g
    std::vector<t_float> floats;  // the float arguments, exact
};
const std::vector<Sent>& sent();
// pd_error() lines, formatted, without Pd's "error: " prefix.
const std::vector<std::string>& errors();

// Runs every clock that is set, earliest first, as Pd's scheduler would
// between blocks; returns how many ran.
int runClocks();

// One instance, created as Pd creates it and freed (the class's free routine
// first) when this goes away. The float form passes one float to an
// A_DEFFLOAT class, as Pd does for a number typed after the name; the text
// form passes the words of `args` (numbers as floats, others as symbols)
// as Pd would for the class's kind of creation arguments. A creation routine
// that refuses (returns null) leaves ok() false.
class Object {
public:
    explicit Object(const std::string& className, t_floatarg arg = 0);
    Object(const std::string& className, const std::string& args);
    bool ok() const { return obj_ != nullptr; }
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    template <class Record>
    Record* as() const { return reinterpret_cast<Record*>(obj_); }
    t_object* obj() const { return obj_; }
    t_class* cls() const { return cls_; }

    int inlets() const;   // signal inlets, the main one included
    int outlets() const;  // signal outlets

    // A float message as Pd dispatches it; without an argument it arrives as 0,
    // Pd's rule for A_DEFFLOAT. Fails the test if the class has no such method.
    void send(const std::string& selector, t_floatarg arg);
    void send(const std::string& selector);
    // A symbol message (A_DEFSYM), e.g. "open" with a file name.
    void sendSymbol(const std::string& selector, const std::string& arg);
    // A list message (A_GIMME) with these atoms, or with the words of
    // `words` (numbers as floats, others as symbols), as Pd dispatches it.
    void sendList(const std::string& selector, const std::vector<t_atom>& args);
    void sendWords(const std::string& selector, const std::string& words);
    // What this object sent out of its control outlets, oldest first.
    std::vector<std::string> sent() const;

    // Calls the DSP method with one signal per vector (inlets, then outlets)
    // of n samples and keeps what it scheduled. Returns false if it scheduled
    // nothing.
    bool dsp(const std::vector<t_sample*>& vectors, int n);
    // Runs the routine the last dsp() scheduled once; checks that it returns
    // the pointer just past its arguments.
    void perform();

private:
    void create(const std::vector<t_atom>& args);
    t_class* cls_;
    t_object* obj_;
    std::vector<t_int> chain_;  // [routine, args...], as in Pd's DSP chain
};

// Runs an object over whole signals in blocks of `block` samples: schedules
// its DSP once with buffers of that size, then per block copies the inputs
// in, performs, and copies the outputs out. Input signals must be of equal
// length; outputs get the same length.
std::vector<std::vector<t_sample>> run(Object& o, const std::vector<std::vector<t_sample>>& inputs,
                                    int outputs, int block = 64);

}  // namespace host
