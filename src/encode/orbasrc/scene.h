// The scene inside orbasrc~: up to 64 mono sources, each placed by a
// direction, a distance and a gain, summed onto one first-order B-format
// field (W, X, Y, Z; X front, Y left, Z up, W at 0.707 of a source, as
// orbapan~ encodes). Pd-free.
//
// Every setting glides by the engine's one-pole step (glide.h); a source's
// azimuth and elevation glide as angles along their arcs (arc.h), so that a
// half turn swings the source round the listener and never through the
// centre. Once a source has come to rest its four gains are constants and
// a sample costs four multiply-adds; a muted source, once silent, costs
// nothing.
#pragma once

#include <vector>

#include "engine/arc.h"
#include "engine/glide.h"
#include "engine/motion.h"
#include "engine/processor.h"

namespace orba::scene {

constexpr int kMostSources = 64;

// The distance law: gain 1 out to the reference radius, then inverse
// distance (-6 dB a doubling), g = kReferenceRadius / r. Inside the centre
// radius the source goes into W, up to twice its level at the very centre,
// while its direction fades out (omni 0.707·g·(2 − r/rc), direction g·r/rc),
// so a source passing through the listener's place never jumps across.
constexpr double kReferenceRadius = 1.0;  // metres
constexpr double kCentreRadius = 0.5;     // metres
constexpr double kOmni = 0.707;           // W's weight, as orbapan~'s default ztl

class Scene {
public:
    explicit Scene(int sources);

    int sources() const { return n_; }

    // The sample rate the glide times are taken at; the block size is not
    // needed (any block of any length may come).
    void prepare(const Setup& setup);
    // One block of n samples: `in` the sources' signals, `out` W X Y Z.
    // Every input sample of a chunk is read before its outputs are written,
    // so an outlet may share an inlet's buffer. Built (scene.cpp) for the
    // host's sample type.
    template <class Sample>
    void process(const Sample* const* in, Sample* const* out, int n);
    // Every source back to its start (front, level, 1 m, 0 dB, playing),
    // faded in from silence again.
    void reset();

    // Source k (0-based). Angles in radians, azimuth anticlockwise from the
    // front, elevation up from the horizon (clamped to ±π/2); metres; a
    // linear gain. The handler has checked the numbers are finite.
    void direction(int k, double azimuth, double elevation);
    void distance(int k, double metres);
    void gain(int k, double linear);
    void mute(int k, bool muted);
    // The glide's time constant in ms (0: the default 0.999 a sample).
    void glide(double ms);

    // Every working value and target of every source, and the gains a
    // resting source plays with.
    template <class Visit>
    void forEachState(Visit&& visit)
    {
        for (auto* v : {&wTarget_, &dTarget_, &w_, &d_, &ca_, &sa_, &ce_, &se_, &caStep_, &saStep_, &ceStep_,
                        &seStep_, &gw_, &gx_, &gy_, &gz_})
            for (double& x : *v) visit(x);
        for (auto* arcs : {&az_, &el_})
            for (Arc& a : *arcs) {
                visit(a.angle);
                visit(a.radius);
            }
    }

    // For the tests: source k's gains have come to rest (or it is silent).
    bool settled(int k) const { return state_[k] != moving; }

private:
    enum State : unsigned char { moving, resting, silent };

    void aim(int k);
    void startSegment(int k, double keepPow, int len, bool starting);
    void settle(int k);
    void list();

    int n_;
    Motion motion_;       // the glide's time and pace (its resting flag is the sources' own)
    double keepPow_ = 0;  // the step's keep to the power kArcSegment
    // The settings as set.
    std::vector<double> azSet_, elSet_, dist_, level_;
    std::vector<unsigned char> muted_;
    // Targets of the two amplitudes: into W, and along the direction.
    std::vector<double> wTarget_, dTarget_;
    // Working values: the amplitudes, the cosines and sines of azimuth and
    // elevation, and each angle's turn a sample within its arc segment.
    std::vector<double> w_, d_, ca_, sa_, ce_, se_, caStep_, saStep_, ceStep_, seStep_;
    std::vector<Arc> az_, el_;
    // A resting source's four gains.
    std::vector<double> gw_, gx_, gy_, gz_;
    std::vector<State> state_;
    // The resting and the moving sources, made again after any change.
    std::vector<int> resting_, moving_;
    bool listed_ = false;
    int phase_ = 0;  // samples since the last arc-segment boundary
};

}  // namespace orba::scene
