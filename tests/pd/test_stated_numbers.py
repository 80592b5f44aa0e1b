"""Numbers the help patches and the README state about a message, measured
in real Pd: a source swept round the listener and the direction at which a
feed peaks."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch  # noqa: E402

SETTLE = 20000  # samples: every glide at rest to far below a float step
SWEEP = 3600    # samples of the sweep, 0.1 degree each from 0 to 360


def sweep_bformat(p, target):
    """A plane wave going once round the horizon anticlockwise from the
    front (0.1 degree a sample) after SETTLE samples in front, encoded by
    hand into target's four inlets; returns the azimuth of each sample."""
    az = [0.0] * SETTLE + [k * 360.0 / SWEEP for k in range(SWEEP)]
    p.feed(target, 0, [0.707] * len(az))
    p.feed(target, 1, [math.cos(math.radians(a)) for a in az])
    p.feed(target, 2, [math.sin(math.radians(a)) for a in az])
    p.constant(target, 3, 0.0)
    return az


def peak_azimuth(samples, az):
    """The sweep's azimuth (0..360) where the feed is loudest."""
    swept = range(SETTLE, len(az))
    k = max(swept, key=lambda i: samples[i])
    return az[k]


def angle_between(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


class Orba2sAngles(unittest.TestCase):
    def test_the_half_angles_the_help_patch_names(self):
        # orba2s~-help: aFront 0.333333 is 30 degrees, aRear 0.611111 is 55
        # degrees from straight behind; L at +aFront, SL at 180 - aRear.
        cases = [  # message, outlet, where it peaks (degrees anticlockwise)
            ("aFront 0.333333", 0, 30.0), ("aFront 0.333333", 1, 330.0),
            ("aRear 0.611111", 4, 125.0), ("aRear 0.611111", 5, 235.0),
        ]
        p = Patch()
        objs, outs = [], []
        for message, outlet, _ in cases:
            s = p.obj("orba2s~")
            p.send(s, message)
            p.send(s, "patFront 1")  # figures of eight: the sharpest peaks
            p.send(s, "patRear 1")
            az = sweep_bformat(p, s)
            outs.append(p.capture(s, outlet, len(az)))
        r = p.run(len(az))
        self.assertEqual(r.failures(), [], r.console)
        for (message, outlet, expected), out in zip(cases, outs):
            with self.subTest(message=message, outlet=outlet):
                got = peak_azimuth(r.signals[out], az)
                self.assertLess(angle_between(got, expected), 0.5, got)

class OrbamicAngle(unittest.TestCase):
    def test_half_a_radian_is_29_degrees_each_side(self):
        # orbamic~-help: angle 0.5 puts each microphone 29 degrees to its side.
        p = Patch()
        m = p.obj("orbamic~")
        for message in ["azimuth 0", "elevation 0.5", "angle 0.5", "pattern 1"]:
            p.send(m, message)
        az = sweep_bformat(p, m)
        left, right = p.capture(m, 0, len(az)), p.capture(m, 1, len(az))
        r = p.run(len(az))
        self.assertEqual(r.failures(), [], r.console)
        for out, expected in [(left, 29.0), (right, 331.0)]:
            got = peak_azimuth(r.signals[out], az)
            self.assertLess(angle_between(got, expected), 0.5, (out, got))


if __name__ == "__main__":
    unittest.main()
