"""orba2s~ in real Pd: its messages as Pd dispatches them, where a source
comes out, and gains that step at a block boundary."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BLOCK, Patch, main  # noqa: E402

OUTLETS = ["L", "R", "C", "LFE", "SL", "SR", "SC"]


def encode(p, target, degrees):
    """A steady B-format plane wave from `degrees` (counted from the front
    towards the left) into target's four inlets, encoded by hand."""
    a = math.radians(degrees)
    for k, v in enumerate([0.707, math.cos(a), math.sin(a), 0.0]):
        p.constant(target, k, v)


class Messages(unittest.TestCase):
    def test_each_message_posts_while_verbose(self):
        p = Patch()
        s = p.obj("orba2s~")
        for msg in ["gainL 0.5", "verbose 0.5", "aFront 0.5",  # silent: verbose is not 1
                    "verbose 1", "aFront 1", "aRear", "patFront 0.25", "patRear 7",
                    "gainL 0.8", "gainR 2", "gainC -1", "gainLFE 1", "gainSL 0.75",
                    "gainSR 0.5", "gainSC",
                    "verbose 2", "gainL 1"]:                       # 2 clamps to 1
            p.send(s, msg)
        r = p.run(64)
        self.assertEqual(r.failures(), [], r.console)
        posted = [l for l in r.lines if l.startswith("Changed")]
        self.assertEqual(posted, [
            "Changed Angle Front to 1.000000", "Changed Angle Rear to 0.000000",
            "Changed Pattern Front to 0.250000", "Changed Pattern Rear to 1.000000",
            # the gains post the linear gain, not the fader value
            "Changed Gain Left to 0.501187", "Changed Gain Right to 1.000000",
            "Changed Gain Center to 0.000000", "Changed Gain LFE to 1.000000",
            "Changed Gain SLeft to 0.421697", "Changed Gain SRight to 0.177828",
            "Changed Gain SCenter to 0.000000", "Changed Gain Left to 1.000000"])

    def test_creation_argument_is_ignored(self):
        p = Patch()
        a, b = p.obj("orba2s~"), p.obj("orba2s~ 5")
        for s in (a, b):
            encode(p, s, 40)
        outs = [[p.capture(s, k, 1000) for k in range(7)] for s in (a, b)]
        r = p.run(1000)
        self.assertEqual(r.failures(), [], r.console)
        for k in range(7):
            self.assertEqual(r.signals[outs[0][k]], r.signals[outs[1][k]], OUTLETS[k])


class Hearing(unittest.TestCase):
    def test_a_source_comes_out_of_the_loudspeaker_on_its_side(self):
        n = 20000
        cases = [(30, "L"), (-30, "R"), (145, "SL"), (-145, "SR")]
        p = Patch()
        captured = []
        for degrees, _ in cases:
            s = p.obj("orba2s~")
            encode(p, s, degrees)
            captured.append([p.capture(s, k, n) for k in range(7)])
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        for (degrees, speaker), names in zip(cases, captured):
            levels = [abs(r.signals[name][-1]) for name in names]
            self.assertEqual(OUTLETS[levels.index(max(levels))], speaker, (degrees, levels))
            # a new object's LFE and surround centre are muted: exact silence
            # (and no NaN, which a capture alone would store as 0)
            self.assertEqual([r.nonfinite(name) for name in names], [0] * 7, (degrees, speaker))
            self.assertEqual(r.signals[names[3]], [0.0] * n)
            self.assertEqual(r.signals[names[6]], [0.0] * n)

    def test_gain_steps_exactly_at_the_block_boundary(self):
        blocks = 400
        n = blocks * BLOCK
        p = Patch()
        s = p.obj("orba2s~")
        p.constant(s, 0, 1.0)  # W alone
        p.send(s, "gainL 1", block=300)
        p.send(s, "gainLFE 1", block=300)
        left, lfe = p.capture(s, 0, n), p.capture(s, 3, n)
        r = p.run(n)
        edge = 300 * BLOCK
        before, after = r.signals[left][edge - 1], r.signals[left][edge]
        self.assertAlmostEqual(before, 0.4, places=5)  # 0.8 x half W, settled
        self.assertAlmostEqual(after, 0.5, places=5)   # unity gain from the first sample
        self.assertAlmostEqual(r.signals[left][-1], after, places=6)
        self.assertEqual((r.nonfinite(left), r.nonfinite(lfe)), (0, 0))
        self.assertEqual(r.signals[lfe][edge - 1], 0.0)
        self.assertAlmostEqual(r.signals[lfe][edge], 0.55, places=5)  # mean of the six

    def test_directions_glide_without_a_step(self):
        n = 6400
        p = Patch()
        s = p.obj("orba2s~")
        encode(p, s, 60)
        p.send(s, "aFront 1", block=20)
        left = p.capture(s, 0, n)
        r = p.run(n)
        sig = r.signals[left]
        edge = 20 * BLOCK
        self.assertLess(abs(sig[edge] - sig[edge - 1]), 0.001)
        self.assertGreater(abs(sig[-1] - sig[edge - 1]), 0.05)  # but it does move


if __name__ == "__main__":
    main()
