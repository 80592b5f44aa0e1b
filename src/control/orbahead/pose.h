// orbahead's Pd-free part: the head's pose from a tracker (yaw, pitch and
// roll, or a quaternion), recentring, per-axis flips, and the turn that
// undoes the pose split into orbaproc~'s three turns in any of its orders.
//
// The field's frame: X to the front, Y to the left, Z up (right-handed).
// A pose is the head's orientation in that frame: the rotation taking
// vectors in the head's own frame to the field's.
#pragma once

namespace orba::head {

struct Quaternion {
    double w = 1, x = 0, y = 0, z = 0;
};

Quaternion product(const Quaternion& a, const Quaternion& b);
Quaternion conjugate(const Quaternion& q);

// Degrees, turned in this order about the head's own axes: yaw about up
// (anticlockwise seen from above), pitch about the left-right axis (nose
// up), roll about the front (right ear down).
Quaternion fromYpr(double yaw, double pitch, double roll);

// Scales q to unit length; false (q untouched) for a zero or non-finite one.
bool normalise(Quaternion& q);

// orbaproc~'s message values, each in 0..1 (a full turn).
struct Turns {
    double rotate = 0, tilt = 0, tumble = 0;
};

// The three turns that, applied by orbaproc~ in its order `order` (0..5),
// turn the field as the rotation q does. Exact for every rotation: no angle
// is taken from a sine near ±1, so gimbal lock costs no precision.
Turns turnsFor(const Quaternion& q, int order);

// Angles a tracker may send, in degrees: anything finite within ten turns.
constexpr double kLargestAngle = 3600;

enum Axis { yaw, pitch, roll };

// What a tracker sent last, the flips, and the pose taken as the front.
struct Tracker {
    // The last pose as it arrived: yaw, pitch, roll in degrees, or w x y z
    // normalised.
    bool isQuaternion = false;
    double sent[4] = {0, 0, 0, 0};
    bool flipped[3] = {false, false, false};
    Quaternion front;  // the pose recentring took, flips applied

    // False, and nothing changes, for angles out of range or not finite.
    bool setYpr(double yaw, double pitch, double roll);
    // False, and nothing changes, for a zero or non-finite quaternion.
    bool setQuaternion(double w, double x, double y, double z);
    void setFlip(Axis a, bool on) { flipped[a] = on; }
    // The current pose becomes the front.
    void recentre() { front = pose(); }

    // The last pose with the flips applied.
    Quaternion pose() const;
    // The turns that keep the field in place as the head moves away from the front.
    Turns turns(int order) const;
};

}  // namespace orba::head
