"""orbazoom~ in real Pd: messages as Pd dispatches them, and dominance
through Pd's own blocks."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch, f32, main  # noqa: E402

SETTLE = 30000  # samples: every glide far below float resolution


def mine(lines, texts=("Changed",)):
    return [l for l in lines if l.startswith(texts)]


class Messages(unittest.TestCase):
    def test_posted_lines_clamping_no_argument_and_nan(self):
        p = Patch()
        z = p.obj("orbazoom~ 5")  # the argument is ignored
        nan = p.obj("expr sqrt(-1)")
        pre = p.obj("list prepend zoom")
        trim = p.obj("list trim")
        p.connect(nan, 0, pre, 0)
        p.connect(pre, 0, trim, 0)
        p.connect(trim, 0, z, 0)
        p.send(z, "zoom 0.3", 0)       # silent: verbose starts at 0
        p.send(z, "verbose 1", 1)
        p.send(z, "zoom -2", 2)
        p.send(z, "zoom", 3)           # no argument: 0
        p.send(nan, "bang", 4)         # "zoom nan": ignored
        p.send(z, "azimuth 0.25", 5)
        p.send(z, "elevation 3", 6)
        p.send(z, "verbose 0", 7)
        p.send(z, "zoom 0.7", 8)
        r = p.run(64 * 10)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual(mine(r.lines), [
            "Changed Zoom to 0.000000",
            "Changed Zoom to 0.000000",
            "Changed azimuth to 0.250000",
            "Changed elevation to 1.000000",
        ])


class Dominance(unittest.TestCase):
    def test_looking_left_at_full_zoom_settles_to_the_closed_form(self):
        # d = +Y: a source on the left, W = 0.5, Y = 1, gives
        # W' = 1.414 W + 0.5 and (X', Y', Z') = (0, W + 1, 0).
        p = Patch()
        z = p.obj("orbazoom~")
        p.constant(z, 0, 0.5)
        p.constant(z, 2, 1.0)
        for msg in ("azimuth 0.25", "elevation 0.5", "zoom 0"):
            p.send(z, msg)
        outs = [p.capture(z, k, SETTLE) for k in range(4)]
        r = p.run(SETTLE)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual([r.nonfinite(o) for o in outs], [0] * 4)
        last = [r.signals[o][-1] for o in outs]
        for got, want in zip(last, [1.414 * 0.5 + 0.5, 0.0, 1.5, 0.0]):
            self.assertAlmostEqual(got, want, delta=1e-5)

    def test_a_fresh_object_passes_w_exactly_from_the_first_sample(self):
        n = 500
        w = [((i * 37) % 101 - 50) / 61.0 for i in range(n)]
        p = Patch()
        z = p.obj("orbazoom~")
        p.feed(z, 0, w)
        p.constant(z, 1, 0.3)
        out = p.capture(z, 0, n)
        r = p.run(n)
        self.assertEqual(r.signals[out], [f32(v) for v in w])


if __name__ == "__main__":
    main()
