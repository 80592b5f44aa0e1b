"""orbaplane~ in real Pd: messages as Pd dispatches them, the mirror and
the fade-in of a fresh object through Pd's own blocks."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch, f32, main  # noqa: E402

SETTLE = 30000  # samples: every glide far below float resolution


class Messages(unittest.TestCase):
    def test_posted_lines_and_clamping(self):
        p = Patch()
        m = p.obj("orbaplane~ -4")  # the argument is ignored
        p.send(m, "mirror 0.2", 0)     # silent: verbose starts at 0
        p.send(m, "verbose 2", 1)      # clamps to 1
        p.send(m, "mirror 1", 2)
        p.send(m, "azimuth 0.125", 3)
        p.send(m, "elevation -1", 4)
        p.send(m, "mirror", 5)         # no argument: 0
        r = p.run(64 * 7)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual([l for l in r.lines if l.startswith("Changed")], [
            "Changed Mirror to 1.000000",
            "Changed azimuth to 0.125000",
            "Changed elevation to 0.000000",
            "Changed Mirror to 0.000000",
        ])


class Mirror(unittest.TestCase):
    def test_front_mirrored_to_the_left_about_the_front_right_axis(self):
        n = SETTLE
        w = [0.25 * math.sin(0.01 * i) for i in range(n)]
        p = Patch()
        m = p.obj("orbaplane~")
        p.feed(m, 0, w)
        p.constant(m, 1, 1.0)  # a source straight ahead
        for msg in ("azimuth 0.125", "elevation 0.5", "mirror 1"):
            p.send(m, msg)
        outs = [p.capture(m, k, n) for k in range(4)]
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        # W passes exactly from the first sample on.
        self.assertEqual(r.signals[outs[0]], [f32(v) for v in w])
        self.assertEqual([r.nonfinite(o) for o in outs], [0] * len(outs))
        x, y, z = (r.signals[o][-1] for o in outs[1:])
        self.assertAlmostEqual(x, 0.0, delta=1e-5)
        self.assertAlmostEqual(y, 1.0, delta=1e-5)
        self.assertAlmostEqual(z, 0.0, delta=1e-5)

    def test_fresh_object_fades_in_to_the_start_axis_result(self):
        p = Patch()
        m = p.obj("orbaplane~")
        p.constant(m, 1, 1.0)
        x, z = p.capture(m, 1, SETTLE), p.capture(m, 3, SETTLE)
        r = p.run(SETTLE)
        self.assertEqual((r.nonfinite(x), r.nonfinite(z)), (0, 0))
        self.assertLess(abs(r.signals[x][0]), 1e-6)
        self.assertLess(abs(r.signals[z][0]), 1e-6)
        self.assertLess(r.signals[x][64], 0.01 * r.signals[x][-1])
        self.assertAlmostEqual(r.signals[x][-1], math.sin(0.5) ** 2, delta=1e-5)
        self.assertAlmostEqual(r.signals[z][-1], math.sin(0.5) * math.cos(0.5), delta=1e-5)


if __name__ == "__main__":
    main()
