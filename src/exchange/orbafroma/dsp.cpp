/*
 * Turns four capsule signals into W X Y Z, chunk by chunk: optional delay lines, a 4 x 4 matrix,
 * then a FIR filter per output. configure() and prepare() only fill pending_; process() copies it
 * into active_ before its first chunk, so one block never mixes two designs. Filter histories and
 * delay lines carry over between chunks and blocks until reset() or takeOver() clears them.
 */
#include "dsp.h"

#include <cmath>
#include <cstring>

#include "engine/chunks.h"
#include "engine/wide.h"

namespace orba::froma {

void Processor::configure(const Config& c)
{
    config_ = c;
    // Before prepare() the rate is 0, so the configuration is only kept and prepare() designs it.
    if (rate_ > 0) {
        pending_ = design(c, rate_);
        hasPending_ = true;
    }
}

void Processor::prepare(const Setup& setup)
{
    const double rate = setup.sampleRate > 0 ? setup.sampleRate : 44100;
    if (rate == rate_) return;
    rate_ = rate;
    pending_ = design(config_, rate_);
    hasPending_ = true;
}

void Processor::reset()
{
    std::memset(fir_, 0, sizeof fir_);
    std::memset(line_, 0, sizeof line_);
    pos_ = 0;
}

// A new length of filter starts from silence; so does a delay line that
// had been idle.
void Processor::takeOver()
{
    // The history fills the first taps - 1 places, so another length would read old samples at the
    // wrong offsets.
    if (pending_.taps != active_.taps) std::memset(fir_, 0, sizeof fir_);
    if (pending_.delays && !active_.delays) std::memset(line_, 0, sizeof line_);
    active_ = pending_;
    hasPending_ = false;
}

namespace {

template <class Sample>
ORBA_WIDE void filterChunk(const double* h, int taps, double* buf, const double* x, int len, Sample* out)
{
    // With 17 taps, buf[0..15] is history and new samples start at buf[16].
    double* fresh = buf + taps - 1;
    for (int i = 0; i < len; i++) fresh[i] = x[i];
    for (int i = 0; i < len; i++) {
        double acc = 0;
        // Runs oldest sample first; the taps are symmetric, so this equals convolution.
        for (int k = 0; k < taps; k++) acc += h[k] * buf[i + k];
        out[i] = static_cast<Sample>(acc);
    }
    // The ranges overlap when len is below taps - 1, hence memmove.
    std::memmove(buf, buf + len, sizeof(double) * (taps - 1));
}

}  // namespace

template <class Sample>
ORBA_WIDE void Processor::process(const Sample* const* in, Sample* const* out, int n)
{
    if (hasPending_) takeOver();
    const Setting& s = active_;
    constexpr unsigned mask = kLine - 1;
    int wild = 0;
    inChunks<kChunk>(n, [&](int start, auto len) {
        for (int q = 0; q < kCapsules; q++)
            for (int i = 0; i < len; i++) wild |= !(std::fabs(in[q][start + i]) <= kWildInput);
        // Every input of the chunk is read before any output is written.
        double cap[kCapsules][kChunk];
        if (!s.delays) {
            for (int q = 0; q < kCapsules; q++)
                for (int i = 0; i < len; i++) cap[q][i] = in[q][start + i];
        } else {
            for (int q = 0; q < kCapsules; q++) {
                double* line = line_[q];
                for (int i = 0; i < len; i++) line[(pos_ + i) & mask] = in[q][start + i];
                const double* t = s.delayTap[q];
                const unsigned back = static_cast<unsigned>(s.delayWhole[q]);
                for (int i = 0; i < len; i++) {
                    // Unsigned wrap-around is harmless, as kLine is a power of two. An undelayed
                    // capsule has whole 0 and weights 0 1 0 0, so it reads one sample back, in
                    // step with the others.
                    const unsigned at = pos_ + i - back;
                    cap[q][i] = t[0] * line[at & mask] + t[1] * line[(at - 1) & mask] +
                                t[2] * line[(at - 2) & mask] + t[3] * line[(at - 3) & mask];
                }
            }
            pos_ += static_cast<unsigned>(len);
        }
        double b[4][kChunk];
        for (int r = 0; r < 4; r++) {
            const double* m = s.matrix[r];
            for (int i = 0; i < len; i++)
                b[r][i] = m[0] * cap[0][i] + m[1] * cap[1][i] + m[2] * cap[2][i] + m[3] * cap[3][i];
        }
        filterChunk(s.w, s.taps, fir_[0], b[0], len, out[0] + start);
        for (int r = 1; r < 4; r++) filterChunk(s.xyz, s.taps, fir_[r], b[r], len, out[r] + start);
    });
    // A block with an input beyond any signal (or not a number) leaves the
    // filters and delays to start again from silence at the next.
    if (wild) reset();
}

// The template's body is here, so other sources link to this instantiation.
template void Processor::process(const HostSample* const* in, HostSample* const* out, int n);

}  // namespace orba::froma
