// orbalib_samples: long runs of every object through the host layer, one
// digest of their output samples a line, to compare builds for different
// processors bit for bit (scripts/cross.sh runs it natively and under
// qemu-user).
//
//   orbalib_samples [DIR]   digests on stdout; with DIR, each run's samples
//                           as raw little-endian floats in DIR/RUN.f32 too
//
// Two runs per object and creation argument (or word: orbabin~'s parametric
// mode is a subject of its own): "still", its start settings
// held (the glides come to rest and the resting loops take over), and
// "moving", every message swept through its range every 32 blocks. Inputs
// are noise from integer arithmetic. Then "libm" lines digest the system's
// sin, cos, pow and log over the arguments the conversions give them, so
// that a difference in a run can be told apart from one in the maths
// library.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "unit/registry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 64;
constexpr int kBlocks = 16384;  // 1048576 samples, about 24 s at 44.1 kHz

struct Digest {
    uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bits
    void add(const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
    }
};

// Input noise from integer arithmetic alone, the same on every processor.
struct Noise {
    uint32_t s;
    float next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(s >> 8) - (1 << 23)) / (1 << 24);
    }
};

void report(const std::string& name, const Digest& d, size_t values)
{
    std::printf("%-28s %016llx %zu\n", name.c_str(), static_cast<unsigned long long>(d.h), values);
}

void runObject(const std::string& subject, float arg, bool moving, const char* dir)
{
    const auto object = registry::make(subject, arg);
    host::Object& o = *object;
    registry::Runner r(o);
    const auto messages = registry::messages(registry::classOf(subject));
    Noise noise{0x2545f491u};
    std::vector<t_sample> in(static_cast<size_t>(r.inlets()) * kBlock), out;
    Digest d;
    std::FILE* f = nullptr;
    char tag[64];
    std::string name = subject;
    std::replace(name.begin(), name.end(), ' ', '.');  // a word on the line, a file name
    std::snprintf(tag, sizeof tag, "%s.%d.%s", name.c_str(), static_cast<int>(arg), moving ? "moving" : "still");
    if (dir) f = std::fopen((std::string(dir) + "/" + tag + ".f32").c_str(), "wb");
    for (int b = 0; b < kBlocks; b++) {
        if (moving && b % 32 == 0)
            for (size_t k = 0; k < messages.size(); k++)
                if (messages[k] != "verbose")
                    o.send(messages[k], static_cast<float>(((b / 32) * 7 + k * 3) % 17) / 16.0f);
        for (auto& v : in) v = noise.next();
        r.block(in, out, kBlock);
        d.add(out.data(), out.size() * sizeof(float));
        if (f) std::fwrite(out.data(), sizeof(float), out.size(), f);
    }
    if (f) std::fclose(f);
    report(tag, d, static_cast<size_t>(kBlocks) * out.size());
}

// The functions the conversions call, on the arguments they call them with:
// angles 2 pi k / 65536 of a 0..1 message, powers of ten of dB / 20 over
// the gain laws' ranges, logarithms of distance ratios.
void runLibm(const char* dir)
{
    struct Sweep {
        const char* name;
        double (*f)(double);
    };
    const Sweep sweeps[] = {
        {"libm.sin", [](double k) { return std::sin(2 * kPi * k / 65536); }},
        {"libm.cos", [](double k) { return std::cos(2 * kPi * k / 65536); }},
        {"libm.pow10", [](double k) { return std::pow(10.0, -6 + 6 * k / 65536); }},
        {"libm.log", [](double k) { return std::log((k + 1) / 655.36); }},
    };
    for (const auto& s : sweeps) {
        Digest d;
        std::vector<double> v;
        for (int k = 0; k <= 65536; k++) v.push_back(s.f(k));
        d.add(v.data(), v.size() * sizeof(double));
        if (dir) {
            std::FILE* f = std::fopen((std::string(dir) + "/" + s.name + ".f64").c_str(), "wb");
            if (f) {
                std::fwrite(v.data(), sizeof(double), v.size(), f);
                std::fclose(f);
            }
        }
        report(s.name, d, v.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* dir = argc > 1 ? argv[1] : nullptr;
    const auto subjects = registry::subjects();
    host::load();
    for (const auto& subject : subjects) {
        const std::string cls = registry::classOf(subject);
        for (float arg : registry::distinctArguments(cls))
            for (bool moving : {false, true})
                if (!moving || !registry::messages(cls).empty()) runObject(subject, arg, moving, dir);
    }
    host::reset();
    runLibm(dir);
    return 0;
}
