"""orbabin~'s two modes in real Pd against the set they render (bincues.py
measures; one Pd run each for plane waves from all 710 directions, diffuse
noise and two sources, both modes side by side in each; then the scenes
beyond one plane wave: overlapping sources, a diffuse burst, a room, a
sweep, a click over a background). The parametric mode must reach its
aims; the linear mode's figures are those first order
can give (a lateral ITD that stops near 450 us while the set's reaches
700, ILD above 4 kHz 4 to 7 dB short towards the side, a front/back cue
correlating 0.46 with the set's), checked too: a measurement that finds
them there measures what it says."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import bincues  # noqa: E402
from pdharness import SAME_LIBRARY, Patch, level_db, measured_once  # noqa: E402

MEASURED = "the renderer's cues and scenes against the set"

bincues.in_debian_python()
RESULTS = {}
SCENES = {}


def setUpModule():
    if bincues.np is not None and os.path.exists(bincues.SET) and not SAME_LIBRARY:
        RESULTS.update(bincues.measure())
        print(bincues.table(RESULTS))
        SCENES.update(bincues.measure_scenes())
        print(bincues.scenes_table(SCENES))


@unittest.skipUnless(bincues.np is not None, "no numpy and h5py (python3-numpy, python3-h5py)")
@unittest.skipUnless(os.path.exists(bincues.SET), bincues.SET + " is not installed")
@measured_once(MEASURED)
class Cues:
    MODE = None

    def r(self):
        return RESULTS[self.MODE]

    def test_a_plane_wave_from_each_direction(self):
        r = self.r()
        print("%s: ILD %.2f / %.2f dB, ITD %.0f / %.0f us, colouration above 6 kHz %.2f / %.2f dB"
              % ((self.MODE,) + r["ild"] + r["itd"] + r["colour_high"]))
        if self.MODE == "sharp":
            self.assertLessEqual(r["ild"][0], 1.0)
            self.assertLessEqual(r["ild"][1], 3.0)
            self.assertLessEqual(r["itd"][0], 30)
            self.assertLessEqual(r["itd"][1], 100)
            self.assertLessEqual(r["colour_high"][1], 4.0)
        else:
            # The same filters measured in-process (orbabin_cues_test.cpp):
            # ILD 95th percentile 7.1 dB, ITD 139 / 338 us.
            self.assertAlmostEqual(r["ild"][1], 7.1, delta=0.5)
            self.assertAlmostEqual(r["itd"][0], 139, delta=15)
            self.assertAlmostEqual(r["itd"][1], 338, delta=30)
            # Towards the side the ILD above 4 kHz falls 4 to 7 dB short.
            for f in (8000, 16000):
                self.assertGreater(r["compressed"][f], 3.0, f)
                self.assertLess(r["compressed"][f], 9.0, f)
            # The front/back cue, a uniform tilt: correlation 0.46.
            self.assertAlmostEqual(r["frontback"], 0.46, delta=0.08)

    def test_the_delay_is_at_most_one_analysis_frame_beyond_the_block(self):
        # The parametric mode's frame is 512 samples, Pd's block 64; the
        # linear filters peak a few samples after the set's own HRIR.
        delay = self.r()["latency"]
        print("%s: %d samples after plain convolution" % (self.MODE, delay))
        self.assertLessEqual(delay, 512 + 64 if self.MODE == "sharp" else 16)
        self.assertGreaterEqual(delay, 0)

    def test_the_interaural_time_rises_along_the_horizon(self):
        ours, theirs = self.r()["horizon"], RESULTS["set_horizon"]
        print("%s: ITD at 0, 15 .. 90 deg: %s us (the set: %s)"
              % (self.MODE, bincues.series(ours), bincues.series(theirs)))
        self.assertAlmostEqual(ours[0], 0, delta=10)
        for k in range(1, len(theirs)):
            self.assertGreater(theirs[k], theirs[k - 1], "the set itself, %d deg" % (15 * k))
        self.assertGreater(theirs[-1], 650, "the set at 90 deg")
        for k in range(1, len(ours)):
            self.assertGreater(ours[k], ours[k - 1], "%d deg" % (15 * k))
        if self.MODE == "sharp":
            self.assertGreaterEqual(ours[-1], 600)
        else:
            self.assertLess(max(ours), 470, "first order's lateral ITD stops short")

    def test_diffuse_noise_keeps_the_linear_modes_level(self):
        lo, hi = self.r()["diffuse_level"]
        print("%s: diffuse level against linear %+.2f .. %+.2f dB" % (self.MODE, lo, hi))
        self.assertGreaterEqual(lo, -1.5)
        self.assertLessEqual(hi, 1.5)

    def test_diffuse_noise_reaches_the_ears_as_coherent_as_the_sets_own(self):
        r, own = self.r(), RESULTS["set_coherence"]
        print("%s: diffuse coherence %s (the set's %s)"
              % (self.MODE, bincues.series(r["coherence"], "%.2f"), bincues.series(own, "%.2f")))
        if self.MODE == "sharp":
            for f, ours, theirs in zip(bincues.OCTAVES, r["coherence"], own):
                self.assertAlmostEqual(ours, theirs, delta=0.15, msg="%d Hz" % f)
        else:
            # A head decorrelates the ears above about 500 Hz; first order
            # cannot, and keeps them coherent above 1 kHz.
            self.assertLess(max(abs(c) for c in own[1:]), 0.1)
            self.assertGreater(max(r["coherence"][3:]), 0.3)

    def test_two_sources_in_different_bands_keep_each_its_own_side(self):
        for name, (az, fcs, theirs, ours) in sorted(self.r()["two"].items()):
            print("%s: source at %+g deg, ILD at %s Hz: %s dB (its own %s)"
                  % (self.MODE, az, fcs, bincues.series(ours, "%.1f"), bincues.series(theirs, "%.1f")))
            for f, a, b in zip(fcs, ours, theirs):
                self.assertGreater(a * az, 0, "%s at %d Hz on the wrong side" % (name, f))
                if self.MODE == "sharp":
                    self.assertAlmostEqual(a, b, delta=3.0, msg="%s at %d Hz" % (name, f))


@unittest.skipUnless(os.path.exists(bincues.SET), bincues.SET + " is not installed")
class ModeMessage(unittest.TestCase):
    @staticmethod
    def play(objects, messages):
        """One Pd run: noise from 90 degrees left into the objects, the
        messages sent before the first block; both ears of each."""
        p = Patch()
        noise = p.obj("noise~")
        gains = [p.obj("*~ %r" % g) for g in (0.707, 0.0, 1.0, 0.0)]
        objs = {k: p.obj(t) for k, t in objects}
        for i, g in enumerate(gains):
            p.connect(noise, 0, g, 0)
            for o in objs.values():
                p.connect(g, 0, o, i)
        for k, m in messages:
            p.send(objs[k], m)
        n = 8192
        ears = {k: (p.capture(o, 0, n), p.capture(o, 1, n)) for k, o in objs.items()}
        r = p.run(n)
        assert r.failures() == [], r.console
        return {k: [r.signals[t] for t in pair] for k, pair in ears.items()}

    def test_mode_sharp_and_mode_linear_give_the_samples_of_the_creation_arguments(self):
        # `mode sharp` sent to a linear object before the first block, `mode
        # linear` to a sharp one. A parametric object computes its frames at
        # the phase of the lowest slot no other holds, taken when its
        # parametric renderer is made (at creation, or at the message): each
        # path is played where it is the first, in a run of its own, both
        # runs on the same noise (their linear objects tell).
        got = self.play((("sharp", "orbabin~ sharp"), ("to linear", "orbabin~ sharp"), ("linear", "orbabin~")),
                        (("to linear", "mode linear"),))
        sent = self.play((("to sharp", "orbabin~"), ("linear", "orbabin~")), (("to sharp", "mode sharp"),))
        self.assertEqual(sent["linear"], got["linear"], "the same noise in both runs")
        self.assertEqual(sent["to sharp"], got["sharp"])
        self.assertEqual(got["to linear"], got["linear"])
        self.assertNotEqual(got["sharp"][0][4096:], got["linear"][0][4096:], "the modes differ")
        self.assertGreater(level_db(got["sharp"][0][4096:]), level_db(got["sharp"][1][4096:]) + 6,
                           "the left ear louder")


@unittest.skipUnless(bincues.np is not None, "no numpy and h5py (python3-numpy, python3-h5py)")
@unittest.skipUnless(os.path.exists(bincues.SET), bincues.SET + " is not installed")
@measured_once(MEASURED)
class Scenes(unittest.TestCase):
    """The parametric mode where one plane wave per tile is not the whole
    story, against the truth and beside the linear mode."""

    def no_worse_than_linear(self, name, r):
        # Each source's ITD error at most linear's + 30 us, its ILD error at
        # most linear's + 0.5 dB. What no source explains stays short of
        # the truth's (-10 to -15 dB against -20 to -25): held within 13 dB
        # of it.
        for i, (ours, lin) in enumerate(zip(r["sharp"]["sources"], r["linear"]["sources"])):
            self.assertLessEqual(abs(ours[0]), abs(lin[0]) + 30, "%s, source %d: ITD" % (name, i))
            self.assertLessEqual(ours[1], lin[1] + 0.5, "%s, source %d: ILD" % (name, i))
        self.assertLessEqual(r["sharp"]["unexplained"], r["truth"]["unexplained"] + 13, name)
        self.assertAlmostEqual(r["sharp"]["coherence"], r["truth"]["coherence"], delta=0.15, msg=name)

    def test_two_overlapping_sources_are_each_no_worse_than_linear(self):
        for (sep, lvl), r in sorted(SCENES["two"].items()):
            self.no_worse_than_linear("B %d deg from A at %+d dB" % (sep, lvl), r)

    def test_four_sources_of_different_spectra_are_each_no_worse_than_linear(self):
        self.no_worse_than_linear("four sources", SCENES["mix"])

    def test_a_diffuse_burst_ends_and_starts_on_time(self):
        (end, start), (tend, tstart) = SCENES["burst"]["sharp"], SCENES["burst"]["truth"]
        for j, ms in enumerate((5, 10, 20, 40)):
            self.assertLessEqual(end[j + 1], max(tend[j + 1], -100) + 3, "%d ms after the end" % ms)
        for j, ms in enumerate((0, 5, 10, 20)):
            self.assertAlmostEqual(start[j], tstart[j], delta=2, msg="%d ms after the start" % ms)

    def test_a_rooms_tail_has_the_truths_level_and_coherence(self):
        (level, coh), (tlevel, tcoh) = SCENES["room"]["sharp"], SCENES["room"]["truth"]
        for e, (a, b) in enumerate(zip(level, tlevel)):
            self.assertAlmostEqual(a, b, delta=1.0, msg="ear %d" % e)
        for f, a, b in zip(bincues.OCTAVES, coh, tcoh):
            self.assertAlmostEqual(a, b, delta=0.15, msg="%d Hz" % f)

    def test_a_click_leaves_the_rest_alone_outside_5_ms(self):
        worst, _ = SCENES["click"]["sharp"]
        self.assertLess(worst, -20)

    def test_a_sweeping_source_is_followed_within_10_ms(self):
        for speed, r in sorted(SCENES["sweep"].items()):
            self.assertLessEqual(abs(r["sharp"]), 10, "%d deg/s" % speed)


class LinearMode(Cues, unittest.TestCase):
    MODE = "linear"


class SharpMode(Cues, unittest.TestCase):
    MODE = "sharp"


if __name__ == "__main__":
    unittest.main()
