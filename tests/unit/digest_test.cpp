// Every output sample and every record, over long runs that walk through
// whatever a patch can do to an object, folded into one digest per class and
// creation argument. A run that gives other bits anywhere, in any output
// sample or in any byte of the record's own fields after any block, gives
// another digest than the figures below: a change of the samples is never
// silent.
//
// A run: segments of blocks of 1, 7, 64, 256 or 8191 samples; before each
// segment a few of the class's messages with ordinary, boundary, outside,
// huge and NaN arguments; inputs of noise, silence, tiny values (1e-30 and
// denormals), loud values, and noise with bursts of infinities and NaNs;
// every third segment with the outlets on the inlets' buffers as Pd pairs
// them. Output samples count to the bit, except that a NaN is any NaN.
// "glide" is left out: every run keeps the default pace.
// On x86-64 the record counts to the bit too; on every processor a second
// digest, in which a NaN word of the record is any NaN, must match the one
// taken on x86-64 (ARM's invalid operations give a NaN of the other sign).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "records.h"
#include "registry.h"
#include "support.h"

#include "encode/orbasrc/orbasrc.h"

namespace {

// The messages a run leaves out.
const std::vector<std::string> kLeftOut = {"glide"};

// The record's own fields: from the end of Pd's header to the end of the last
// field of its fixed part (records.h); what the object keeps after that, for
// its own speed, is not part of the behaviour.
struct RecordSpan {
    size_t from, to;
};

RecordSpan spanOf(const std::string& cls)
{
    // orbasrc~'s record (not in records.h): the fields the digest reads;
    // its working values live in its scene, outside the record.
    if (cls == "orbasrc~") return {sizeof(t_object), offsetof(t_orbasrc_tilde, sources) + sizeof(int)};
    const records::Record& r = records::ofClass(cls);
    if (r.fields.empty()) return {0, 0};
    return {r.fixedFrom(), r.fixedTo()};
}

// A class whose creation argument only counts sources of one kind: the
// runs of its first few arguments (one source, two, three: each of its sums).
const std::map<std::string, size_t> kFirstArguments = {{"orbasrc~", 3}};

// 64-bit FNV-1a.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
    }
};

struct Result {
    uint64_t digest;
    uint64_t portable;  // the same with every NaN word of the record as the one NaN
    uint64_t samples;   // output samples folded in, all outlets counted
};

// The record's bytes with every 32-bit word that reads as a float NaN (a NaN
// float, or the upper half of a NaN double) made the one quiet NaN: which NaN
// an invalid operation gives is the processor's choice (x86 sets the sign,
// ARM does not), not the library's arithmetic.
void addPortably(Digest& d, const char* bytes, size_t n)
{
    for (size_t at = 0; at + 4 <= n; at += 4) {
        float v;
        std::memcpy(&v, bytes + at, 4);
        if (std::isnan(v)) v = std::numeric_limits<float>::quiet_NaN();
        d.add(&v, 4);
    }
    d.add(bytes + n / 4 * 4, n % 4);
}

constexpr int kSegments = 400;
const int kBlockSizes[] = {1, 7, 64, 256, 8191};

float argument(std::mt19937& rng)
{
    const float special[] = {0, 1, 0.5f, -0.25f, 1.5f, 1e30f, -1e30f, std::nanf(""), 0.999f, 1e-7f};
    if (rng() % 4 == 0) return special[rng() % 10];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
}

// One segment's inputs, inlet-major.
void fill(std::vector<float>& in, int kind, std::mt19937& rng)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float& v : in) {
        switch (kind) {
        case 0: v = registry::noise(rng); break;
        case 1: v = 0; break;
        case 2: v = registry::noise(rng) * 2e-30f; break;
        case 3: v = registry::noise(rng) * 1e-38f; break;  // denormal floats
        case 4: v = registry::noise(rng) * 6e4f; break;
        default: {
            const uint32_t r = rng() % 200;
            v = r == 0 ? inf : r == 1 ? -inf : r == 2 ? std::nanf("") : registry::noise(rng);
        }
        }
    }
}

Result play(const std::string& cls, float arg)
{
    const RecordSpan span = spanOf(cls);
    host::Object o(cls, arg);
    std::mt19937 rng(20261222u + static_cast<uint32_t>(arg) * 7919u);
    std::vector<std::string> msgs;
    for (const auto& m : registry::messages(cls))
        if (std::find(kLeftOut.begin(), kLeftOut.end(), m) == kLeftOut.end()) msgs.push_back(m);
    const std::vector<std::string> lists = registry::listMessages(cls);
    std::vector<int> pd(o.outlets(), -1);
    for (int j = 0; j < o.outlets() && j < o.inlets(); j++) pd[j] = o.inlets() - 1 - j;
    registry::Runner separate(o), shared(o, pd);

    // ORBALIB_DIGEST_DUMP=DIR writes every word the digest reads to DIR/CLASS-ARG.raw,
    // for finding where two builds part.
    std::FILE* dump = nullptr;
    if (const char* dir = std::getenv("ORBALIB_DIGEST_DUMP"))
        dump = std::fopen((std::string(dir) + "/" + cls + "-" + std::to_string(static_cast<int>(arg)) + ".raw").c_str(), "wb");
    Digest d, portable;
    Result r{0, 0, 0};
    std::vector<float> in, out;
    for (int s = 0; s < kSegments; s++) {
        const int messages = static_cast<int>(rng() % 4);
        for (int m = 0; m < messages && !msgs.empty(); m++) {
            const std::string& sel = msgs[rng() % msgs.size()];
            if (sel != "verbose") o.send(sel, argument(rng));
        }
        // orbasrc~'s list messages, for the classes that have them (the
        // others' streams stay as they were).
        if (!lists.empty() && rng() % 2 == 0) {
            const int count = static_cast<int>(rng() % 5);
            for (int m = 0; m < count; m++) {
                // The selector drawn before the list, on every compiler.
                const std::string& sel = lists[rng() % lists.size()];
                o.sendList(sel, registry::wildList(rng, o.inlets(), argument));
            }
        }
        const int n = kBlockSizes[rng() % 5];
        const int blocks = n == 1 ? 300 : n == 7 ? 100 : n == 8191 ? 1 : 24;
        const int kind = static_cast<int>(rng() % 6);
        registry::Runner& runner = s % 3 == 2 ? shared : separate;
        for (int b = 0; b < blocks; b++) {
            in.resize(static_cast<size_t>(runner.inlets()) * n);
            fill(in, kind, rng);
            if (!runner.block(in, out, n)) break;
            // Which NaN comes out of 0 × inf or inf − inf beside an input NaN
            // (its sign, its payload) depends on the order of the operands,
            // which the compiler may swap, and differs between processors:
            // every NaN sample counts as the one NaN.
            for (float& v : out)
                if (std::isnan(v)) v = std::numeric_limits<float>::quiet_NaN();
            d.add(out.data(), out.size() * sizeof(float));
            d.add(reinterpret_cast<const char*>(o.obj()) + span.from, span.to - span.from);
            portable.add(out.data(), out.size() * sizeof(float));
            addPortably(portable, reinterpret_cast<const char*>(o.obj()) + span.from, span.to - span.from);
            if (dump) {
                std::fwrite(out.data(), sizeof(float), out.size(), dump);
                std::fwrite(reinterpret_cast<const char*>(o.obj()) + span.from, 1, span.to - span.from, dump);
            }
            r.samples += out.size();
        }
    }
    if (dump) std::fclose(dump);
    r.digest = d.h;
    r.portable = portable.h;
    return r;
}

struct Expected {
    const char* cls;
    float arg;
    uint64_t digest;
};

// The portable digests of the same runs, taken on x86-64 and checked on
// every processor.
const Expected kPortable[] = {
    {"orbapan~", 0, 0xe0d5b6c65ea8c233},
    {"orbadec~", 0, 0x064079359eb6fdf7},
    {"orbadec~", 1, 0x75be659d6268e3c0},
    {"orbadec~", 2, 0x44df238802dd282a},
    {"orbadec~", 3, 0x54e3ccd59bc21f13},
    {"orbadec~", 4, 0xcfd8d8d8370ab399},
    {"orbadec~", 5, 0xe35eb08991d4ea54},
    {"orbadec~", 6, 0xd9a8de1bec90ef9f},
    {"orbadec~", 7, 0x2514daddc75dca8a},
    {"orbamic~", 0, 0x5079403f22d18069},
    {"orbaproc~", 0, 0xeb59d1262e58c73c},
    {"orbaproc~", 1, 0xe8feafeb92c1a3ec},
    {"orbaproc~", 2, 0xb9f6eac22185e976},
    {"orbaproc~", 3, 0x2a10493ac995957f},
    {"orbaproc~", 4, 0x9cbccd1377ff2bd5},
    {"orbaproc~", 5, 0x5b03ed711ba6909d},
    {"orbazoom~", 0, 0x94fe88452ff850a2},
    {"orbaplane~", 0, 0xcb399a76a6285eb6},
    {"orba2s~", 0, 0x9a4792847192f999},
    // orbasrc~'s: its list messages in every run, its record's own fields
    // x_f, verbose, glideMs and sources.
    {"orbasrc~", 0, 0x45692d97d1e30f65},  // 5612824 samples
    {"orbasrc~", 2, 0xa031673225ad1ee1},  // 5569792 samples
    {"orbasrc~", 3, 0x20b02c6eadb28635},  // 5234776 samples
};

// The same runs to the bit on x86-64, NaN words of the record included;
// the output samples counted in each run beside it.
const Expected kExact[] = {
    {"orbapan~", 0, 0xc2d71bd96833af20},  // 5444116 samples
    {"orbadec~", 0, 0x2e5b9f0ee8dff84f},  // 11744024 samples
    {"orbadec~", 1, 0x7a56b753e9ed0958},  // 5395332 samples
    {"orbadec~", 2, 0x2ea545a48958c472},  // 5775212 samples
    {"orbadec~", 3, 0x3ab0af13e33cec13},  // 8300664 samples
    {"orbadec~", 4, 0x2b85aae4c1ab3cd1},  // 10704688 samples
    {"orbadec~", 5, 0x590d27b126f5738c},  // 10948360 samples
    {"orbadec~", 6, 0x908408f2fe9879f7},  // 2482066 samples
    {"orbadec~", 7, 0x3a512602f1ace60a},  // 2402040 samples
    {"orbamic~", 0, 0xc61377277e21f0ca},  // 2624044 samples
    {"orbaproc~", 0, 0x0f76bc04a62c43be},  // 5751392 samples
    {"orbaproc~", 1, 0xc253bf1ae5be7e42},  // 5485448 samples
    {"orbaproc~", 2, 0x07de1d65bdbdf183},  // 5858880 samples
    {"orbaproc~", 3, 0xc9b5a8d29695519c},  // 5412452 samples
    {"orbaproc~", 4, 0x951ef3b79f2c60f6},  // 5442784 samples
    {"orbaproc~", 5, 0xd4829182bc7fd6ab},  // 5049028 samples
    {"orbazoom~", 0, 0x18396567ed1f55d2},  // 5751392 samples
    {"orbaplane~", 0, 0xb47033fa7f33b2af},  // 5751392 samples
    {"orba2s~", 0, 0xe46a786954285d78},  // 9695420 samples
    {"orbasrc~", 0, 0x45692d97d1e30f65},  // 5612824 samples
    {"orbasrc~", 2, 0xa031673225ad1ee1},  // 5569792 samples
    {"orbasrc~", 3, 0x20b02c6eadb28635},  // 5234776 samples
};

class Digests : public Loaded {};

TEST_F(Digests, EveryOutputSampleAndRecordAsTheFigures)
{
    const std::vector<std::string> names = registry::classNames();
    host::load();
    uint64_t total = 0;
    for (const std::string& cls : names) {
        if (spanOf(cls).to == 0) continue;  // figures for the published records' classes and orbasrc~
        std::vector<float> args = registry::distinctArguments(cls);
        if (kFirstArguments.count(cls)) args.resize(std::min(args.size(), kFirstArguments.at(cls)));
        for (float arg : args) {
            const Result r = play(cls, arg);
            total += r.samples;
            std::printf("    {\"%s\", %g, 0x%016" PRIx64 "},  // %" PRIu64 " samples; portable 0x%016" PRIx64 "\n",
                        cls.c_str(), arg, r.digest, r.samples, r.portable);
            bool known = false;
#if defined(__x86_64__)
            // To the bit, NaN words of the record included.
            for (const Expected& e : kExact)
                if (cls == e.cls && arg == e.arg) {
                    known = true;
                    EXPECT_EQ(r.digest, e.digest) << cls << " " << arg;
                }
            EXPECT_TRUE(known) << cls << " " << arg << " has no exact figure";
#endif
            known = false;
            for (const Expected& e : kPortable)
                if (cls == e.cls && arg == e.arg) {
                    known = true;
                    EXPECT_EQ(r.portable, e.digest) << cls << " " << arg << " (portable)";
                }
            EXPECT_TRUE(known) << cls << " " << arg << " has no portable figure";
        }
    }
    std::printf("    %" PRIu64 " output samples in all\n", total);
}

}  // namespace
