"""orbaspk~ in real Pd: orbapan~ into an AmbDec preset from Debian's ambdec
package and into a layout given by directions; the creation refusals as Pd
prints them; the symbol message."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BUILD, Patch, level_db, main  # noqa: E402


def azl(degrees):
    """orbapan~'s azl for a source at `degrees` anticlockwise from the front:
    azl a puts it at 360 x (1 - a)."""
    return (1 - degrees / 360.0) % 1.0


def chain(decoder, outlets, messages, n=12000):
    p = Patch()
    pan = p.obj("orbapan~")
    noise = p.obj("noise~")
    p.connect(noise, 0, pan, 0)
    for m in messages:
        p.send(pan, m)
    dec = p.obj(decoder)
    for k in range(4):
        p.connect(pan, k, dec, k)
    names = [p.capture(dec, k, n) for k in range(outlets)]
    r = p.run(n)
    return r, [level_db(r.signals[name][n // 2:]) for name in names] if r.signals else []


class Preset(unittest.TestCase):
    # itu5.1-ord1-optim's loudspeakers in its order: LS 110, LF 30, CE 0, RF -30, RS -110.
    # (This optimised decoder feeds its centre lightly: a source straight
    # ahead is louder on LF and RF than on CE, as the file's numbers say.)
    def test_a_source_at_30_left_is_loudest_on_the_left_front_feed(self):
        for degrees, loudest in [(30, 1), (-30, 3)]:
            r, levels = chain("orbaspk~ itu5.1-ord1-optim.ambdec", 5, ["azl %.6f" % azl(degrees)])
            self.assertEqual(r.failures(), [], r.console)
            self.assertIn("orbaspk~: itu5.1-ord1-optim.ambdec: 5 loudspeakers, two bands at 600 Hz", r.console)
            self.assertEqual(levels.index(max(levels)), loudest, "%s: %s" % (degrees, levels))

    def test_second_order_and_missing_presets_are_refused(self):
        p = Patch()
        p.obj("orbaspk~ hexagon-2h0v.ambdec")
        p.obj("orbaspk~ nowhere.ambdec")
        p.obj("orbaspk~ 0 0 30")
        r = p.run(64)
        self.assertEqual(r.returncode, 0, r.console)
        self.assertEqual(sum("second-order preset: orbalib~ is first order" in l for l in r.lines), 1, r.console)
        self.assertEqual(sum("nowhere.ambdec: no such preset" in l for l in r.lines), 1, r.console)
        self.assertEqual(sum("directions come in pairs" in l for l in r.lines), 1, r.console)
        self.assertEqual(sum("couldn't create" in l for l in r.lines), 3, r.console)


    # Debian's itu5.1-ord1-optim copied and edited: delay compensation on,
    # the centre 1e7 m away. Refused with one line, and Pd starts DSP with
    # the rest of the patch rather than hanging.
    def test_a_loudspeaker_far_beyond_the_delay_bound_is_refused_and_dsp_runs(self):
        folder = tempfile.mkdtemp(prefix="orbaspk-far-")
        try:
            with open("/usr/share/ambdec/presets/itu5.1-ord1-optim.ambdec") as f:
                text = f.read()
            text = text.replace("/opt/delay_comp   off", "/opt/delay_comp   on")
            text = text.replace("CE     1.500", "CE     1e7")
            with open(os.path.join(folder, "far.ambdec"), "w") as f:
                f.write(text)
            p = Patch()
            p.obj("orbaspk~ far.ambdec")
            osc = p.obj("osc~ 1000")
            name = p.capture(osc, 0, 640)
            r = p.run(640, path=[BUILD, folder])
            self.assertEqual(r.returncode, 0, r.console)
            self.assertEqual(sum("nearer than the farthest: delays up to 34 m (0.1 s)" in l for l in r.lines), 1,
                             r.console)
            self.assertEqual(sum("couldn't create" in l for l in r.lines), 1, r.console)
            self.assertGreater(max(r.signals[name]), 0.9)  # DSP ran
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class Designed(unittest.TestCase):
    # ITU 5.0 given as directions, with a subwoofer outlet after the five.
    def test_itu_directions_follow_the_source(self):
        layout = "orbaspk~ 0 0 30 0 -30 0 110 0 -110 0 lfe 80"
        for degrees, loudest in [(0, 0), (30, 1), (-30, 2), (110, 3), (-110, 4)]:
            r, levels = chain(layout, 6, ["azl %.6f" % azl(degrees)])
            self.assertEqual(r.failures(), [], r.console)
            self.assertEqual(levels[:5].index(max(levels[:5])), loudest, "%s: %s" % (degrees, levels))
            self.assertLess(levels[5], max(levels[:5]))  # noise above 80 Hz mostly gone

    def test_symbol_message_and_verbose(self):
        p = Patch()
        d = p.obj("orbaspk~ 6")
        for m in ["verbose 1", "xover 0", "weights inphase", "weights loud", "xover 800"]:
            p.send(d, m)
        r = p.run(64)
        self.assertIn("xover 0 Hz", r.lines)
        self.assertIn("weights inphase", r.lines)
        self.assertIn("xover 800 Hz", r.lines)
        self.assertEqual(sum("basic, maxre or inphase, not loud" in l for l in r.lines), 1, r.console)


if __name__ == "__main__":
    main()
