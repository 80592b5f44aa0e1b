#include "scene.h"

#include <algorithm>
#include <cmath>

#include "engine/constants.h"
#include "engine/denormal.h"
#include "engine/wide.h"

namespace orba::scene {

namespace {

// acc[c][i] += the gain c of G resting sources times their sample i, summed
// in the order of the list, so that each accumulator is loaded and stored
// once for the group.
template <int G, class Sample>
ORBA_INLINE inline void addGroup(double (*acc)[kChunk], const Sample* const* in, int start, int len,
                                 const int* list, const double* const* gains)
{
    const Sample* x[G];
    double g[4][G];
    for (int j = 0; j < G; j++) {
        x[j] = in[list[j]] + start;
        for (int c = 0; c < 4; c++) g[c][j] = gains[c][list[j]];
    }
    for (int i = 0; i < len; i++) {
        double u[G];
        for (int j = 0; j < G; j++) u[j] = x[j][i];
        for (int c = 0; c < 4; c++) {
            double sum = g[c][0] * u[0];
            for (int j = 1; j < G; j++) sum += g[c][j] * u[j];
            acc[c][i] += sum;
        }
    }
}

// A chunk's sums: the offset against denormals, then the resting sources
// four at a time (the rest in a pair and a single one). The loops across
// samples in vector lanes.
template <class Sample>
ORBA_WIDE void addResting(double (*acc)[kChunk], const Sample* const* in, int start, int len,
                          const int* list, int count, const double* const* gains)
{
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < len; i++) acc[c][i] = kAntiDenormal;
    int p = 0;
    for (; p + 4 <= count; p += 4) addGroup<4>(acc, in, start, len, list + p, gains);
    if (p + 2 <= count) {
        addGroup<2>(acc, in, start, len, list + p, gains);
        p += 2;
    }
    if (p < count) addGroup<1>(acc, in, start, len, list + p, gains);
}

// The sums as the chunk's output samples.
template <class Sample>
ORBA_WIDE void toSamples(const double (*acc)[kChunk], Sample* const* out, int start, int len)
{
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < len; i++) out[c][start + i] = static_cast<Sample>(acc[c][i]);
}

// An angle's next arc segment (arc.h), `len` samples long: where it stands
// now as a cosine and a sine, and its equal turn a sample (`keepPow` the
// step's keep to the power len). An angle that has arrived stands exactly on
// its set value and does not turn.
void segment(Arc& a, double set, double keepPow, int len, double& c, double& s, double& cStep, double& sStep)
{
    a.state = Arc::moving;
    const double from = a.angle;
    if (nextSegment(a, set, keepPow, len, cStep, sStep)) {
        c = std::cos(from);
        s = std::sin(from);
        return;
    }
    cStep = 1;
    sStep = 0;
    c = std::cos(set);
    s = std::sin(set);
}

// Four moving sources side by side, one in each lane of a vector (GCC's
// generic vectors: AVX2 registers where the processor has them, pairs of
// SSE2 ones or plain doubles elsewhere; the same IEEE operations in every
// lane), so that their steps run together: the amplitudes (into W, along
// the direction) with their targets' shares, the cosines and sines of
// azimuth and elevation with their turns a sample, and the inputs. A lane
// without a source has amplitudes 0 and silence for its input.
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));

// Lanes of two vectors picked into one (0..3 the first's, 4..7 the second's).
#if defined(__clang__)
#define ORBA_PICK(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
typedef long long Pick __attribute__((vector_size(4 * sizeof(long long))));
#define ORBA_PICK(a, b, i, j, k, l) __builtin_shuffle(a, b, Pick{i, j, k, l})
#endif

template <class Sample>
struct Lanes {
    Quad w, d, ca, sa, ce, se;
    Quad ws, ds, cas, sas, ces, ses;
    const Sample* x[4];
};

// The lanes' sources sample by sample into the sums: each sample's products
// (lanes the sources, then turned so that lanes are W X Y Z), summed over
// the sources in lane order, then one step of every working value.
template <class Sample>
ORBA_WIDE void addMoving(double (*acc)[kChunk], Lanes<Sample>& lanes, double keep, int len)
{
    Quad w = lanes.w, d = lanes.d, ca = lanes.ca, sa = lanes.sa, ce = lanes.ce, se = lanes.se;
    const Quad ws = lanes.ws, ds = lanes.ds, cas = lanes.cas, sas = lanes.sas, ces = lanes.ces, ses = lanes.ses;
    const Quad kp = {keep, keep, keep, keep};
    const Sample *x0 = lanes.x[0], *x1 = lanes.x[1], *x2 = lanes.x[2], *x3 = lanes.x[3];
    for (int i = 0; i < len; i++) {
        const Quad u = {x0[i], x1[i], x2[i], x3[i]};
        const Quad dc = d * ce;
        const Quad gw = w * u, gx = dc * ca * u, gy = dc * sa * u, gz = d * se * u;
        // The 4 × 4 turned: t_j holds source j's W X Y Z.
        const Quad lo0 = ORBA_PICK(gw, gx, 0, 4, 2, 6);
        const Quad hi0 = ORBA_PICK(gw, gx, 1, 5, 3, 7);
        const Quad lo1 = ORBA_PICK(gy, gz, 0, 4, 2, 6);
        const Quad hi1 = ORBA_PICK(gy, gz, 1, 5, 3, 7);
        const Quad t0 = ORBA_PICK(lo0, lo1, 0, 1, 4, 5);
        const Quad t1 = ORBA_PICK(hi0, hi1, 0, 1, 4, 5);
        const Quad t2 = ORBA_PICK(lo0, lo1, 2, 3, 6, 7);
        const Quad t3 = ORBA_PICK(hi0, hi1, 2, 3, 6, 7);
        const Quad sum = ((t0 + t1) + t2) + t3;
        for (int c = 0; c < 4; c++) acc[c][i] += sum[c];
        w = w * kp + ws;
        d = d * kp + ds;
        const Quad c = ca * cas - sa * sas;
        sa = sa * cas + ca * sas;
        ca = c;
        const Quad e = ce * ces - se * ses;
        se = se * ces + ce * ses;
        ce = e;
    }
    lanes.w = w, lanes.d = d, lanes.ca = ca, lanes.sa = sa, lanes.ce = ce, lanes.se = se;
}

template <class Sample>
const Sample kSilence[kChunk] = {};

// A working amplitude that glides to an exact 0 arrives below the offset
// every sum carries (denormal.h), and stays there.
inline double arrived(double v, double target)
{
    return target == 0 && std::fabs(v) < kAntiDenormal ? 0.0 : v;
}

}  // namespace

Scene::Scene(int sources) : n_(std::clamp(sources, 1, kMostSources))
{
    for (auto* v : {&azSet_, &elSet_, &dist_, &level_, &wTarget_, &dTarget_, &w_, &d_, &ca_, &sa_, &ce_,
                    &se_, &caStep_, &saStep_, &ceStep_, &seStep_, &gw_, &gx_, &gy_, &gz_})
        v->assign(n_, 0.0);
    muted_.assign(n_, 0);
    az_.assign(n_, Arc{});
    el_.assign(n_, Arc{});
    state_.assign(n_, moving);
    resting_.reserve(n_);
    moving_.reserve(n_);
    glide(0);
    reset();
}

void Scene::reset()
{
    for (int k = 0; k < n_; k++) {
        azSet_[k] = elSet_[k] = 0;
        dist_[k] = kReferenceRadius;
        level_[k] = 1;
        muted_[k] = 0;
        az_[k] = el_[k] = Arc{};
        az_[k].state = el_[k].state = Arc::settled;
        ca_[k] = ce_[k] = caStep_[k] = ceStep_[k] = 1;
        sa_[k] = se_[k] = saStep_[k] = seStep_[k] = 0;
        w_[k] = d_[k] = 0;
        aim(k);
    }
}

void Scene::prepare(const Setup& setup)
{
    motion_.prepare(static_cast<float>(setup.sampleRate), setup.maxBlock);
    glide(motion_.glideMs);
}

void Scene::glide(double ms)
{
    motion_.setGlide(ms);
    keepPow_ = std::pow(motion_.pace.keep, kArcSegment);
    // Values at rest for one rate need not be for another.
    for (int k = 0; k < n_; k++)
        if (state_[k] == resting) state_[k] = moving;
    listed_ = false;
}

void Scene::direction(int k, double azimuth, double elevation)
{
    azSet_[k] = std::remainder(azimuth, kTwoPi);
    elSet_[k] = std::clamp(elevation, -kPi / 2, kPi / 2);
    // A new value in the middle of a segment takes over at its end.
    for (Arc* a : {&az_[k], &el_[k]})
        if (a->state != Arc::moving) a->state = Arc::starting;
    state_[k] = moving;
    listed_ = false;
}

void Scene::distance(int k, double metres)
{
    dist_[k] = metres;
    aim(k);
}

void Scene::gain(int k, double linear)
{
    level_[k] = linear;
    aim(k);
}

void Scene::mute(int k, bool muted)
{
    muted_[k] = muted;
    aim(k);
}

void Scene::aim(int k)
{
    const double r = dist_[k];
    const double g = muted_[k] ? 0.0 : level_[k] * (r > kReferenceRadius ? kReferenceRadius / r : 1.0);
    if (r >= kCentreRadius) {
        wTarget_[k] = kOmni * g;
        dTarget_[k] = g;
    } else {
        const double q = r / kCentreRadius;
        wTarget_[k] = kOmni * g * (2 - q);
        dTarget_[k] = g * q;
    }
    state_[k] = moving;
    listed_ = false;
}

void Scene::list()
{
    resting_.clear();
    moving_.clear();
    for (int k = 0; k < n_; k++) {
        if (state_[k] == resting) resting_.push_back(k);
        if (state_[k] == moving) moving_.push_back(k);
    }
    listed_ = true;
}

// Source k's angles that are due (moving or starting at a boundary, starting
// between two) into their next segment; between two, the others keep theirs.
void Scene::startSegment(int k, double keepPow, int len, bool starting)
{
    const auto due = [starting](const Arc& a) {
        return a.state == Arc::starting || (!starting && a.state == Arc::moving);
    };
    if (due(az_[k])) segment(az_[k], azSet_[k], keepPow, len, ca_[k], sa_[k], caStep_[k], saStep_[k]);
    else if (!starting) caStep_[k] = 1, saStep_[k] = 0;
    if (due(el_[k])) segment(el_[k], elSet_[k], keepPow, len, ce_[k], se_[k], ceStep_[k], seStep_[k]);
    else if (!starting) ceStep_[k] = 1, seStep_[k] = 0;
}

// A moving source whose amplitudes and angles have all arrived rests on its
// four gains, the same products its moving samples take.
void Scene::settle(int k)
{
    w_[k] = arrived(w_[k], wTarget_[k]);
    d_[k] = arrived(d_[k], dTarget_[k]);
    if (az_[k].state != Arc::settled || el_[k].state != Arc::settled) return;
    if (!atRest(w_[k], wTarget_[k], motion_.pace) || !atRest(d_[k], dTarget_[k], motion_.pace)) return;
    const double dc = d_[k] * ce_[k];
    gw_[k] = w_[k];
    gx_[k] = dc * ca_[k];
    gy_[k] = dc * sa_[k];
    gz_[k] = d_[k] * se_[k];
    state_[k] = w_[k] == 0 && d_[k] == 0 ? silent : resting;
    listed_ = false;
}

// The arc segments of every source lie on the scene's own clock, a boundary
// every kArcSegment samples, so that the moving sources turn by steps fixed
// between the same two samples and run side by side. An angle set moving
// between two boundaries starts at once, with a segment to the next one.
template <class Sample>
void Scene::process(const Sample* const* in, Sample* const* out, int n)
{
    if (!listed_) list();
    if (n <= 0) return;
    const double* const gains[4] = {gw_.data(), gx_.data(), gy_.data(), gz_.data()};
    if (phase_ != 0) {
        const int len = kArcSegment - phase_;
        const double keepPow = std::pow(motion_.pace.keep, len);
        for (const int k : moving_)
            startSegment(k, keepPow, len, true);
    }
    for (int start = 0, len = 0; start < n; start += len) {
        len = std::min({n - start, kChunk, kArcSegment - phase_});
        if (phase_ == 0)
            for (const int k : moving_) startSegment(k, keepPow_, kArcSegment, false);
        double acc[4][kChunk];
        addResting(acc, in, start, len, resting_.data(), static_cast<int>(resting_.size()), gains);
        for (size_t first = 0; first < moving_.size(); first += 4) {
            const int count = static_cast<int>(std::min<size_t>(4, moving_.size() - first));
            Lanes<Sample> lanes{};
            for (int j = count; j < 4; j++) {
                lanes.ca[j] = lanes.ce[j] = lanes.cas[j] = lanes.ces[j] = 1;
                lanes.x[j] = kSilence<Sample>;
            }
            for (int j = 0; j < count; j++) {
                const int k = moving_[first + j];
                lanes.w[j] = w_[k], lanes.d[j] = d_[k];
                lanes.ca[j] = ca_[k], lanes.sa[j] = sa_[k], lanes.ce[j] = ce_[k], lanes.se[j] = se_[k];
                lanes.ws[j] = targetShare(wTarget_[k], motion_.pace), lanes.ds[j] = targetShare(dTarget_[k], motion_.pace);
                lanes.cas[j] = caStep_[k], lanes.sas[j] = saStep_[k];
                lanes.ces[j] = ceStep_[k], lanes.ses[j] = seStep_[k];
                lanes.x[j] = in[k] + start;
            }
            addMoving(acc, lanes, motion_.pace.keep, len);
            for (int j = 0; j < count; j++) {
                const int k = moving_[first + j];
                w_[k] = lanes.w[j], d_[k] = lanes.d[j];
                ca_[k] = lanes.ca[j], sa_[k] = lanes.sa[j], ce_[k] = lanes.ce[j], se_[k] = lanes.se[j];
            }
        }
        toSamples(acc, out, start, len);
        phase_ = (phase_ + len) % kArcSegment;
    }
    for (const int k : moving_) settle(k);
}

template void Scene::process(const HostSample* const* in, HostSample* const* out, int n);

}  // namespace orba::scene
