/*
 * Plays Pd's part in a test program: it defines the Pd calls the library makes, and the functions
 * and Object methods through which tests drive the registered classes. Nearly all of it meets in
 * one State: class_new and class_addmethod fill its class list, Object finds creators and methods
 * there and calls them through casts, and the Pd calls leave lines in its logs for tests to read.
 * load has to come first, then an Object, then dsp before perform; run does the last two for a
 * whole signal. Objects must be destroyed before the next load or reset, which frees their
 * classes.
 */
#include "host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

extern "C" void orbalib_tilde_setup(void);

// Pd's own symbol for "signal"; gensym("signal") returns it, as in Pd.
t_symbol s_signal = {"signal", nullptr, nullptr};

// when is a point on State's own time, not real time, and counts only while set is true.
struct _clock {
    void* owner;
    t_method fn;
    bool set;
    double when;
};

namespace host {

// The tests replace this with one that fails the running test.
__attribute__((weak)) void fail(const std::string& what)
{
    // This default ends the program, but a replacement may return, so code that reports a failure
    // must still leave or go on with a usable value.
    std::fprintf(stderr, "host: %s\n", what.c_str());
    std::abort();
}

namespace {

// Symbols, classes, inlets, outlets and clocks are each held by a unique_ptr, so the raw pointers
// given to the library stay good while the containers grow. Objects are not held here: pd_new
// allocates them and pd_free frees them.
struct State {
    std::map<std::string, std::unique_ptr<t_symbol>> symbols;
    // The characters that each symbol's s_name points to, under the same key as in symbols.
    std::map<std::string, std::unique_ptr<char[]>> names;
    std::vector<std::unique_ptr<t_class>> classes;
    std::vector<std::unique_ptr<_inlet>> inlets;
    std::vector<std::unique_ptr<_outlet>> outlets;
    std::vector<std::string> calls;
    std::vector<std::string> console;
    std::vector<DspAdd> dspAdds;
    std::vector<std::string> searchPath;
    float sampleRate = 44100;
    std::vector<Sent> sent;
    std::vector<std::string> errors;
    std::vector<std::unique_ptr<_clock>> clocks;
    // The clocks' time: runClocks moves it forward and reset puts it back to 0.
    double now = 0;
};

State& state()
{
    // Built on first use, so it is ready even for a call made while other static objects are still
    // being constructed.
    static State s;
    return s;
}

const char* typeName(t_atomtype t)
{
    switch (t) {
    case A_FLOAT: return "A_FLOAT";
    case A_SYMBOL: return "A_SYMBOL";
    case A_POINTER: return "A_POINTER";
    case A_DEFFLOAT: return "A_DEFFLOAT";
    case A_DEFSYM: return "A_DEFSYM";
    case A_GIMME: return "A_GIMME";
    case A_CANT: return "A_CANT";
    default: return "A_OTHER";
    }
}

// Collects argument types up to the closing A_NULL, which the caller must pass, or the reading
// runs past the arguments. If first is already A_NULL, ap is not read and the list is empty.
std::vector<t_atomtype> readTypes(t_atomtype first, va_list ap)
{
    std::vector<t_atomtype> types;
    for (t_atomtype t = first; t != A_NULL; t = static_cast<t_atomtype>(va_arg(ap, int)))
        types.push_back(t);
    return types;
}

std::string typesText(const std::vector<t_atomtype>& types)
{
    std::string s;
    for (t_atomtype t : types) s += std::string(" ") + typeName(t);
    return s;
}

void log(const std::string& line) { state().calls.push_back(line); }

}  // namespace

void reset()
{
    // symbols and names are left out on purpose: the library may still hold symbols, and a name
    // must go on giving the same pointer. Freeing the classes leaves an older Object with a dead
    // class pointer, which its destructor would read in pd_free. gAudioOpen lies outside State and
    // keeps its setting.
    State& s = state();
    s.classes.clear();
    s.inlets.clear();
    s.outlets.clear();
    s.dspAdds.clear();
    s.calls.clear();
    s.console.clear();
    s.searchPath.clear();
    s.sampleRate = 44100;
    s.sent.clear();
    s.errors.clear();
    s.clocks.clear();
    s.now = 0;
}

void load()
{
    // Without this a second load would list every class twice.
    reset();
    orbalib_tilde_setup();
}

// The log getters return the live vectors, not copies: a reference held by a test sees later
// calls, and is emptied by reset.
const std::vector<std::string>& calls() { return state().calls; }
const std::vector<std::string>& console() { return state().console; }
const std::vector<DspAdd>& dspAdds() { return state().dspAdds; }

// sent and errors are not cleared, so a test finds a new error by comparing the size of errors
// before and after a message.
void clearLog()
{
    state().calls.clear();
    state().console.clear();
    state().dspAdds.clear();
}

t_class* findClass(const std::string& name)
{
    // Searched from the newest, so of two classes with one name the later registration wins.
    for (auto it = state().classes.rbegin(); it != state().classes.rend(); ++it)
        if ((*it)->name == name) return it->get();
    return nullptr;
}

const Method* findMethod(const t_class* c, const std::string& selector)
{
    for (const Method& m : c->methods)
        if (m.selector == selector) return &m;
    return nullptr;
}

void setSearchPath(const std::vector<std::string>& folders) { state().searchPath = folders; }
// sys_getsr and Object::dsp read the rate at the moment they are called, so set it before creating
// or scheduling the object that is to see it, and after load, which returns it to 44100.
void setSampleRate(float sr) { state().sampleRate = sr; }

namespace {
bool gAudioOpen = true;
}
void setAudioOpen(bool open) { gAudioOpen = open; }
const std::vector<Sent>& sent() { return state().sent; }
const std::vector<std::string>& errors() { return state().errors; }

// Runs the set clocks in order of due time and returns how many routines ran. With clocks due at 5
// and 10, and the first setting itself once more with a delay of 3, they run at 5, 8 and 10: the
// result is 3 and now ends at 10.
int runClocks()
{
    int ran = 0;
    // A clock that sets itself again from its own routine runs again; the
    // cap stops one that never ends.
    for (; ran < 100000; ran++) {
        _clock* next = nullptr;
        // The comparison is strict, so of clocks due at the same time the one created first runs
        // first.
        for (auto& c : state().clocks)
            if (c->set && (!next || c->when < next->when)) next = c.get();
        if (!next) break;
        // Cleared before the call, or a routine that sets its clock again would have that undone.
        // After the call next is not used, since the routine may have freed the clock.
        next->set = false;
        // A clock set with a negative delay is due in the past; it runs at the present time and
        // does not turn now back.
        state().now = std::max(state().now, next->when);
        reinterpret_cast<void (*)(void*)>(next->fn)(next->owner);
    }
    return ran;
}

namespace {

t_atom wordAtom(const std::string& w)
{
    t_atom a;
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    // A word is a float only if strtod uses it to the end: 1e3 gives a float, 3x a symbol. strtod
    // also accepts inf and nan, so these arrive as floats.
    if (!w.empty() && end && *end == '\0') SETFLOAT(&a, static_cast<t_float>(v));
    else SETSYMBOL(&a, gensym(w.c_str()));
    return a;
}

std::vector<t_atom> wordsAtoms(const std::string& words)
{
    std::vector<t_atom> atoms;
    size_t at = 0;
    while (at < words.size()) {
        const size_t start = words.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        // After the last word find gives npos, which min turns into the end of the text.
        const size_t end = std::min(words.find(' ', start), words.size());
        atoms.push_back(wordAtom(words.substr(start, end - start)));
        at = end;
    }
    return atoms;
}

}  // namespace

Object::Object(const std::string& className, t_floatarg arg)
{
    t_atom a;
    SETFLOAT(&a, arg);
    cls_ = findClass(className);
    // A float for a class that takes a symbol is left out, as the registry's
    // stress tests create every class with a number.
    const bool symbolic = cls_ && !cls_->args.empty() && cls_->args[0] == A_DEFSYM;
    create(symbolic ? std::vector<t_atom>{} : std::vector<t_atom>{a});
}

Object::Object(const std::string& className, const std::string& args)
{
    cls_ = findClass(className);
    create(wordsAtoms(args));
}

// The first registered argument type decides the signature the creator is cast to, and nothing
// else checks that it fits the real function. Only A_GIMME passes all the arguments on; the symbol
// and float forms use the first, or a default if there is none.
void Object::create(const std::vector<t_atom>& args)
{
    if (!cls_) {
        fail("no class");
        // fail may have returned, and without a class there is nothing to create.
        std::abort();
    }
    const t_atomtype kind = cls_->args.empty() ? A_NULL : cls_->args[0];
    void* made = nullptr;
    if (kind == A_GIMME) {
        std::vector<t_atom> copy = args;
        using Creator = void* (*)(t_symbol*, int, t_atom*);
        made = reinterpret_cast<Creator>(cls_->creator)(gensym(cls_->name.c_str()),
                                                        static_cast<int>(copy.size()), copy.data());
    } else if (kind == A_DEFSYM) {
        t_symbol* s = gensym("");
        if (!args.empty()) {
            if (args[0].a_type != A_SYMBOL) fail(cls_->name + " takes a symbol");
            else s = args[0].a_w.w_symbol;
        }
        using Creator = void* (*)(t_symbol*);
        made = reinterpret_cast<Creator>(cls_->creator)(s);
    } else if (kind == A_DEFFLOAT) {
        t_floatarg f = 0;
        if (!args.empty()) {
            if (args[0].a_type != A_FLOAT) fail(cls_->name + " takes a float");
            else f = args[0].a_w.w_float;
        }
        using Creator = void* (*)(t_floatarg);
        made = reinterpret_cast<Creator>(cls_->creator)(f);
    } else {
        using Creator = void* (*)();
        made = reinterpret_cast<Creator>(cls_->creator)();
    }
    // If the creator gives null, the destructor has nothing to free.
    obj_ = static_cast<t_object*>(made);
}

Object::~Object()
{
    if (obj_) pd_free(&obj_->ob_pd);
}

void Object::sendSymbol(const std::string& selector, const std::string& arg)
{
    const Method* m = findMethod(cls_, selector);
    if (!m) return fail(cls_->name + " has no method " + selector);
    // The whole type list is compared, because the call below casts to exactly this signature and
    // a handler of another one would read wrong arguments.
    if (m->args != std::vector<t_atomtype>{A_DEFSYM}) return fail(selector + " does not take one symbol");
    using Handler = void (*)(void*, t_symbol*);
    reinterpret_cast<Handler>(m->fn)(obj_, gensym(arg.c_str()));
}

void Object::sendList(const std::string& selector, const std::vector<t_atom>& args)
{
    const Method* m = findMethod(cls_, selector);
    if (!m) return fail(cls_->name + " has no method " + selector);
    if (m->args != std::vector<t_atomtype>{A_GIMME}) return fail(selector + " does not take a list");
    // The handler takes its atoms as non-const, so it gets a copy and cannot change the caller's.
    std::vector<t_atom> copy = args;
    using Handler = void (*)(void*, t_symbol*, int, t_atom*);
    reinterpret_cast<Handler>(m->fn)(obj_, gensym(selector.c_str()), static_cast<int>(copy.size()), copy.data());
}

void Object::sendWords(const std::string& selector, const std::string& words)
{
    sendList(selector, wordsAtoms(words));
}

std::vector<std::string> Object::sent() const
{
    std::vector<std::string> lines;
    for (const Sent& m : state().sent)
        if (m.owner == obj_) lines.push_back(m.text);
    return lines;
}

int Object::inlets() const
{
    // The first signal inlet comes from class_domainsignalin and has no entry in inlets, so it is
    // counted from the class.
    int n = cls_->signalOnset >= 0 ? 1 : 0;
    for (const auto& i : state().inlets)
        if (i->owner == obj_ && i->from == &s_signal) n++;
    return n;
}

int Object::outlets() const
{
    int n = 0;
    for (const auto& o : state().outlets)
        if (o->owner == obj_ && o->type == &s_signal) n++;
    return n;
}

void Object::send(const std::string& selector, t_floatarg arg)
{
    const Method* m = findMethod(cls_, selector);
    if (!m) return fail(cls_->name + " has no method " + selector);
    if (m->args != std::vector<t_atomtype>{A_DEFFLOAT}) return fail(selector + " does not take one float");
    using Handler = void (*)(void*, t_floatarg);
    reinterpret_cast<Handler>(m->fn)(obj_, arg);
}

void Object::send(const std::string& selector) { send(selector, 0); }

// vectors holds the input buffers, then the outputs. They must stay in place as long as perform is
// called, since the scheduled arguments may point into them.
bool Object::dsp(const std::vector<t_sample*>& vectors, int n)
{
    const Method* m = findMethod(cls_, "dsp");
    if (!m) {
        fail(cls_->name + " has no dsp method");
        return false;
    }
    // These signals are gone when dsp returns, so the object's method has to take the buffer
    // pointers and the block size from them during the call.
    std::vector<t_signal> signals(vectors.size());
    std::vector<t_signal*> sp(vectors.size());
    for (size_t i = 0; i < vectors.size(); i++) {
        signals[i] = t_signal{};
        signals[i].s_n = n;
        signals[i].s_vec = vectors[i];
        signals[i].s_sr = state().sampleRate;
        signals[i].s_vecsize = n;
        sp[i] = &signals[i];
    }
    // Entries of other objects or earlier calls may be present, so only growth counts.
    // dsp_add_zero and dsp_add_scalarcopy add no entry: a method that calls nothing else gives
    // false.
    const size_t before = state().dspAdds.size();
    using Dsp = void (*)(void*, t_signal**);
    reinterpret_cast<Dsp>(m->fn)(obj_, sp.data());
    if (state().dspAdds.size() == before) {
        chain_.clear();
        return false;
    }
    const DspAdd& d = state().dspAdds.back();
    // The routine's address goes in word 0 and its arguments follow, the layout a perform routine
    // expects. Being a copy, the chain outlives clearLog.
    chain_.assign(1, reinterpret_cast<t_int>(d.perform));
    chain_.insert(chain_.end(), d.args.begin(), d.args.end());
    return true;
}

void Object::perform()
{
    if (chain_.empty()) return fail("nothing scheduled");
    t_perfroutine f = reinterpret_cast<t_perfroutine>(chain_[0]);
    t_int* next = f(chain_.data());
    // A routine must return the address just past its own words, where Pd would find the next one:
    // with 4 arguments that is w + 5.
    if (next != chain_.data() + chain_.size()) fail("perform routine returned the wrong pointer");
}

std::vector<std::vector<t_sample>> run(Object& o, const std::vector<std::vector<t_sample>>& inputs,
                                    int outputs, int block)
{
    // The first input sets the length, so the others must be at least as long; with no inputs the
    // outputs come back empty.
    const size_t length = inputs.empty() ? 0 : inputs[0].size();
    std::vector<std::vector<t_sample>> ins(inputs.size(), std::vector<t_sample>(block));
    std::vector<std::vector<t_sample>> outs(outputs, std::vector<t_sample>(block));
    std::vector<t_sample*> vectors;
    for (auto& v : ins) vectors.push_back(v.data());
    for (auto& v : outs) vectors.push_back(v.data());
    std::vector<std::vector<t_sample>> result(outputs, std::vector<t_sample>(length));
    // If nothing was scheduled, the result is silence of full length.
    if (!o.dsp(vectors, block)) return result;
    for (size_t start = 0; start < length; start += block) {
        // The last block may be short: 100 samples in blocks of 64 leave n = 36, the other 28
        // input samples are 0, and only 36 output samples are kept.
        const size_t n = std::min<size_t>(block, length - start);
        for (size_t k = 0; k < inputs.size(); k++) {
            std::fill(ins[k].begin(), ins[k].end(), 0.0f);
            std::copy_n(inputs[k].begin() + start, n, ins[k].begin());
        }
        o.perform();
        for (int k = 0; k < outputs; k++) std::copy_n(outs[k].begin(), n, result[k].begin() + start);
    }
    return result;
}

}  // namespace host

// ------------------------------------------------------------ the Pd calls

using host::log;
using host::state;
using host::typesText;

extern "C" {

t_symbol* gensym(const char* name)
{
    // Signal inlets and outlets are recognised by comparing with this address, so no second symbol
    // of that name may be made.
    if (std::strcmp(name, "signal") == 0) return &s_signal;
    auto& symbols = state().symbols;
    auto it = symbols.find(name);
    if (it != symbols.end()) return it->second.get();
    auto text = std::make_unique<char[]>(std::strlen(name) + 1);
    std::strcpy(text.get(), name);
    auto sym = std::make_unique<t_symbol>();
    sym->s_name = text.get();
    // Moving the unique_ptr does not move the characters, so s_name stays valid.
    state().names[name] = std::move(text);
    return (symbols[name] = std::move(sym)).get();
}

t_class* class_new(t_symbol* name, t_newmethod creator, t_method freer, size_t size, int flags,
                   t_atomtype arg1, ...)
{
    va_list ap;
    va_start(ap, arg1);
    auto c = std::make_unique<t_class>();
    c->name = name->s_name;
    c->creator = creator;
    c->freer = freer;
    c->size = size;
    c->flags = flags;
    c->args = host::readTypes(arg1, ap);
    va_end(ap);
    // The name must stay between the first two spaces of this line: orbalib_classes cuts it out
    // there.
    log("class_new " + c->name + " size=" + std::to_string(size) + " flags=" + std::to_string(flags) +
        (freer ? " free" : "") + typesText(c->args));
    state().classes.push_back(std::move(c));
    return state().classes.back().get();
}

void class_addmethod(t_class* c, t_method fn, t_symbol* sel, t_atomtype arg1, ...)
{
    va_list ap;
    va_start(ap, arg1);
    host::Method m{sel->s_name, fn, host::readTypes(arg1, ap)};
    va_end(ap);
    log("class_addmethod " + c->name + " " + m.selector + typesText(m.args));
    c->methods.push_back(m);
}

void class_domainsignalin(t_class* c, int onset)
{
    c->signalOnset = onset;
    log("class_domainsignalin " + c->name + " " + std::to_string(onset));
}

t_pd* pd_new(t_class* c)
{
    // Zeroed memory, with no constructor run: fields start at 0 until the creator sets them. It is
    // released with free, so the two must stay a pair.
    void* x = std::calloc(1, c->size);
    static_cast<t_object*>(x)->ob_pd = c;
    log("pd_new " + c->name);
    return static_cast<t_pd*>(x);
}

t_inlet* inlet_new(t_object* owner, t_pd* dest, t_symbol* from, t_symbol* to)
{
    auto i = std::make_unique<_inlet>(_inlet{owner, dest, from, to});
    // A line ends in "foreign" when the inlet leads to something other than its owner.
    log(std::string("inlet_new ") + (from ? from->s_name : "0") + " " + (to ? to->s_name : "0") +
        (dest == &owner->ob_pd ? "" : " foreign"));
    state().inlets.push_back(std::move(i));
    return state().inlets.back().get();
}

t_outlet* outlet_new(t_object* owner, t_symbol* type)
{
    auto o = std::make_unique<_outlet>(_outlet{owner, type});
    log(std::string("outlet_new ") + (type ? type->s_name : "0"));
    state().outlets.push_back(std::move(o));
    return state().outlets.back().get();
}

void dsp_add(t_perfroutine f, int n, ...)
{
    va_list ap;
    va_start(ap, n);
    host::DspAdd d{f, {}};
    // Each argument is read as a t_int, so the caller must pass values of that width; a plain int
    // may be narrower.
    for (int i = 0; i < n; i++) d.args.push_back(va_arg(ap, t_int));
    va_end(ap);
    log("dsp_add " + std::to_string(n));
    state().dspAdds.push_back(std::move(d));
}

void dsp_addv(t_perfroutine f, int n, t_int* vec)
{
    // Copied, so the caller may release vec straight away.
    host::DspAdd d{f, std::vector<t_int>(vec, vec + n)};
    log("dsp_addv " + std::to_string(n));
    state().dspAdds.push_back(std::move(d));
}

const char* class_getname(const t_class* c) { return c->name.c_str(); }

void dsp_add_zero(t_sample* out, int n)
{
    // Done once, at scheduling, not in each block.
    for (int i = 0; i < n; i++) out[i] = 0;
    log("dsp_add_zero " + std::to_string(n));
}

void dsp_add_scalarcopy(t_float* in, t_sample* out, int n)
{
    // The value is read here once, so a later change of *in does not reach out.
    for (int i = 0; i < n; i++) out[i] = *in;
    log("dsp_add_scalarcopy " + std::to_string(n));
}

namespace {

std::string formatted(const char* fmt, va_list ap)
{
    char buf[1024];
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

}  // namespace

void post(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = formatted(fmt, ap);
    va_end(ap);
    log("post " + text);
    state().console.push_back(text);
}

void pd_free(t_pd* x)
{
    const t_class* c = *x;
    // The class's own free routine runs first, while the record and its inlets and outlets still
    // exist. Clocks are not removed here: that routine must free them, or runClocks would call one
    // with a dead owner.
    if (c->freer) reinterpret_cast<void (*)(void*)>(c->freer)(x);
    auto& s = state();
    t_object* owner = reinterpret_cast<t_object*>(x);
    std::erase_if(s.inlets, [owner](const auto& i) { return i->owner == owner; });
    std::erase_if(s.outlets, [owner](const auto& o) { return o->owner == owner; });
    std::free(x);
}

void pd_error(const void*, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = formatted(fmt, ap);
    va_end(ap);
    log("pd_error " + text);
    // Errors go here and to calls but not to console, which holds only what post printed.
    state().errors.push_back(text);
}

// Control outlets: each message is kept as text with the outlet it left by.
void outlet_anything(t_outlet* o, t_symbol* sel, int argc, t_atom* argv)
{
    // The outlet's number is how many outlets its owner made before it, signal outlets included.
    int index = 0;
    for (const auto& other : state().outlets) {
        if (other.get() == o) break;
        if (other->owner == o->owner) index++;
    }
    std::string text = sel->s_name;
    std::vector<t_float> floats;
    char num[64];
    for (int i = 0; i < argc; i++) {
        // The text has %g's six digits, so the floats are also kept as numbers for exact
        // comparison. A list of 0.5 and a gives "list 0.5 a" and the one float 0.5.
        if (argv[i].a_type == A_FLOAT) floats.push_back(argv[i].a_w.w_float);
        if (argv[i].a_type == A_FLOAT) std::snprintf(num, sizeof num, " %g", argv[i].a_w.w_float);
        else if (argv[i].a_type == A_SYMBOL) std::snprintf(num, sizeof num, " %s", argv[i].a_w.w_symbol->s_name);
        else std::snprintf(num, sizeof num, " ?");
        text += num;
    }
    log("outlet " + std::to_string(index) + " " + text);
    state().sent.push_back({o->owner, index, text, floats});
}

void outlet_float(t_outlet* o, t_float f)
{
    t_atom a;
    SETFLOAT(&a, f);
    outlet_anything(o, gensym("float"), 1, &a);
}

void outlet_list(t_outlet* o, t_symbol*, int argc, t_atom* argv) { outlet_anything(o, gensym("list"), argc, argv); }

t_glist* canvas_getcurrent(void) { return nullptr; }

// The host has no patch: names are relative to the working folder.
t_symbol* canvas_getdir(const t_glist*) { return gensym("."); }

int sys_isabsolutepath(const char* dir) { return dir[0] == '/' || (dir[0] && dir[1] == ':'); }

// The name as given (absolute, or relative to the working folder), then each
// folder of the host's search path.
int canvas_open(const t_canvas*, const char* name, const char* ext, char* dirresult, char** nameresult,
                unsigned int size, int)
{
    // The empty prefix tries the name as given before any folder; the first file that opens wins.
    std::vector<std::string> tries{""};
    for (const auto& f : state().searchPath) tries.push_back(f + "/");
    for (const auto& dir : tries) {
        const std::string full = dir + name + ext;
        const int fd = ::open(full.c_str(), O_RDONLY);
        if (fd < 0) continue;
        const size_t slash = full.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : full.substr(0, slash);
        // Folder and name share one buffer, each with its own end: a/b.wav becomes a, a zero byte,
        // then b.wav, and nameresult points 2 characters in. The open descriptor passes to the
        // caller, who closes it.
        std::snprintf(dirresult, size, "%s", folder.c_str());
        *nameresult = dirresult + folder.size() + 1;
        std::snprintf(*nameresult, size - folder.size() - 1, "%s", full.c_str() + (slash == std::string::npos ? 0 : slash + 1));
        return fd;
    }
    return -1;
}

int sys_close(int fd) { return ::close(fd); }

t_float sys_getsr(void) { return state().sampleRate; }

t_clock* clock_new(void* owner, t_method fn)
{
    state().clocks.push_back(std::make_unique<_clock>(_clock{owner, fn, false, 0}));
    return state().clocks.back().get();
}

void clock_delay(t_clock* c, double delaytime)
{
    c->set = true;
    // Counted from the host's now, which inside a clock routine is the time it runs at. Setting a
    // clock again replaces its earlier time.
    c->when = state().now + delaytime;
}

void clock_unset(t_clock* c) { c->set = false; }

void clock_free(t_clock* c)
{
    std::erase_if(state().clocks, [c](const auto& k) { return k.get() == c; });
}

}  // extern "C"

// Pd's own, which the library asks (weakly) whether an audio device is fed.
extern "C" int audio_isopen(void) { return host::gAudioOpen ? 1 : 0; }
