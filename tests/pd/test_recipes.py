"""The README's recipes, each played from its own patch in examples/ as a user
opens it (a message box clicked, a packet sent), and heard where the README
says: what each one sends to the sound card's channels, measured in real Pd.
Also: the picture of each recipe is of the patch as it is now."""

import hashlib
import math
import os
import queue
import re
import socket
import struct
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import RATE, SOURCE, Patch, level_db  # noqa: E402
import recipes  # noqa: E402
from test_orbahead import free_udp_port, osc_message  # noqa: E402

EXAMPLES = os.path.join(SOURCE, "examples")
PICTURES = os.path.join(SOURCE, "docs", "pictures")
SET = "/usr/share/libmysofa/default.sofa"


def example(name):
    return os.path.join(EXAMPLES, "orbalib~-%s.pd" % name)


def tone_and_rest(samples, freq):
    """The level (dB) of the sinusoid at freq, fitted by least squares, and
    of what is left."""
    n = len(samples)
    c = [math.cos(2 * math.pi * freq * k / RATE) for k in range(n)]
    s = [math.sin(2 * math.pi * freq * k / RATE) for k in range(n)]
    cc, ss, cs = sum(v * v for v in c), sum(v * v for v in s), sum(a * b for a, b in zip(c, s))
    xc, xs = sum(a * b for a, b in zip(samples, c)), sum(a * b for a, b in zip(samples, s))
    det = cc * ss - cs * cs
    a, b = (xc * ss - xs * cs) / det, (xs * cc - xc * cs) / det
    rest = [x - a * p - b * q for x, p, q in zip(samples, c, s)]
    return 20 * math.log10(math.hypot(a, b) / math.sqrt(2)), level_db(rest)


def ild(run):
    return level_db(run.channels[1]) - level_db(run.channels[2])


class FirstPatch(unittest.TestCase):
    @unittest.skipUnless(os.path.exists(SET), SET + " is not installed")
    def test_the_tone_is_where_the_degrees_say(self):
        # aed 1 90 0: in the left ear, some 14 dB louder there; -90: the
        # right; 0 and 180: both alike.
        for click, low, high in [("aed 1 90 0", 13, 15), ("aed 1 -90 0", -15, -13),
                                 ("aed 1 0 0", -1, 1), ("aed 1 180 0", -1, 1)]:
            with self.subTest(click=click):
                run = recipes.play(example("first"), clicks=[click])
                self.assertEqual(run.failures(), [], run.console)
                self.assertGreater(level_db(run.channels[1]), -40, run.console)
                self.assertTrue(low <= ild(run) <= high, ild(run))


class Surround51(unittest.TestCase):
    CHANNELS = {1: "L", 2: "R", 3: "C", 4: "LFE", 5: "LS", 6: "RS"}

    def test_each_direction_is_loudest_on_its_own_channel(self):
        for click, channel in [("aed 1 30 0", 1), ("aed 1 -30 0", 2), ("aed 1 0 0", 3),
                               ("aed 1 110 0", 5), ("aed 1 -110 0", 6)]:
            with self.subTest(click=click):
                run = recipes.play(example("5.1"), clicks=[click])
                self.assertEqual(run.failures(), [], run.console)
                levels = {c: level_db(run.channels[c]) for c in (1, 2, 3, 5, 6)}
                loudest = max(levels, key=levels.get)
                self.assertEqual(self.CHANNELS[loudest], self.CHANNELS[channel], levels)

    def test_the_lfe_channel_carries_the_bass_alone(self):
        # W through a low pass at 80 Hz on channel 4: a 40 Hz tone passes
        # (within 3 dB of W, 0.707 of the source), 440 Hz is 24 dB an
        # octave down, some 60 dB.
        levels = {}
        for freq in (40, 440):
            run = recipes.play(example("5.1"), replace=[("osc~ 440", "osc~ %d" % freq)])
            self.assertEqual(run.failures(), [], run.console)
            levels[freq] = level_db(run.channels[4])
        w = 20 * math.log10(0.2 * 0.707 / math.sqrt(2))
        self.assertAlmostEqual(levels[40], w, delta=3)
        self.assertLess(levels[440], levels[40] - 40, levels)

    def test_the_other_orders_the_patch_names_put_each_feed_on_its_channel(self):
        # The patch's comment: L C R LS RS LFE is dac~ 1 3 2 4 5 6, C L R LS
        # RS LFE is dac~ 2 3 1 4 5 6. A source at L's direction must then be
        # loudest on the channel the order puts L on, and so on.
        with open(example("5.1")) as f:
            said = dict((o, a) for o, a in re.findall(
                r"((?:[A-Z]+ ){5}[A-Z]+) \([^)]*\) is dac~ ((?:\d ){5}\d)", f.read()))
        self.assertEqual(sorted(said), ["C L R LS RS LFE", "L C R LS RS LFE"])
        where = {"L": "aed 1 30 0", "R": "aed 1 -30 0", "C": "aed 1 0 0",
                 "LS": "aed 1 110 0", "RS": "aed 1 -110 0"}
        for order, args in said.items():
            names = order.split()
            for feed, click in where.items():
                with self.subTest(order=order, feed=feed):
                    run = recipes.play(example("5.1"), clicks=[click],
                                       replace=[("dac~ 1 2 3 5 6 4", "dac~ " + args)])
                    speakers = [c for c in run.channels if names[c - 1] != "LFE"]
                    loudest = max(speakers, key=lambda c: level_db(run.channels[c]))
                    self.assertEqual(names[loudest - 1], feed)


class Uhj(unittest.TestCase):
    def test_left_over_right_as_the_patch_says(self):
        # 30 degrees left: 6.8 dB; at the side 14.9 dB; in front and behind 0.
        for click, db in [("aed 1 30 0", 6.8), ("aed 1 90 0", 14.9), ("aed 1 0 0", 0.0),
                          ("aed 1 180 0", 0.0)]:
            with self.subTest(click=click):
                run = recipes.play(example("uhj"), clicks=[click])
                self.assertEqual(run.failures(), [], run.console)
                self.assertAlmostEqual(ild(run), db, delta=0.1)


def read_caf(path):
    """The float channels of a CAF file of 32-bit big-endian floats, as
    writesf~ writes it."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"caff", path
    pos, channels, frames = 8, 1, b""
    while pos + 12 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack(">q", data[pos + 4:pos + 12])[0]
        body = data[pos + 12:] if size < 0 else data[pos + 12:pos + 12 + size]
        if kind == b"desc":
            channels = struct.unpack(">I", body[24:28])[0]
            bits = struct.unpack(">I", body[28:32])[0]
            assert bits == 32 and body[8:12] == b"lpcm", body
            little = struct.unpack(">I", body[12:16])[0] & 2
        elif kind == b"data":
            frames = body[4:]
        if size < 0:
            break
        pos += 12 + size
    n = len(frames) // 4
    values = struct.unpack(("<" if little else ">") + "%df" % n, frames[:4 * n])
    return [list(values[c::channels]) for c in range(channels)]


class AmbixFile(unittest.TestCase):
    def test_the_file_holds_the_tone_at_full_level_and_its_direction(self):
        # The example's tone, amplitude 0.2, 45 degrees left and 45 up: in
        # ambiX SN3D ACN0 is the source itself, ACN1 (Y) = ACN3 (X) =
        # cos 45 sin 45 = 0.5 of it, ACN2 (Z) = sin 45 = 0.707.
        with tempfile.TemporaryDirectory() as home:
            run = recipes.play(example("ambix-file"), batch=False,
                               env=dict(os.environ, HOME=home),
                               messages=["orbalib-ambix-write bang"],
                               last=["orbalib-ambix-stop bang"])
            self.assertEqual(run.failures(), [], run.console)
            acn = read_caf(os.path.join(home, "orbalib-field.caf"))
        self.assertEqual(len(acn), 4)
        settled = [c[RATE // 2:] for c in acn]  # past the fade-in
        self.assertGreater(len(settled[0]), RATE // 10)
        tone = [tone_and_rest(c, 330)[0] for c in settled]
        self.assertAlmostEqual(tone[0], 20 * math.log10(0.2 / math.sqrt(2)), delta=0.1)
        for k, ratio in [(1, 0.5), (2, math.sqrt(0.5)), (3, 0.5)]:
            self.assertAlmostEqual(tone[k] - tone[0], 20 * math.log10(ratio), delta=0.1)


@unittest.skipUnless(os.path.exists(SET), SET + " is not installed")
class HeadTracking(unittest.TestCase):
    """The headphones example: a tone 45 degrees front left, noise on the
    right; the pose comes as OSC over UDP to the port in its number box."""

    def play(self, pose):
        port, trigger = free_udp_port(), free_udp_port()

        def started(proc):
            lines, console = queue.Queue(), []

            def reader():
                while True:
                    line = proc.stderr.readline()
                    if not line:
                        break
                    console.append(line)
                    lines.put(line.strip())
                    if line.strip() == "recipe: orbalib-ready":
                        break
            t = threading.Thread(target=reader, daemon=True)
            t.start()
            t.join(60)  # Pd starting; a hang ends in the timeout of its command
            self.assertIn("recipe: orbalib-ready\n", console, "".join(console))
            out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            if pose:
                out.sendto(osc_message("/head/ypr", pose), ("127.0.0.1", port))  # as oscsend's fff
            out.sendto(b"go", ("127.0.0.1", trigger))
            out.close()
            return "".join(console)

        run = recipes.play(example("headphones"), batch=False, replace=[(" 7000;", " %d;" % port)],
                           started=started, trigger_port=trigger)
        self.assertEqual(run.failures(), [], run.console)
        self.assertIn(1, run.channels, run.console)
        left, right = (tone_and_rest(run.channels[c], 440) for c in (1, 2))
        return left[0] - right[0], left[1] - right[1]  # the tone's ILD, the noise's

    def test_yaw_90_puts_the_noise_behind_and_the_tone_front_right(self):
        tone, noise = self.play(None)
        print("    facing the front: tone ILD %.1f dB, noise %.1f dB" % (tone, noise))
        self.assertAlmostEqual(tone, 4.3, delta=0.5)    # front left: the left ear louder
        self.assertAlmostEqual(noise, -14.0, delta=1.5)  # the right
        tone, noise = self.play([90.0, 0.0, 0.0])
        print("    yaw 90: tone ILD %.1f dB, noise %.1f dB" % (tone, noise))
        self.assertLess(abs(noise), 1.0)                 # behind: as loud in both ears
        self.assertAlmostEqual(tone, -4.3, delta=0.5)   # now front right


class SpeakerHelp(unittest.TestCase):
    """orbaspk~'s help patch: each decoder's feeds on their channels of the
    L R C LFE LS RS order, the preset's subwoofer on channel 4."""

    def test_each_decoder_puts_a_source_on_its_channel(self):
        names = {1: "L", 2: "R", 3: "C", 5: "LS", 6: "RS"}
        helpfile = os.path.join(SOURCE, "help", "orbaspk~-help.pd")
        # the help's own messages: 30 left, 30 right, behind (LS and RS alike)
        for choice in (0, 1):
            for azl, where in [("0.916667", {"L"}), ("0.083333", {"R"}), ("0.5", {"LS", "RS"})]:
                with self.subTest(decoder=("designed", "preset")[choice], azl=azl):
                    run = recipes.play(helpfile, messages=["spkchoice %d" % choice,
                                                           "spkpan azl " + azl])
                    self.assertEqual(run.failures(), [], run.console)
                    levels = {c: level_db(run.channels[c]) for c in names}
                    loudest = max(levels, key=levels.get)
                    self.assertIn(names[loudest], where, levels)
                    if where == {"LS", "RS"}:
                        self.assertAlmostEqual(levels[5], levels[6], delta=0.5)
                    if choice == 1:  # the subwoofer: W below 80 Hz, there
                        self.assertGreater(level_db(run.channels[4]), -60)

    def test_lfe_120_is_heard_on_the_subwoofer(self):
        # the help's "spkpre lfe 120": more of the noise below the crossover
        helpfile = os.path.join(SOURCE, "help", "orbaspk~-help.pd")
        levels = []
        for extra in ([], ["spkpre lfe 120"]):
            run = recipes.play(helpfile, messages=["spkchoice 1"] + extra)
            levels.append(level_db(run.channels[4]))
        self.assertGreater(levels[1], levels[0] + 1, levels)


class ReadmeLayouts(unittest.TestCase):
    def test_every_orbaspk_the_readme_writes_creates_with_a_feed_per_direction(self):
        # Each [orbaspk~ ...] typed as the README writes it: created without
        # a complaint, its last outlet (the subwoofer with lfe, else the last
        # loudspeaker) sounding for a source in front.
        with open(os.path.join(SOURCE, "README.md")) as f:
            boxes = sorted(set(re.findall(r"\[(orbaspk~ [^]]+)\]", f.read())))
        self.assertTrue(boxes)
        for box in boxes:
            args = box.split()[1:]
            numbers = [a for a in args[:args.index("lfe")] if a != "lfe"] if "lfe" in args else args
            if not all(re.match(r"-?\d+$", a) for a in numbers) or len(numbers) < 2:
                continue  # a ring size or a preset: docs/loudspeakers.md's tests
            with self.subTest(box=box):
                outlets = len(numbers) // 2 + ("lfe" in args)
                p = Patch()
                spk = p.obj(box)
                plane = [0.707, 1.0, 0.0, 0.0]
                for k, v in enumerate(plane):
                    p.constant(spk, k, v)
                last = p.capture(spk, outlets - 1, 8192)
                r = p.run(8192)
                self.assertEqual(r.failures(), [], r.console)
                self.assertGreater(abs(r.signals[last][-1]), 1e-3)


class Pictures(unittest.TestCase):
    def test_each_picture_is_of_the_patch_as_it_is(self):
        # scripts/pictures.sh draws them and records each patch's digest.
        with open(os.path.join(PICTURES, "patches.sha256")) as f:
            listed = [l.split() for l in f if l.strip()]
        self.assertTrue(listed)
        for digest, patch in listed:
            with self.subTest(patch=patch):
                with open(os.path.join(SOURCE, patch), "rb") as f:
                    self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest,
                                     "run scripts/pictures.sh: " + patch + " changed")
                png = os.path.join(PICTURES, os.path.basename(patch)[:-3] + ".png")
                self.assertTrue(os.path.exists(png), png)

    def test_every_picture_the_readme_shows_is_made_by_the_script(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            shown = re.findall(r"!\[[^]]*\]\(docs/pictures/([^)]+)\)", f.read())
        with open(os.path.join(PICTURES, "patches.sha256")) as f:
            made = {os.path.basename(l.split()[1])[:-3] + ".png" for l in f if l.strip()}
        self.assertTrue(shown)
        for png in shown:
            self.assertIn(png, made)


if __name__ == "__main__":
    unittest.main()
