"""orbasrc~ in real Pd: its list messages as Pd dispatches them (and the
one console line a bad one gets), and its field beside orbapan~'s on one
bus: a source in each at the same direction gives the same samples."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch, main  # noqa: E402

SETTLED = 30000  # samples: 0.999^30000 ~ 1e-13, every glide at its target to float precision


class Messages(unittest.TestCase):
    def test_bad_input_gets_one_line_naming_the_message(self):
        cases = [("aed 0 30 0", "aed: source 0 out of range 1..2"),
                 ("aed 3 30 0", "aed: source 3 out of range 1..2"),
                 ("aed 1 left 0", "aed: a word where a number belongs"),
                 ("aed 1 30", "aed: too few numbers"),
                 ("xyz 1 1 2", "xyz: too few numbers"),
                 ("gain 1.5 -6", "gain: source 1.5 is not a whole number"),
                 ("mute", "mute: too few numbers")]
        p = Patch()
        src = p.obj("orbasrc~ 2")
        for message, _ in cases:
            p.send(src, message)
        r = p.run(64)
        errors = [l for l in r.lines if "orbasrc~" in l]
        self.assertEqual(len(errors), len(cases), r.console)
        for (message, want), line in zip(cases, errors):
            self.assertIn(want, line, message)
            self.assertTrue(line.startswith("error: "), line)

    def test_verbose_lines(self):
        p = Patch()
        src = p.obj("orbasrc~ 3")
        for m in ["aed 1 30 0", "verbose 1", "aed 2 -45 10", "xyz 3 1 2 0", "gain 3 -6",
                  "mute 2 1", "glide 50"]:
            p.send(src, m)
        r = p.run(64)
        self.assertEqual(r.failures(), [], r.console)
        lines = [l for l in r.lines if l.startswith("source") or l.startswith("Changed")]
        self.assertEqual(lines, ["source 2: aed -45 10", "source 3: xyz 1 2 0", "source 3: gain -6 dB",
                                 "source 2: mute 1", "Changed glide to 50.000000"])


class BesideOrbapan(unittest.TestCase):
    def test_a_source_in_each_at_the_same_direction_gives_the_same_samples(self):
        # orbapan~ at gain 1: voll 1, disl = cenl (both 0.1 by default); its
        # azimuth a fraction of a turn clockwise, its elevation 0 straight down.
        cases = [(0, 0), (30, 0), (90, 0), (-120, 20), (200, -45), (10, 80)]
        p = Patch()
        noise = p.obj("noise~")
        pairs = []
        for az, el in cases:
            src = p.obj("orbasrc~")
            p.connect(noise, 0, src, 0)
            p.send(src, "aed 1 %g %g" % (az, el))
            pan = p.obj("orbapan~")
            p.connect(noise, 0, pan, 0)
            for m in ("azl %.9g" % ((-az / 360.0) % 1.0), "ell %.9g" % (0.5 + el / 180.0), "voll 1"):
                p.send(pan, m)
            pairs.append([(p.capture(src, c, SETTLED), p.capture(pan, c, SETTLED)) for c in range(4)])
        r = p.run(SETTLED)
        self.assertEqual(r.failures(), [], r.console)
        for (az, el), channels in zip(cases, pairs):
            for c, (a, b) in enumerate(channels):
                x, y = r.signals[a][-2000:], r.signals[b][-2000:]
                # One float step, and what orbapan~'s angles as floats of a
                # turn leave (up to 2 pi x 2^-24 radian of a source within +-1).
                worst = max(abs(u - v) - 1.2e-7 * abs(v) for u, v in zip(x, y))
                self.assertLess(worst, 4e-7, "az %g el %g outlet %d" % (az, el, c))
            self.assertGreater(max(abs(u) for u in r.signals[channels[0][0]][-2000:]), 0.3)


if __name__ == "__main__":
    main()
