// orbahead: the turns it sends, played through orbaproc~ on a B-format
// source and compared with the head's own rotation (matrices built here from
// axis turns, never from orbahead's decomposition): the sign conventions,
// quaternions against yaw/pitch/roll, every order at and near gimbal lock,
// recentring, flips, and the refusals.
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "control/orbahead/orbahead.h"

namespace {

using Vec = std::array<double, 3>;  // x (front), y (left), z (up)
using Mat = std::array<Vec, 3>;
struct Quat {
    double w, x, y, z;
};

const double kHalf = std::sqrt(0.5);

// A right-handed turn by `degrees` about the unit axis u (Rodrigues).
Mat axisTurn(Vec u, double degrees)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const Mat cross = {{{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}}};
    Mat m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[i][j] = (i == j ? c : 0) + s * cross[i][j] + (1 - c) * u[i] * u[j];
    return m;
}

Mat times(const Mat& a, const Mat& b)
{
    Mat m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) m[i][j] += a[i][k] * b[k][j];
    return m;
}

Mat transposed(const Mat& a)
{
    Mat m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[i][j] = a[j][i];
    return m;
}

Vec turnBy(const Mat& m, Vec v)
{
    Vec r{};
    for (int i = 0; i < 3; i++) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

const Vec kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// The head's pose for yaw (about up, anticlockwise from above), then pitch
// (nose up: a right-handed turn about the left axis takes the nose down, so
// minus the pitch), then roll (right ear down: right-handed about the front).
Mat yprPose(double yaw, double pitch, double roll)
{
    return times(times(axisTurn(kZ, yaw), axisTurn(kY, -pitch)), axisTurn(kX, roll));
}

// The rotation matrix of a unit quaternion, the textbook formula.
Mat quatPose(Quat q)
{
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    const double w = q.w / n, x = q.x / n, y = q.y / n, z = q.z / n;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

Quat qmul(Quat a, Quat b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// A turn by `degrees` about axis 0 (x), 1 (y) or 2 (z).
Quat qabout(int axis, double degrees)
{
    const double h = degrees * M_PI / 360;
    Quat q{std::cos(h), 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(h);
    return q;
}

// What Pd would pass: numbers as floats ("nan", "inf" too), other words as symbols.
std::vector<t_atom> atoms(std::istringstream& in)
{
    std::vector<t_atom> out;
    std::string w;
    while (in >> w) {
        t_atom a;
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        if (*end == '\0') SETFLOAT(&a, static_cast<t_float>(v));
        else SETSYMBOL(&a, gensym(w.c_str()));
        out.push_back(a);
    }
    return out;
}

// A message typed as in a message box: the selector, then its words, to the
// method with the argument types the class registered for it.
void message(host::Object& o, const std::string& text)
{
    std::istringstream in(text);
    std::string selector;
    in >> selector;
    std::vector<t_atom> args = atoms(in);
    const host::Method* m = host::findMethod(o.cls(), selector);
    ASSERT_NE(m, nullptr) << selector;
    if (m->args == std::vector<t_atomtype>{A_GIMME}) {
        using Handler = void (*)(void*, t_symbol*, int, t_atom*);
        reinterpret_cast<Handler>(m->fn)(o.obj(), gensym(selector.c_str()), static_cast<int>(args.size()),
                                         args.data());
    } else if (m->args.empty()) {
        ASSERT_TRUE(args.empty()) << text;
        reinterpret_cast<void (*)(void*)>(m->fn)(o.obj());
    } else {
        ASSERT_EQ(args.size(), 1u) << text;
        o.send(selector, args[0].a_type == A_FLOAT ? args[0].a_w.w_float : 0);
    }
}

std::string num(double v)
{
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

std::string yprText(double y, double p, double r) { return "ypr " + num(y) + " " + num(p) + " " + num(r); }
std::string quatText(Quat q)
{
    return "quaternion " + num(q.w) + " " + num(q.x) + " " + num(q.y) + " " + num(q.z);
}

// orbahead sends its turns to an orbaproc~ of the same order, set to a short
// glide, and the chain plays a source; settled, the field's X Y Z of each of
// the three unit sources give the matrix the pair turns the field by.
class Chain {
public:
    explicit Chain(float order) : head_("orbahead", order), proc_("orbaproc~", order) { proc_.send("glide", 0.01f); }
    host::Object& head() { return head_; }

    // Each turn orbahead sent since the last call, passed to orbaproc~.
    void forward()
    {
        const std::vector<host::Sent>& sent = host::sent();
        for (; taken_ < sent.size(); taken_++) {
            const host::Sent& m = sent[taken_];
            if (m.owner != head_.obj()) continue;
            ASSERT_EQ(m.floats.size(), 1u) << m.text;
            proc_.send(m.text.substr(0, m.text.find(' ')), m.floats[0]);
        }
    }

    Mat field()
    {
        forward();
        constexpr int kSettle = 448, kBlock = 64;
        const Vec sources[4] = {kX, kX, kY, kZ};
        std::vector<std::vector<float>> in(4, std::vector<float>(kSettle + 3 * kBlock));
        size_t at = 0;
        for (int s = 0; s < 4; s++)
            for (int i = 0; i < (s == 0 ? kSettle : kBlock); i++, at++)
                for (int c = 0; c < 3; c++) in[1 + c][at] = static_cast<float>(sources[s][c]);
        const auto out = host::run(proc_, in, 4);
        Mat m{};
        for (int col = 0; col < 3; col++) {
            const size_t last = kSettle + (col + 1) * kBlock - 1;
            for (int row = 0; row < 3; row++) m[row][col] = out[1 + row][last];
        }
        return m;
    }

    Vec heard(const std::string& pose, Vec source)
    {
        message(head_, pose);
        return turnBy(field(), source);
    }

private:
    host::Object head_, proc_;
    size_t taken_ = 0;
};

void expectNear(const Vec& got, const Vec& want, double tol, const std::string& what)
{
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], tol) << what << ", component " << "XYZ"[i];
}

void expectNear(const Mat& got, const Mat& want, double tol, const std::string& what)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(got[i][j], want[i][j], tol) << what << " at " << i << "," << j;
}

// The field must turn by the inverse of the head's pose: a source fixed in
// the room, seen from the head.
double worst(const Mat& got, const Mat& pose)
{
    const Mat want = transposed(pose);
    double e = 0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) e = std::max(e, std::fabs(got[i][j] - want[i][j]));
    return e;
}

// float, as a message carries it.
double f32(double v) { return static_cast<float>(v); }

using Head = Loaded;

// ------------------------------------------------------------ registration

TEST_F(Head, RegistersAControlClassWithItsMessagesAndOneOutlet)
{
    const std::string size = std::to_string(sizeof(t_orbahead));
    EXPECT_EQ(registrationOf("orbahead"),
              (std::vector<std::string>{"class_new orbahead size=" + size + " flags=0 A_DEFFLOAT",
                                        "class_addmethod orbahead bang", "class_addmethod orbahead ypr A_GIMME",
                                        "class_addmethod orbahead quaternion A_GIMME",
                                        "class_addmethod orbahead list A_GIMME", "class_addmethod orbahead recentre",
                                        "class_addmethod orbahead flip A_GIMME",
                                        "class_addmethod orbahead order A_DEFFLOAT",
                                        "class_addmethod orbahead verbose A_DEFFLOAT"}));
    host::clearLog();
    host::Object o("orbahead");
    EXPECT_EQ(host::calls(), (std::vector<std::string>{"pd_new orbahead", "outlet_new 0"}));
    EXPECT_EQ(o.inlets(), 0);
    message(o, "bang");
    EXPECT_EQ(o.sent(), (std::vector<std::string>{"rotate 0", "tilt 0", "tumble 0"}));
}

// ------------------------------------------------------------ conventions

struct Convention {
    const char* pose;
    Vec source, heard;
};

// From the listener's side: turning the head left puts what is in front on
// the right ear; looking up puts it below; the right ear down puts what is
// above on the left and what is on the left below (the top of the head
// leans to the right).
const Convention kConventions[] = {
    {"ypr 90 0 0", kX, {0, -1, 0}},
    {"ypr -90 0 0", kX, {0, 1, 0}},
    {"ypr 180 0 0", kX, {-1, 0, 0}},
    {"ypr 270 0 0", kX, {0, 1, 0}},
    {"ypr 0 90 0", kX, {0, 0, -1}},
    {"ypr 0 30 0", kX, {std::sqrt(0.75), 0, -0.5}},
    {"ypr 0 -90 0", kX, {0, 0, 1}},
    {"ypr 0 0 90", kZ, {0, 1, 0}},
    {"ypr 0 0 90", kY, {0, 0, -1}},
    {"ypr 0 0 -90", kY, {0, 0, 1}},
    // Turned left, then looking up: the front still on the right ear, the left below.
    {"ypr 90 90 0", kX, {0, -1, 0}},
    {"ypr 90 90 0", kY, {0, 0, -1}},
    // Turned left, then the right ear down: the left in front, and the front,
    // on the right, now above the head.
    {"ypr 90 0 90", kY, {1, 0, 0}},
    {"ypr 90 0 90", kX, {0, 0, 1}},
    // Turned right by 45 degrees: the front comes from 45 degrees to the left.
    {"ypr -45 0 0", kX, {kHalf, kHalf, 0}},
};

TEST_F(Head, YawPitchRollTurnTheFieldAgainstTheHeadInEveryOrder)
{
    for (int order = 0; order < 6; order++) {
        Chain c(order);
        for (const Convention& k : kConventions)
            expectNear(c.heard(k.pose, k.source), k.heard, 1e-6,
                       std::string(k.pose) + " order " + std::to_string(order));
    }
}

TEST_F(Head, YawNinetyIsAQuarterRotate)
{
    host::Object o("orbahead");
    message(o, "ypr 90 0 0");
    EXPECT_EQ(o.sent(), (std::vector<std::string>{"rotate 0.25", "tilt 0", "tumble 0"}));
}

// The same poses as quaternions, built from axis turns, and through the OSC
// addresses: the same samples.
TEST_F(Head, QuaternionsAndOscAddressesGiveTheSamplesOfTheirYawPitchRoll)
{
    struct Pose {
        double yaw, pitch, roll;
    } poses[] = {{90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {90, 90, 0}, {90, 0, 90}, {-30, 20, 10}, {150, -60, -120},
                 {10, 90, 40}, {-170, -90, 25}};
    for (int order = 0; order < 6; order++) {
        Chain a(order), b(order);
        for (const Pose& p : poses) {
            const std::string what = yprText(p.yaw, p.pitch, p.roll) + " order " + std::to_string(order);
            message(a.head(), yprText(p.yaw, p.pitch, p.roll));
            const Mat byYpr = a.field();
            const Quat q = qmul(qmul(qabout(2, p.yaw), qabout(1, -p.pitch)), qabout(0, p.roll));
            expectNear(byYpr, transposed(yprPose(p.yaw, p.pitch, p.roll)), 1e-5, what);
            for (const std::string& text :
                 {quatText(q), "list SceneRotator quaternions " + quatText(q).substr(11),
                  "list quaternion " + quatText(q).substr(11), "list head quaternion " + quatText(q).substr(11)}) {
                message(b.head(), text);
                expectNear(b.field(), byYpr, 1e-6, what + " as " + text);
            }
            for (const char* address : {"list SceneRotator ypr ", "list ypr ", "list head ypr "}) {
                message(b.head(), std::string(address) + yprText(p.yaw, p.pitch, p.roll).substr(4));
                expectNear(b.field(), byYpr, 1e-6, what + " as " + address);
            }
        }
    }
}

// ------------------------------------------------------------ every pose

// Poses at gimbal lock for an order: its middle turn at ±90 degrees (or a
// hair off), the other two anything. Built as the field's turn, inverted.
std::vector<Quat> lockedPoses(int order, std::mt19937& rng)
{
    static const int axes[6][3] = {{2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {0, 1, 2}, {1, 2, 0}, {1, 0, 2}};
    std::uniform_real_distribution<double> any(-180, 180);
    std::vector<Quat> poses;
    for (double off : {0.0, 1e-9, -1e-6, 1e-3, -0.5})
        for (double middle : {90.0, -90.0}) {
            const int* a = axes[order];
            const Quat field = qmul(qmul(qabout(a[2], any(rng)), qabout(a[1], middle + off)), qabout(a[0], any(rng)));
            poses.push_back({field.w, -field.x, -field.y, -field.z});
        }
    return poses;
}

TEST_F(Head, EveryPoseGivesTheQuaternionsOwnRotationInEveryOrder)
{
    std::mt19937 rng(23);
    std::normal_distribution<double> gauss;
    std::vector<Quat> common;
    for (int k = 0; k < 300; k++) common.push_back({gauss(rng), gauss(rng), gauss(rng), gauss(rng)});
    // Half turns (w = 0), and poses whose float components put every order
    // exactly at gimbal lock: all of ±1/2, and ±sqrt(1/2) in two places.
    for (Quat q : {Quat{1, 0, 0, 0}, Quat{-1, 0, 0, 0}, Quat{0, 1, 0, 0}, Quat{0, 0, 1, 0}, Quat{0, 0, 0, 1},
                   Quat{0, 0.6, 0.8, 0}, Quat{0, 0, -0.6, 0.8}})
        common.push_back(q);
    for (int s = 0; s < 16; s++)
        common.push_back({s & 1 ? -0.5 : 0.5, s & 2 ? -0.5 : 0.5, s & 4 ? -0.5 : 0.5, s & 8 ? -0.5 : 0.5});
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            for (double sj : {kHalf, -kHalf}) {
                double v[4] = {0, 0, 0, 0};
                v[i] = kHalf;
                v[j] = sj;
                common.push_back({v[0], v[1], v[2], v[3]});
            }
    for (int order = 0; order < 6; order++) {
        Chain c(order);
        std::vector<Quat> poses = common;
        for (Quat q : lockedPoses(order, rng)) poses.push_back(q);
        double largest = 0;
        for (const Quat& q : poses) {
            message(c.head(), quatText(q));
            // The quaternion as the message carried it: floats.
            const Mat pose = quatPose({f32(q.w), f32(q.x), f32(q.y), f32(q.z)});
            const double e = worst(c.field(), pose);
            largest = std::max(largest, e);
            EXPECT_LT(e, 1e-5) << quatText(q) << " order " << order;
        }
        // Yaw/pitch/roll straight at pitch ±90 degrees, and a hair off it.
        std::uniform_real_distribution<double> any(-180, 180);
        for (double pitch : {90.0, -90.0, 89.99999, -89.9999, 90.001})
            for (int k = 0; k < 4; k++) {
                const double yaw = f32(any(rng)), roll = f32(any(rng));
                message(c.head(), yprText(yaw, pitch, roll));
                const double e = worst(c.field(), yprPose(yaw, f32(pitch), roll));
                largest = std::max(largest, e);
                EXPECT_LT(e, 1e-5) << yprText(yaw, pitch, roll) << " order " << order;
            }
        std::printf("    order %d: %zu poses, largest difference from the pose's own matrix %.2g\n", order,
                    poses.size() + 20, largest);
    }
}

// The creation argument is read as orbaproc~ reads its own.
TEST_F(Head, TheCreationArgumentPicksTheOrderOrbaprocPicksForIt)
{
    for (float arg : {-3.0f, 0.5f, 2.7f, 4.999f, 9.0f, NAN, INFINITY}) {
        Chain c(arg);
        message(c.head(), "ypr 30 40 50");
        EXPECT_LT(worst(c.field(), yprPose(30, 40, 50)), 1e-5) << arg;
    }
}

TEST_F(Head, OrderChangesTheSplitAndSendsAgain)
{
    host::Object h("orbahead", 0), p("orbaproc~", 3);
    message(h, "ypr 30 40 50");
    message(h, "order 3");
    const auto sent = h.sent();
    ASSERT_EQ(sent.size(), 6u);
    host::Object check("orbahead", 3);
    message(check, "ypr 30 40 50");
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 3, sent.end()), check.sent());
    EXPECT_NE(std::vector<std::string>(sent.begin(), sent.begin() + 3), check.sent());
}

// ------------------------------------------------------------ recentre, flips

TEST_F(Head, RecentreMakesTheCurrentPoseTheFront)
{
    Chain c(0);
    message(c.head(), "ypr 30 0 0");
    message(c.head(), "recentre");
    const auto sent = c.head().sent();
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
              (std::vector<std::string>{"rotate 0", "tilt 0", "tumble 0"}));
    expectNear(turnBy(c.field(), kX), kX, 1e-6, "recentred");
    // Another 90 degrees to the left of the new front.
    expectNear(c.heard("ypr 120 0 0", kX), {0, -1, 0}, 1e-6, "yaw 120 after recentring at 30");
    // A tilted head taken as the front: moving relative to it is what counts.
    message(c.head(), "ypr 0 0 40");
    message(c.head(), "recentre");
    expectNear(c.heard("ypr 0 0 40", kZ), kZ, 1e-6, "the recentred roll");
    expectNear(c.heard("ypr 0 0 130", kZ), {0, 1, 0}, 1e-6, "roll 90 beyond the recentred roll");
    // Recentred with a quaternion: the tracker's front is the room's.
    message(c.head(), quatText(qabout(2, -60)));
    message(c.head(), "recentre");
    expectNear(c.heard(quatText(qabout(2, 30)), kX), {0, -1, 0}, 1e-6, "quaternion 90 left of the recentred one");
}

TEST_F(Head, EachFlipReversesItsAxisForAnglesAndQuaternions)
{
    struct Case {
        const char* flip;
        const char* pose;
        Quat same;
        Vec source, heard;
    } cases[] = {
        {"yaw", "ypr 90 0 0", {kHalf, 0, 0, kHalf}, kX, {0, 1, 0}},
        {"pitch", "ypr 0 90 0", {kHalf, 0, -kHalf, 0}, kX, {0, 0, 1}},
        {"roll", "ypr 0 0 90", {kHalf, kHalf, 0, 0}, kZ, {0, -1, 0}},
    };
    for (const Case& k : cases) {
        Chain c(0);
        message(c.head(), std::string("flip ") + k.flip + " 1");
        expectNear(c.heard(k.pose, k.source), k.heard, 1e-6, std::string("flip ") + k.flip);
        expectNear(c.heard(quatText(k.same), k.source), k.heard, 1e-6, std::string("flip ") + k.flip + " quaternion");
        // Flipping takes effect at once on the last pose, and 0 undoes it.
        message(c.head(), std::string("flip ") + k.flip + " 0");
        expectNear(turnBy(c.field(), k.source), turnBy(transposed(quatPose(k.same)), k.source), 1e-6,
                   std::string("unflipped ") + k.flip);
    }
}

// Two flips mirror the tracker's frame, the same for angles and quaternions:
// yaw and roll flipped is a tracker whose Y points right (the pose seen in a
// mirror across the X-Z plane), pitch and roll one whose Z points down, yaw
// and pitch one whose X points back.
TEST_F(Head, TwoFlipsMirrorTheTrackersFrameForAnglesAndQuaternions)
{
    struct Pair {
        const char *a, *b;
        Mat mirror;
    } pairs[] = {{"yaw", "roll", {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}},
                 {"pitch", "roll", {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}},
                 {"yaw", "pitch", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> any(-180, 180), half(-90, 90);
    for (const Pair& p : pairs) {
        Chain c(2);
        message(c.head(), std::string("flip ") + p.a + " 1");
        message(c.head(), std::string("flip ") + p.b + " 1");
        for (int k = 0; k < 10; k++) {
            const double y = f32(any(rng)), pi = f32(half(rng)), r = f32(any(rng));
            const Mat mirrored = times(times(p.mirror, yprPose(y, pi, r)), p.mirror);
            const std::string what = std::string(p.a) + " and " + p.b + " flipped, " + yprText(y, pi, r);
            message(c.head(), yprText(y, pi, r));
            EXPECT_LT(worst(c.field(), mirrored), 1e-5) << what;
            const Quat q = qmul(qmul(qabout(2, y), qabout(1, -pi)), qabout(0, r));
            message(c.head(), quatText(q));
            EXPECT_LT(worst(c.field(), mirrored), 1e-5) << what << " as a quaternion";
        }
    }
}

// ------------------------------------------------------------ input

TEST_F(Head, QuaternionsAreNormalisedHoweverLargeOrSmall)
{
    for (const char* text : {"quaternion 1e30 0 0 1e30", "quaternion 3e-30 0 0 3e-30", "quaternion -2 0 0 -2",
                             "list SceneRotator quaternions 5 0 0 5"}) {
        host::clearLog();
        host::Object o("orbahead");
        message(o, text);
        const auto sent = o.sent();
        EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
                  (std::vector<std::string>{"rotate 0.25", "tilt 0", "tumble 0"}))
            << text;
    }
}

// Bad input: one console line, nothing sent, and the last pose kept.
TEST_F(Head, BadInputIsRefusedWithOneLineAndChangesNothing)
{
    const char* bad[] = {
        "ypr 1 2", "ypr 1 2 3 4", "ypr a 2 3", "ypr nan 0 0", "ypr 0 inf 0", "ypr 0 0 -inf", "ypr 1e30 0 0",
        "ypr 0 3600.5 0", "quaternion 0 0 0 0", "quaternion nan 1 0 0", "quaternion 1 inf 0 0",
        "quaternion 1 0 0", "quaternion 1 0 0 x", "list SceneRotator ypr 1", "list SceneRotator ypr 1 2 nan",
        "list SceneRotator quaternions 0 0 0 0", "list head ypr 1 b 2", "list head quaternion 1 0 0",
        "list 1 2 3", "list", "flip yaw 2", "flip up 1", "flip yaw", "flip 1 yaw", "flip yaw x", "order 6",
        "order -1", "order nan", "order inf"};
    for (const char* text : bad) {
        host::Object o("orbahead");
        message(o, "ypr 30 40 50");
        const auto before = o.sent();
        host::clearLog();
        const size_t errors = host::errors().size();
        message(o, text);
        EXPECT_EQ(host::errors().size(), errors + 1) << text;
        if (host::errors().size() > errors) {
            EXPECT_EQ(host::errors().back().rfind("orbahead: ", 0), 0u) << host::errors().back();
        }
        EXPECT_TRUE(host::console().empty()) << text;
        EXPECT_EQ(o.sent(), before) << text;
        message(o, "bang");
        auto after = o.sent();
        EXPECT_EQ(std::vector<std::string>(after.begin() + 3, after.end()), before) << text;
    }
}

TEST_F(Head, AnglesAsLargeAsTenTurnsAreTaken)
{
    // Roll -90: the left ear down, so the left is above the head.
    Chain c(0);
    expectNear(c.heard("ypr 3600 -3600 3510", kY), kZ, 1e-6, "ten turns");
}

TEST_F(Head, UnknownAddressesAreCountedAndVerbosePostsTheFirstOfEach)
{
    host::Object o("orbahead");
    host::clearLog();
    message(o, "list foo bar 1");
    EXPECT_TRUE(host::console().empty());
    EXPECT_TRUE(host::errors().empty());
    host::clearLog();
    message(o, "verbose 1");
    EXPECT_EQ(host::console(), (std::vector<std::string>{"orbahead: 1 unknown message so far"}));
    host::clearLog();
    for (const char* text : {"list foo bar 2", "list foo bar 3", "list SceneRotator yaw 10", "list foo bar 4",
                             "list head", "list SceneRotator yaw 20"})
        message(o, text);
    EXPECT_EQ(host::console(), (std::vector<std::string>{
                                   "orbahead: unknown address /foo/bar ignored (2 unknown messages so far)",
                                   "orbahead: unknown address /SceneRotator/yaw ignored (4 unknown messages so far)",
                                   "orbahead: unknown address /head ignored (6 unknown messages so far)"}));
    EXPECT_TRUE(host::errors().empty());
    EXPECT_TRUE(o.sent().empty());
    // Past the addresses it remembers, it stays quiet rather than posting each.
    host::clearLog();
    for (int k = 0; k < 40; k++) message(o, "list a" + std::to_string(k) + " 1");
    EXPECT_EQ(host::console().size(), size_t(kOrbaheadSeen - 3));
    EXPECT_EQ(o.as<t_orbahead>()->unknown, 47u);
}

}  // namespace
