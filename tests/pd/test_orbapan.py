"""orbapan~ in real Pd: messages as Pd dispatches them, the encoding through
Pd's DSP chain, and orbapan~ into orbadec~, where a source panned to one side
comes out loudest on that side's loudspeakers."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch, level_db, main  # noqa: E402

SETTLED = 20000  # samples: every glide has settled (0.999^20000 ~ 2e-9)
LEVEL = 10 ** (-1 / 3)  # the default volume's gain


class Messages(unittest.TestCase):
    def test_verbose_lines_clamping_and_empty_arguments(self):
        p = Patch()
        pan = p.obj("orbapan~")
        for m in ["azl 0.5", "verbose 1", "azl 0.25", "disl 0.005", "cenr", "volr 3",
                  "verbose 2", "azl 0.75", "verbose 0.5", "ell 1", "verbose 1", "elr"]:
            p.send(pan, m)
        r = p.run(64)
        self.assertEqual(r.failures(), [], r.console)
        changed = [l for l in r.lines if l.startswith("Changed")]
        self.assertEqual(changed, ["Changed azl to 0.250000", "Changed disl to 0.010000",
                                   "Changed cenr to 0.000100", "Changed volr to 1.000000",
                                   "Changed elr to 0.000000"])
        # Each line is followed by the empty line of its own "\n".
        i = r.lines.index("Changed azl to 0.250000")
        self.assertEqual(r.lines[i + 1], "")

    def test_every_message_is_known_and_takes_one_float(self):
        p = Patch()
        pan = p.obj("orbapan~ 5")  # the creation argument is ignored
        for sel in ["azl", "azr", "ell", "elr", "ztl", "ztr", "fil", "fir", "disl", "disr",
                    "cenl", "cenr", "dfacl", "dfacr", "voll", "volr", "verbose"]:
            p.send(pan, "%s 0.5" % sel)
        p.send(pan, "dsp")
        r = p.run(64)
        self.assertEqual(r.returncode, 0)
        self.assertFalse(any("no method" in l for l in r.lines), r.console)
        self.assertTrue(any("bad arguments for message 'dsp'" in l for l in r.lines), r.console)


class Encoding(unittest.TestCase):
    def test_defaults_and_direction_through_pd(self):
        cases = [  # messages, expected W X Y Z as multiples of the level
            ([], (0.707, 1, 0, 0)),
            (["azl 0.25"], (0.707, 0, -1, 0)),  # to the right
            (["azl 0.75"], (0.707, 0, 1, 0)),   # to the left
            (["ell 1"], (0.707, 0, 0, 1)),      # straight up
        ]
        p = Patch()
        caps = []
        for messages, _ in cases:
            pan = p.obj("orbapan~")
            p.constant(pan, 0, 1.0)
            for m in messages:
                p.send(pan, m)
            caps.append([p.capture(pan, k, SETTLED) for k in range(4)])
        r = p.run(SETTLED)
        self.assertEqual(r.failures(), [], r.console)
        for (messages, want), names in zip(cases, caps):
            for k, name in enumerate(names):
                got = r.signals[name][-1]
                self.assertAlmostEqual(got, want[k] * LEVEL, delta=1e-5,
                                       msg="%s outlet %d" % (messages, k))

    def test_the_output_fades_in_and_then_glides(self):
        p = Patch()
        pan = p.obj("orbapan~")
        p.constant(pan, 0, 1.0)
        x = p.capture(pan, 1, 8000)
        p.send(pan, "voll 1", block=64)  # after 4096 samples
        r = p.run(8000)
        s = r.signals[x]
        self.assertEqual(r.nonfinite(x), 0)
        self.assertLess(s[0], 1e-3)
        steps = [abs(b - a) for a, b in zip(s, s[1:])]
        self.assertLess(max(steps), 0.001)
        before = s[4095]
        self.assertGreater(s[4096 + 1000] - before, 0.6 * (1 - before))


class IntoTheDecoder(unittest.TestCase):
    def run_chain(self, decoder_arg, outlets, messages):
        p = Patch()
        pan = p.obj("orbapan~")
        noise = p.obj("noise~")
        p.connect(noise, 0, pan, 0)
        for m in messages:
            p.send(pan, m)
        dec = p.obj("orbadec~ %d" % decoder_arg)
        for k in range(4):
            p.connect(pan, k, dec, k)
        n = 12000
        names = [p.capture(dec, k, n) for k in range(outlets)]
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        return [level_db(r.signals[name][6000:]) for name in names]

    def test_a_source_panned_left_is_loudest_on_the_left(self):
        left, right = self.run_chain(6, 2, ["azl 0.75"])
        self.assertGreater(left, right + 6)
        left, right = self.run_chain(6, 2, ["azl 0.25"])
        self.assertGreater(right, left + 6)

    def test_square_hears_the_side_and_the_corner(self):
        # Square loudspeakers at 45, 315, 225, 135 degrees (front left first).
        fl, fr, br, bl = self.run_chain(1, 4, ["azl 0.75"])  # to the left
        self.assertGreater(min(fl, bl), max(fr, br) + 6)
        fl, fr, br, bl = self.run_chain(1, 4, ["azl 0.875"])  # front left, 45 degrees
        self.assertEqual(max((fl, 0), (fr, 1), (br, 2), (bl, 3))[1], 0)


if __name__ == "__main__":
    main()
