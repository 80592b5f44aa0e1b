// What the library registered, read back from the host, so that the stress
// tests cover every class that exists without naming them: the classes, their
// float messages, the creation arguments that make a different object, and a
// runner that performs an object on blocks of any size, with or without an
// outlet sharing an inlet's buffer.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"

namespace registry {

// Every signal class (one with a DSP method) the loader registered, in
// registration order; control classes have tests of their own. Loads the library.
inline std::vector<std::string> classNames()
{
    host::load();
    std::vector<std::string> names;
    const std::string tag = "class_new ";
    for (const auto& c : host::calls()) {
        if (c.rfind(tag, 0) != 0) continue;
        std::string name = c.substr(tag.size(), c.find(' ', tag.size()) - tag.size());
        if (host::findMethod(host::findClass(name), "dsp")) names.push_back(name);
    }
    host::reset();
    return names;
}

// The stress tests' subjects: every signal class, then each object a
// creation word makes that no number does (orbabin~'s parametric mode), as
// "CLASS WORD". Loads the library.
inline std::vector<std::string> subjects()
{
    std::vector<std::string> s = classNames();
    if (std::find(s.begin(), s.end(), "orbabin~") != s.end()) s.push_back("orbabin~ sharp");
    return s;
}

inline std::string classOf(const std::string& subject) { return subject.substr(0, subject.find(' ')); }

// An object of the subject: of its class with the creation argument `arg`,
// or for a variant with its word in place of the number.
inline std::unique_ptr<host::Object> make(const std::string& subject, float arg)
{
    const size_t space = subject.find(' ');
    if (space == std::string::npos) return std::make_unique<host::Object>(subject, arg);
    return std::make_unique<host::Object>(subject.substr(0, space), subject.substr(space + 1));
}

// gtest parameter names allow only letters, digits and underscores.
inline std::string testName(const std::string& cls)
{
    std::string s;
    for (char ch : cls) s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return s;
}

// The class's float messages, in registration order ("dsp" is not one).
inline std::vector<std::string> messages(const std::string& cls)
{
    std::vector<std::string> sel;
    for (const auto& m : host::findClass(cls)->methods)
        if (m.args == std::vector<t_atomtype>{A_DEFFLOAT}) sel.push_back(m.selector);
    return sel;
}

// The class's list messages (A_GIMME), in registration order: orbasrc~'s
// per-source ones, "SEL I V ...", the source's number first.
inline std::vector<std::string> listMessages(const std::string& cls)
{
    std::vector<std::string> sel;
    for (const auto& m : host::findClass(cls)->methods)
        if (m.args == std::vector<t_atomtype>{A_GIMME}) sel.push_back(m.selector);
    return sel;
}

inline t_atom number(float v)
{
    t_atom a;
    SETFLOAT(&a, v);
    return a;
}

// Each list message once for every source (one per signal inlet) with
// ordinary values: each 0 or one of -90..90 (0 for about half, so that a
// 0|1 switch is off for about half the sources). A handler that takes fewer
// values ignores the rest.
inline void sendOrdinaryLists(host::Object& o, const std::vector<std::string>& sels, std::mt19937& rng)
{
    for (const auto& sel : sels)
        for (int k = 1; k <= o.inlets(); k++) {
            std::vector<t_atom> a = {number(static_cast<float>(k))};
            for (int v = 0; v < 3; v++)
                a.push_back(number(std::bernoulli_distribution(0.5)(rng)
                                       ? 0.0f
                                       : std::uniform_real_distribution<float>(-90, 90)(rng)));
            o.sendList(sel, a);
        }
}

// An arbitrary list: 0 to 5 atoms, each a source number (0 to one past the
// last, or a fraction), a value from `value`, or a word.
template <class Value>
std::vector<t_atom> wildList(std::mt19937& rng, int sources, Value value)
{
    std::vector<t_atom> a(std::uniform_int_distribution<int>(0, 5)(rng));
    for (t_atom& at : a) {
        switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
        case 0: SETSYMBOL(&at, gensym("left")); break;
        case 1: {
            // Two draws, in this order on every compiler.
            const int k = std::uniform_int_distribution<int>(0, sources + 1)(rng);
            at = number(static_cast<float>(k) + (rng() % 4 == 0 ? 0.5f : 0.0f));
            break;
        }
        case 2: at = number(std::uniform_real_distribution<float>(-720, 720)(rng)); break;
        default: at = number(value(rng));
        }
    }
    // Most lists begin with a source's number, as a patch sends them.
    if (!a.empty() && rng() % 3 != 0) a[0] = number(std::uniform_int_distribution<int>(1, sources)(rng));
    return a;
}

// What makes two objects of one class different: their signal counts, the
// routine their DSP method schedules and what they post at creation.
struct Shape {
    int inlets = 0, outlets = 0;
    t_perfroutine perform = nullptr;
    std::vector<std::string> console;
    bool operator==(const Shape&) const = default;
};

inline Shape shapeOf(host::Object& o, const std::vector<std::string>& console)
{
    Shape s{o.inlets(), o.outlets(), nullptr, console};
    std::vector<std::vector<t_sample>> buffers(s.inlets + s.outlets, std::vector<t_sample>(64));
    std::vector<t_sample*> vecs;
    for (auto& b : buffers) vecs.push_back(b.data());
    if (o.dsp(vecs, 64)) s.perform = host::dspAdds().back().perform;
    return s;
}

// The creation arguments 0, 1, 2, ... up to 15 that give an object unlike
// those of the smaller arguments (a layout, an order); classes that ignore
// their argument get {0}. The library must be loaded.
inline std::vector<float> distinctArguments(const std::string& cls)
{
    std::vector<float> args;
    std::vector<Shape> seen;
    for (int a = 0; a < 16; a++) {
        host::clearLog();
        host::Object o(cls, static_cast<float>(a));
        const Shape s = shapeOf(o, host::console());
        if (std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
        seen.push_back(s);
        args.push_back(static_cast<float>(a));
    }
    return args;
}

// Runs the host's clocks until none is set any more (at most 10 minutes, a
// hang), so that a class that loads on a worker thread has taken over what
// it loaded, the same in every run, before its first block.
inline void settle()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (host::runClocks() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// An object with DSP scheduled on buffers of its own; `share[j]` >= 0 makes
// outlet j use the buffer of that inlet, as Pd may do.
class Runner {
public:
    Runner(host::Object& o, std::vector<int> share = {}) : o_(o), share_(std::move(share))
    {
        settle();
        inlets_ = o.inlets();
        outlets_ = o.outlets();
        share_.resize(outlets_, -1);
    }
    int inlets() const { return inlets_; }
    int outlets() const { return outlets_; }

    // One block of n samples: `in` holds inlets × n samples (inlet-major), the
    // outputs come back in `out` (outlets × n). Reschedules DSP when n changes.
    // Returns false if the class scheduled nothing.
    bool block(const std::vector<float>& in, std::vector<float>& out, int n)
    {
        if (n != n_ || buffers_.empty()) {
            // Exactly n samples each (no spare for n = 0 either): under
            // AddressSanitizer a routine that strays past its block is caught.
            buffers_.clear();
            for (int k = 0; k < inlets_ + outlets_; k++) buffers_.emplace_back(new t_sample[n]);
            std::vector<t_sample*> vecs;
            for (int k = 0; k < inlets_ + outlets_; k++) vecs.push_back(buffers_[k].get());
            for (int j = 0; j < outlets_; j++)
                if (share_[j] >= 0) vecs[inlets_ + j] = buffers_[share_[j]].get();
            scheduled_ = o_.dsp(vecs, n);
            n_ = n;
        }
        out.assign(static_cast<size_t>(outlets_) * n, 0.0f);
        if (!scheduled_) return false;
        for (int k = 0; k < inlets_; k++) std::copy_n(in.begin() + k * n, n, buffers_[k].get());
        // A fresh pattern in the outlets, so that a routine that leaves an
        // output sample unwritten is seen.
        for (int j = 0; j < outlets_; j++)
            if (share_[j] < 0) std::fill_n(buffers_[inlets_ + j].get(), n, 7.25f);
        o_.perform();
        for (int j = 0; j < outlets_; j++)
            std::copy_n(buffers_[share_[j] >= 0 ? share_[j] : inlets_ + j].get(), n, out.begin() + j * n);
        return true;
    }

private:
    host::Object& o_;
    std::vector<int> share_;
    int inlets_ = 0, outlets_ = 0, n_ = -1;
    bool scheduled_ = false;
    std::vector<std::unique_ptr<t_sample[]>> buffers_;
};

// Noise in -0.5..0.5, the same for the same generator state.
inline float noise(std::mt19937& rng)
{
    return std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
}

}  // namespace registry
