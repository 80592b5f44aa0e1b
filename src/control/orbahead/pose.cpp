// Quaternions rather than angles inside: a tracker's quaternion is taken as
// it comes, recentring and flips compose without ever passing through
// angles, and the angles of orbaproc~'s turns are read off only at the end.
#include "pose.h"

#include <cmath>
#include <initializer_list>

#include "engine/constants.h"

namespace orba::head {

namespace {

// A turn by `degrees` about one axis (0 x, 1 y, 2 z), right-handed.
Quaternion about(int axis, double degrees)
{
    const double half = degrees * value::dToR / 2;
    Quaternion q{std::cos(half), 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(half);
    return q;
}

// A value in turns brought into 0..1, as orbaproc~ takes it; a hair below
// a whole number, which its 32-bit message would round to 1, is 0: the same
// turn, and no turn is sent as 1.
double wrapTurn(double turns)
{
    const double t = turns - std::floor(turns);
    return static_cast<float>(t) >= 1 ? 0 : t;
}

// Each order's turns, first to last, as axes (0 x, 1 y, 2 z): rotate turns
// about z, tilt about x, tumble about y.
constexpr int kOrderAxes[6][3] = {{2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {0, 1, 2}, {1, 2, 0}, {1, 0, 2}};

}  // namespace

Quaternion product(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quaternion conjugate(const Quaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }

// Pitch nose up is a turn about +Y (the left) by minus the pitch: a
// right-handed turn about the left takes the nose down.
Quaternion fromYpr(double yaw, double pitch, double roll)
{
    return product(product(about(2, yaw), about(1, -pitch)), about(0, roll));
}

bool normalise(Quaternion& q)
{
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (!std::isfinite(n) || n == 0) return false;
    q = {q.w / n, q.x / n, q.y / n, q.z / n};
    return true;
}

// The order's axes a, b, c (first turn to last) are relabelled x', y', z'
// (c as -z' when a b c is an odd permutation, so that the frame stays
// right-handed and the relabelling is itself a rotation); the quaternion's
// vector part follows. In the new frame the rotation is Rz'(g) Ry'(b) Rx'(a),
// whose quaternion has
//   w + y = P cos((g - a)/2),  z - x = P sin((g - a)/2),
//   w - y = Q cos((g + a)/2),  z + x = Q sin((g + a)/2),
// with P = cos(b/2) + sin(b/2), Q = cos(b/2) - sin(b/2), both >= 0 for b
// in -90..90 degrees. Every angle comes from an atan2 of a pair that is
// large exactly when the angle matters: at gimbal lock (b = ±90 degrees)
// one of P, Q is 0 and its half-sum or half-difference is arbitrary, but
// it then turns nothing, and away from it the error it carries is scaled
// down by the same small P or Q.
Turns turnsFor(const Quaternion& q, int order)
{
    const int* axes = kOrderAxes[order];
    const double v[3] = {q.x, q.y, q.z};
    const double sign = (axes[0] + 1) % 3 == axes[1] ? 1 : -1;
    const double w = q.w, x = v[axes[0]], y = v[axes[1]], z = sign * v[axes[2]];
    const double halfDiff = std::atan2(z - x, w + y), halfSum = std::atan2(z + x, w - y);
    const double p = std::hypot(w + y, z - x), m = std::hypot(w - y, z + x);
    double angle[3];  // right-handed, radians, about x, y, z
    angle[axes[0]] = halfSum - halfDiff;
    angle[axes[1]] = 2 * std::atan2(p - m, p + m);
    angle[axes[2]] = sign * (halfSum + halfDiff);
    // orbaproc~ turns by -2 pi x rotate about z, -2 pi x tilt about x and
    // +2 pi x tumble about y.
    return {wrapTurn(-angle[2] / kTwoPi), wrapTurn(-angle[0] / kTwoPi), wrapTurn(angle[1] / kTwoPi)};
}

bool Tracker::setYpr(double yaw, double pitch, double roll)
{
    for (double a : {yaw, pitch, roll})
        if (!(std::fabs(a) <= kLargestAngle)) return false;
    isQuaternion = false;
    sent[0] = yaw;
    sent[1] = pitch;
    sent[2] = roll;
    sent[3] = 0;
    return true;
}

bool Tracker::setQuaternion(double w, double x, double y, double z)
{
    Quaternion q{w, x, y, z};
    if (!normalise(q)) return false;
    isQuaternion = true;
    sent[0] = q.w;
    sent[1] = q.x;
    sent[2] = q.y;
    sent[3] = q.z;
    return true;
}

// A flip negates its angle, or its axis's part of a quaternion (z yaw, y
// pitch, x roll): the same for a turn about that axis alone, and two flips
// are the same mirror of the tracker's frame for both (flip yaw and roll is
// a tracker whose Y points to the right).
Quaternion Tracker::pose() const
{
    const double s[3] = {flipped[yaw] ? -1.0 : 1.0, flipped[pitch] ? -1.0 : 1.0, flipped[roll] ? -1.0 : 1.0};
    if (!isQuaternion) return fromYpr(s[yaw] * sent[0], s[pitch] * sent[1], s[roll] * sent[2]);
    return {sent[0], s[roll] * sent[1], s[pitch] * sent[2], s[yaw] * sent[3]};
}

// The head relative to the front is front* pose; the field turns the other
// way: pose* front.
Turns Tracker::turns(int order) const { return turnsFor(product(conjugate(pose()), front), order); }

}  // namespace orba::head
