"""orbamic~ in real Pd: its messages as Pd dispatches them, and what the
microphone pair hears."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch, main  # noqa: E402


def nan_message(p, target, selector):
    """A "SELECTOR nan" message into target, fired by bang()."""
    e = p.obj("expr sqrt(-1)")
    pre = p.obj("list prepend %s" % selector)
    trim = p.obj("list trim")
    p.connect(e, 0, pre, 0)
    p.connect(pre, 0, trim, 0)
    p.connect(trim, 0, target, 0)
    return e


class Messages(unittest.TestCase):
    def test_each_message_posts_its_clamped_value_while_verbose(self):
        p = Patch()
        m = p.obj("orbamic~")
        for msg in ["azimuth 0.25", "verbose 0.5", "pattern 0.3",  # silent: verbose is not 1
                    "verbose 1", "azimuth 1.5", "elevation", "angle 3", "pattern -1",
                    "verbose 0", "angle 0.5",                          # silent again
                    "verbose 2", "elevation 0.75"]:                    # 2 clamps to 1
            p.send(m, msg)
        r = p.run(64)
        self.assertEqual(r.failures(), [], r.console)
        posted = [l for l in r.lines if l.startswith("Changed")]
        self.assertEqual(posted, ["Changed azimuth to 1.000000", "Changed elevation to 0.000000",
                                  "Changed angle to 1.000000", "Changed pattern to 0.000000",
                                  "Changed elevation to 0.750000"])

    def test_nan_is_ignored(self):
        p = Patch()
        m = p.obj("orbamic~")
        p.send(m, "verbose 1")
        for sel in ["azimuth", "elevation", "angle", "pattern"]:
            p.send(nan_message(p, m, sel), "bang")
        p.constant(m, 0, 1.0)
        out = p.capture(m, 0, 640)
        r = p.run(640)
        self.assertEqual(r.failures(), [], r.console)
        self.assertFalse([l for l in r.lines if l.startswith("Changed")], r.console)
        self.assertEqual(r.nonfinite(out), 0)
        self.assertTrue(all(0.4 < v <= 1.0 for v in r.signals[out]), r.signals[out][:4])

    def test_creation_argument_is_ignored(self):
        p = Patch()
        a, b = p.obj("orbamic~"), p.obj("orbamic~ 5")
        for m in (a, b):
            for k, v in enumerate([0.5, 0.25, -0.75, 0.125]):
                p.constant(m, k, v)
        outs = [p.capture(m, k, 2000) for m in (a, b) for k in (0, 1)]
        r = p.run(2000)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual(r.signals[outs[0]], r.signals[outs[2]])
        self.assertEqual(r.signals[outs[1]], r.signals[outs[3]])


class Hearing(unittest.TestCase):
    def test_fresh_object_starts_at_three_and_glides(self):
        p = Patch()
        m = p.obj("orbamic~")
        for k in range(3):
            p.constant(m, k, 1.0)
        left, right = p.capture(m, 0, 20000), p.capture(m, 1, 20000)
        r = p.run(20000)
        for name in (left, right):
            self.assertEqual(r.signals[name][0], 3.0)
            self.assertLess(r.signals[name][1], 3.0)
            steps = [abs(a - b) for a, b in zip(r.signals[name], r.signals[name][1:])]
            self.assertLess(max(steps), 0.003)  # a glide, no click
        # settled, the left microphone hears this source from the left front better
        self.assertGreater(r.signals[left][-1], r.signals[right][-1] + 0.05)

    def test_quarter_azimuth_listens_to_the_right(self):
        p = Patch()
        n = 30000
        heard = []
        for y in (-1.0, 1.0):  # a source on the right, then one on the left
            m = p.obj("orbamic~")
            for msg in ["azimuth 0.25", "angle 0", "elevation 0.5", "pattern 0.5"]:
                p.send(m, msg)
            p.constant(m, 0, 0.707)
            p.constant(m, 2, y)
            heard.append((p.capture(m, 0, n), p.capture(m, 1, n)))
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual([r.nonfinite(c) for pair in heard for c in pair], [0] * 4)
        (rl, rr), (ll, lr) = [(r.signals[a][-1], r.signals[b][-1]) for a, b in heard]
        self.assertAlmostEqual(rl, 0.3535 + 0.3535, places=5)  # cardioid on axis
        self.assertAlmostEqual(rr, rl, places=6)
        self.assertLess(abs(ll), 1e-5)  # its null faces left
        self.assertLess(abs(lr), 1e-5)

    def test_zero_angle_from_the_start_gives_identical_outlets(self):
        n = 3000
        p = Patch()
        m = p.obj("orbamic~")
        p.send(m, "angle 0")
        for k in range(4):
            p.feed(m, k, [((i * (7 + k)) % 23 - 11) / 13.0 for i in range(n)])
        a, b = p.capture(m, 0, n), p.capture(m, 1, n)
        r = p.run(n)
        self.assertEqual(r.signals[a], r.signals[b])
        self.assertNotEqual(r.signals[a][100], 0.0)


if __name__ == "__main__":
    main()
