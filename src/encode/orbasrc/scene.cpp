#include "scene.h"

#include <algorithm>
#include <cmath>

#include "engine/chunks.h"
#include "engine/constants.h"
#include "engine/denormal.h"
#include "engine/wide.h"

namespace orba::scene {

namespace {

// acc[c][i] += the gain c of G resting sources times their sample i, summed
// in the order of the list, so that each accumulator is loaded and stored
// once for the group.
template <int G>
ORBA_INLINE inline void addGroup(double (*acc)[kChunk], const float* const* in, int start, int len,
                                 const int* list, const double* const* gains)
{
    const float* x[G];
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
ORBA_WIDE void addResting(double (*acc)[kChunk], const float* const* in, int start, int len,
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
ORBA_WIDE void toFloats(const double (*acc)[kChunk], float* const* out, int start, int len)
{
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < len; i++) out[c][start + i] = static_cast<float>(acc[c][i]);
}

// An angle's next arc segment (arc.h): where it stands now as a cosine and a
// sine, and its equal turn a sample to where the glide is kArcSegment samples
// on. An angle that has arrived stands exactly on its set value and does
// not turn. True while it moves.
bool segment(Arc& a, double set, double keepPow, double& c, double& s, double& cStep, double& sStep)
{
    cStep = 1;
    sStep = 0;
    if (a.state != Arc::moving) return false;
    const double from = a.angle;
    const double to = advance(a, set, keepPow);
    if (a.state == Arc::settled) {
        c = std::cos(set);
        s = std::sin(set);
        return false;
    }
    c = std::cos(from);
    s = std::sin(from);
    const double step = (to - from) / kArcSegment;
    cStep = std::cos(step);
    sStep = std::sin(step);
    return true;
}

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
    left_.assign(n_, 0);
    state_.assign(n_, moving);
    resting_.reserve(n_);
    moving_.reserve(n_);
    reset();
}

void Scene::reset()
{
    for (int k = 0; k < n_; k++) {
        azSet_[k] = elSet_[k] = 0;
        dist_[k] = kReferenceRadius;
        level_[k] = 1;
        muted_[k] = 0;
        az_[k] = el_[k] = Arc{0, Arc::settled};
        ca_[k] = ce_[k] = caStep_[k] = ceStep_[k] = 1;
        sa_[k] = se_[k] = saStep_[k] = seStep_[k] = 0;
        left_[k] = 0;
        w_[k] = d_[k] = 0;
        aim(k);
    }
}

void Scene::prepare(double sampleRate, int)
{
    sampleRate_ = sampleRate;
    glide(glideMs_);
}

void Scene::glide(double ms)
{
    glideMs_ = ms;
    rate_ = rateFor(ms, sampleRate_);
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
    az_[k].state = el_[k].state = Arc::moving;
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

void Scene::startSegment(int k)
{
    const double keepPow = std::pow(rate_.keep, kArcSegment);
    const bool az = segment(az_[k], azSet_[k], keepPow, ca_[k], sa_[k], caStep_[k], saStep_[k]);
    const bool el = segment(el_[k], elSet_[k], keepPow, ce_[k], se_[k], ceStep_[k], seStep_[k]);
    left_[k] = az || el ? kArcSegment : 0;
}

// A moving source whose amplitudes and angles have all arrived rests on its
// four gains, the same products its moving samples take.
void Scene::settle(int k)
{
    w_[k] = arrived(w_[k], wTarget_[k]);
    d_[k] = arrived(d_[k], dTarget_[k]);
    if (az_[k].state == Arc::moving || el_[k].state == Arc::moving || left_[k] > 0) return;
    if (!atRest(w_[k], wTarget_[k], rate_) || !atRest(d_[k], dTarget_[k], rate_)) return;
    const double dc = d_[k] * ce_[k];
    gw_[k] = w_[k];
    gx_[k] = dc * ca_[k];
    gy_[k] = dc * sa_[k];
    gz_[k] = d_[k] * se_[k];
    state_[k] = w_[k] == 0 && d_[k] == 0 ? silent : resting;
    listed_ = false;
}

void Scene::process(const float* const* in, float* const* out, int n)
{
    if (!listed_) list();
    const double keep = rate_.keep;
    const double* const gains[4] = {gw_.data(), gx_.data(), gy_.data(), gz_.data()};
    inChunks<kChunk>(n, [&](int start, int len) {
        double acc[4][kChunk];
        addResting(acc, in, start, len, resting_.data(), static_cast<int>(resting_.size()), gains);
        // Moving sources sample by sample: the amplitudes step towards their
        // targets, the cosines and sines turn along their arcs.
        for (const int k : moving_) {
            const float* x = in[k] + start;
            const double wShare = targetShare(wTarget_[k], rate_), dShare = targetShare(dTarget_[k], rate_);
            for (int i = 0; i < len;) {
                if (left_[k] == 0 && (az_[k].state == Arc::moving || el_[k].state == Arc::moving))
                    startSegment(k);
                const int run = left_[k] > 0 ? std::min(left_[k], len - i) : len - i;
                double w = w_[k], d = d_[k], ca = ca_[k], sa = sa_[k], ce = ce_[k], se = se_[k];
                const double cas = caStep_[k], sas = saStep_[k], ces = ceStep_[k], ses = seStep_[k];
                for (const int end = i + run; i < end; i++) {
                    const double u = x[i], dc = d * ce;
                    acc[0][i] += w * u;
                    acc[1][i] += dc * ca * u;
                    acc[2][i] += dc * sa * u;
                    acc[3][i] += d * se * u;
                    w = w * keep + wShare;
                    d = d * keep + dShare;
                    const double c = ca * cas - sa * sas;
                    sa = sa * cas + ca * sas;
                    ca = c;
                    const double e = ce * ces - se * ses;
                    se = se * ces + ce * ses;
                    ce = e;
                }
                w_[k] = w;
                d_[k] = d;
                ca_[k] = ca;
                sa_[k] = sa;
                ce_[k] = ce;
                se_[k] = se;
                if (left_[k] > 0) left_[k] -= run;
            }
        }
        toFloats(acc, out, start, len);
    });
    if (n > 0)
        for (const int k : moving_) settle(k);
}

}  // namespace orba::scene
