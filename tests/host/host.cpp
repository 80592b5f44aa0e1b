#include "host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

extern "C" void orbalib_tilde_setup(void);

// Pd's own symbol for "signal"; gensym("signal") returns it, as in Pd.
t_symbol s_signal = {"signal", nullptr, nullptr};

namespace host {

// The tests replace this with one that fails the running test.
__attribute__((weak)) void fail(const std::string& what)
{
    std::fprintf(stderr, "host: %s\n", what.c_str());
    std::abort();
}

namespace {

struct State {
    std::map<std::string, std::unique_ptr<t_symbol>> symbols;
    std::map<std::string, std::unique_ptr<char[]>> names;
    std::vector<std::unique_ptr<t_class>> classes;
    std::vector<std::unique_ptr<_inlet>> inlets;
    std::vector<std::unique_ptr<_outlet>> outlets;
    std::vector<std::string> calls;
    std::vector<std::string> console;
    std::vector<DspAdd> dspAdds;
    float sampleRate = 44100;
};

State& state()
{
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
    State& s = state();
    s.classes.clear();
    s.inlets.clear();
    s.outlets.clear();
    s.dspAdds.clear();
    s.calls.clear();
    s.console.clear();
    s.sampleRate = 44100;
}

void setSampleRate(float sr) { state().sampleRate = sr; }

void load()
{
    reset();
    orbalib_tilde_setup();
}

const std::vector<std::string>& calls() { return state().calls; }
const std::vector<std::string>& console() { return state().console; }
const std::vector<DspAdd>& dspAdds() { return state().dspAdds; }

void clearLog()
{
    state().calls.clear();
    state().console.clear();
    state().dspAdds.clear();
}

t_class* findClass(const std::string& name)
{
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

Object::Object(const std::string& className, t_floatarg arg)
{
    cls_ = findClass(className);
    if (!cls_) {
        fail("no class " + className);
        std::abort();
    }
    using Creator = void* (*)(t_floatarg);
    obj_ = static_cast<t_object*>(reinterpret_cast<Creator>(cls_->creator)(arg));
}

Object::~Object()
{
    State& s = state();
    std::erase_if(s.inlets, [this](const auto& i) { return i->owner == obj_; });
    std::erase_if(s.outlets, [this](const auto& o) { return o->owner == obj_; });
    std::free(obj_);
}

int Object::inlets() const
{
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

bool Object::dsp(const std::vector<t_sample*>& vectors, int n)
{
    const Method* m = findMethod(cls_, "dsp");
    if (!m) {
        fail(cls_->name + " has no dsp method");
        return false;
    }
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
    const size_t before = state().dspAdds.size();
    using Dsp = void (*)(void*, t_signal**);
    reinterpret_cast<Dsp>(m->fn)(obj_, sp.data());
    if (state().dspAdds.size() == before) {
        chain_.clear();
        return false;
    }
    const DspAdd& d = state().dspAdds.back();
    chain_.assign(1, reinterpret_cast<t_int>(d.perform));
    chain_.insert(chain_.end(), d.args.begin(), d.args.end());
    return true;
}

void Object::perform()
{
    if (chain_.empty()) return fail("nothing scheduled");
    t_perfroutine f = reinterpret_cast<t_perfroutine>(chain_[0]);
    t_int* next = f(chain_.data());
    if (next != chain_.data() + chain_.size()) fail("perform routine returned the wrong pointer");
}

std::vector<std::vector<float>> run(Object& o, const std::vector<std::vector<float>>& inputs,
                                    int outputs, int block)
{
    const size_t length = inputs.empty() ? 0 : inputs[0].size();
    std::vector<std::vector<float>> ins(inputs.size(), std::vector<float>(block));
    std::vector<std::vector<float>> outs(outputs, std::vector<float>(block));
    std::vector<t_sample*> vectors;
    for (auto& v : ins) vectors.push_back(v.data());
    for (auto& v : outs) vectors.push_back(v.data());
    std::vector<std::vector<float>> result(outputs, std::vector<float>(length));
    if (!o.dsp(vectors, block)) return result;
    for (size_t start = 0; start < length; start += block) {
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
    if (std::strcmp(name, "signal") == 0) return &s_signal;
    auto& symbols = state().symbols;
    auto it = symbols.find(name);
    if (it != symbols.end()) return it->second.get();
    auto text = std::make_unique<char[]>(std::strlen(name) + 1);
    std::strcpy(text.get(), name);
    auto sym = std::make_unique<t_symbol>();
    sym->s_name = text.get();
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
    void* x = std::calloc(1, c->size);
    static_cast<t_object*>(x)->ob_pd = c;
    log("pd_new " + c->name);
    return static_cast<t_pd*>(x);
}

t_inlet* inlet_new(t_object* owner, t_pd* dest, t_symbol* from, t_symbol* to)
{
    auto i = std::make_unique<_inlet>(_inlet{owner, dest, from, to});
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
    for (int i = 0; i < n; i++) d.args.push_back(va_arg(ap, t_int));
    va_end(ap);
    log("dsp_add " + std::to_string(n));
    state().dspAdds.push_back(std::move(d));
}

void post(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    log(std::string("post ") + buf);
    state().console.push_back(buf);
}

}  // extern "C"
