"""Multichannel cords (Pd 0.54 and later) into and out of the signal objects.

The rule: a cord of several channels on an object's first inlet is the
packed form; the object reads every input from it and gives its whole result
as one cord on its first outlet, its other signal outlets silent. Mono cords
behave as they always did. Each case sets the packed form beside the same
object on mono cords, in one patch, fed the same floats: they must agree bit
for bit. A cord with another number of channels than the object takes gives
one console line, and the object takes the first channels and fills the rest
with silence.

The inputs are packed with [snake~ in N] (or come from a [clone -do]) and
the results unpacked with [snake~ out N], Pd's own objects for the two.
Pd 0.53 has no multichannel cords: every test skips there."""

import os
import random
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import classes  # noqa: E402
from pdharness import BUILD, Patch, f32, main, needs_pd  # noqa: E402

N = 2048  # samples: 32 blocks, through the first glides

# Every signal object that takes the field packed (orbabin~ aside: its
# filters arrive from a worker at a block boundary of their own, so two of
# them need not switch in the same block): its creation text, the channels
# of its one cord in and out, and messages that take it off its defaults.
OBJECTS = [
    ("orbaproc~", 4, 4, ["rotate 0.1", "tilt 0.2", "tumble 0.05"]),
    ("orbaproc~ 4", 4, 4, ["rotate 0.3", "tilt 0.1", "tumble 0.2"]),
    ("orbazoom~", 4, 4, ["azimuth 0.1", "elevation 0.05", "zoom 0.3"]),
    ("orbaplane~", 4, 4, ["azimuth 0.2", "mirror 0.8"]),
    ("orba2ambix~", 4, 4, []),
    ("orba2ambix~ n3d", 4, 4, []),
    ("orbafromambix~", 4, 4, []),
    ("orbadec~ 0", 4, 8, []),
    ("orbadec~ 3", 4, 6, []),
    ("orbaspk~ 0 0 30 0 -30 0 110 0 -110 0 lfe 80", 4, 6, []),
    ("orba2s~", 4, 7, ["aFront 0.3", "gainC 0.5", "gainLFE 1", "gainSC 1"]),
    ("orbamic~", 4, 2, ["angle 0.6", "pattern 0.3"]),
    ("orba2uhj~", 4, 2, []),
    ("orbafromuhj~", 2, 4, []),
    ("orbasrc~ 3", 3, 4, ["aed 1 30 0", "aed 2 -100 20", "aed 3 170 -30 2"]),
    ("orbapan~", 2, 4, ["azl 0.2", "azr 0.7", "ell 0.1", "voll 0.9"]),
]


def objects():
    """OBJECTS, and every other signal class of the one class list
    (classes.py; orbabin~ aside, as above) as it is first created, with no
    message: a class added to the list is packed without a line here."""
    named = {text.split()[0] for text, _, _, _ in OBJECTS} | {"orbabin~"}
    more = [(c["creations"][0]["text"], c["creations"][0]["inlets"], c["creations"][0]["outlets"], [])
            for c in classes.signal_classes() if c["name"] not in named]
    return OBJECTS + more


# Outlets silent by design: orbafromuhj~'s Z.
SILENT = {("orbafromuhj~", 3)}


def signals(count, seed):
    """count distinct runs of noise, each exactly representable as floats."""
    rng = random.Random(seed)
    return [[rng.randint(-2 ** 20, 2 ** 20) / 2 ** 21 for _ in range(N)] for _ in range(count)]


def mono(p, text, inputs, messages):
    """The object on mono cords: one feed an inlet, one capture an outlet."""
    obj = p.obj(text)
    for k, samples in enumerate(inputs):
        p.feed(obj, k, samples)
    for m in messages:
        p.send(obj, m)
    return obj


def packed(p, text, inputs, outlets, messages):
    """The object with its inputs packed into one cord on the first inlet;
    returns it and its first outlet unpacked into `outlets` channels."""
    obj = p.obj(text)
    pack = p.obj("snake~ in %d" % len(inputs))
    for k, samples in enumerate(inputs):
        p.feed(pack, k, samples)
    p.connect(pack, 0, obj, 0)
    for m in messages:
        p.send(obj, m)
    unpack = p.obj("snake~ out %d" % outlets)
    p.connect(obj, 0, unpack, 0)
    return obj, unpack


def lines_about(result, text):
    """The console lines an object of `text`'s class printed (its name and a
    colon: the library's banner, "Loaded orbalib ...", is not one)."""
    name = text.split()[0]
    return [l for l in result.lines if name + ":" in l or "object " + name + " " in l]


@needs_pd(0, 54)
class Plumbing(unittest.TestCase):
    """What the other tests build on: Pd's own packing and unpacking give
    back the floats they were given, and a [clone -do]'s copies come out
    as one cord, one copy a channel."""

    def test_snake_in_then_out_gives_the_inputs_back(self):
        p = Patch()
        inputs = signals(4, 1)
        pack = p.obj("snake~ in 4")
        for k, samples in enumerate(inputs):
            p.feed(pack, k, samples)
        unpack = p.obj("snake~ out 4")
        p.connect(pack, 0, unpack, 0)
        caps = [p.capture(unpack, k, N) for k in range(4)]
        r = p.run(N)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual([r.signals[c] for c in caps], inputs)

    def test_clone_gives_its_copies_on_one_cord(self):
        p = Patch()
        copies = p.obj("clone -s 1 -do mcsource 3 1000")
        unpack = p.obj("snake~ out 3")
        p.connect(copies, 0, unpack, 0)
        caps = [p.capture(unpack, k, N) for k in range(3)]
        r = run_with_source(p)
        self.assertEqual(r.failures(), [], r.console)
        # Copy k is the tone at k times the first copy's level.
        first = r.signals[caps[0]]
        self.assertGreater(max(abs(v) for v in first), 0.1)
        for k in (1, 2):
            self.assertEqual(r.signals[caps[k]], [f32((k + 1) * v) for v in first], k)


def run_with_source(p):
    """Runs the patch with mcsource.pd on Pd's path, a source for
    [clone -s 1 -do mcsource N FREQ]: a tone at FREQ with the copy's number as
    its level."""
    folder = tempfile.mkdtemp(prefix="orbalib-clone-")
    try:
        with open(os.path.join(folder, "mcsource.pd"), "w") as f:
            f.write("#N canvas 0 0 300 200 12;\n#X obj 10 10 osc~ \\$2;\n#X obj 10 40 *~ \\$1;\n"
                    "#X obj 10 70 outlet~;\n#X connect 0 0 1 0;\n#X connect 1 0 2 0;\n")
        return p.run(N, path=[BUILD, folder])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class Compare(unittest.TestCase):
    def assertSameSamples(self, r, want, got, text=None):
        """Each capture in want was heard, and got holds the same floats."""
        for o, (w, g) in enumerate(zip(want, got)):
            if (text, o) not in SILENT:
                self.assertGreater(max(abs(v) for v in r.signals[w]), 1e-3, "outlet %d silent" % o)
            differ = [i for i, (a, b) in enumerate(zip(r.signals[g], r.signals[w])) if a != b]
            if differ:
                i = differ[0]
                self.fail("outlet %d: %d samples differ, the first %d: %r, not %r" %
                          (o, len(differ), i, r.signals[g][i], r.signals[w][i]))


@needs_pd(0, 54)
class PackedEqualsMono(Compare):
    def test_every_object_gives_the_samples_of_its_mono_cords(self):
        p = Patch()
        cases = []
        for k, (text, ins, outs, messages) in enumerate(objects()):
            inputs = signals(ins, 100 + k)
            ref = mono(p, text, inputs, messages)
            obj, unpack = packed(p, text, inputs, outs, messages)
            want = [p.capture(ref, o, N) for o in range(outs)]
            got = [p.capture(unpack, o, N) for o in range(outs)]
            rest = [p.capture(obj, o, N) for o in range(1, outs)]
            cases.append((text, want, got, rest))
        r = p.run(N)
        self.assertEqual([l for l in r.failures() if "orba" not in l], [], r.console)
        for text, want, got, rest in cases:
            with self.subTest(object=text):
                self.assertEqual(lines_about(r, text), [], r.console)
                self.assertSameSamples(r, want, got, text)
                for o, name in enumerate(rest, 1):
                    self.assertEqual(set(r.signals[name]), {0.0}, "outlet %d of the packed form" % o)

    def test_orbabin_gives_both_ears_on_one_cord(self):
        # Apart from the others: with no audio device (pd -batch) each
        # object's creation's set is heard from the first block, so that two
        # of them agree; a set opened later arrives at a block of its own.
        p = Patch()
        inputs = signals(4, 9)
        ref = mono(p, "orbabin~", inputs, [])
        obj, unpack = packed(p, "orbabin~", inputs, 2, [])
        want = [p.capture(ref, o, N) for o in range(2)]
        got = [p.capture(unpack, o, N) for o in range(2)]
        right = p.capture(obj, 1, N)
        r = p.run(N)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual(lines_about(r, "orbabin~"), [], r.console)
        self.assertSameSamples(r, want, got)
        self.assertEqual(set(r.signals[right]), {0.0})

    def test_the_chain_on_single_cords_gives_the_chain_on_mono_cords(self):
        # [snake~ in 4] -> orbaproc~ -> orbadec~ 0 -> [snake~ out 8]
        p = Patch()
        inputs = signals(4, 7)
        turns = ["rotate 0.15", "tilt 0.05", "tumble 0.1"]
        proc = mono(p, "orbaproc~", inputs, turns)
        dec = p.obj("orbadec~ 0")
        for k in range(4):
            p.connect(proc, k, dec, k)
        want = [p.capture(dec, o, N) for o in range(8)]
        pproc, _ = packed(p, "orbaproc~", inputs, 4, turns)
        pdec = p.obj("orbadec~ 0")
        p.connect(pproc, 0, pdec, 0)
        unpack = p.obj("snake~ out 8")
        p.connect(pdec, 0, unpack, 0)
        got = [p.capture(unpack, o, N) for o in range(8)]
        r = p.run(N)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual(lines_about(r, "orbaproc~") + lines_about(r, "orbadec~"), [], r.console)
        self.assertSameSamples(r, want, got)

    def test_a_clone_of_sources_into_orbasrc_gives_its_mono_cords(self):
        p = Patch()
        copies = p.obj("clone -s 1 -do mcsource 3 440")
        directions = ["aed 1 60 0", "aed 2 -30 40", "aed 3 180 -20"]
        src = p.obj("orbasrc~ 3")
        unpack = p.obj("snake~ out 3")
        p.connect(copies, 0, unpack, 0)
        for k in range(3):
            p.connect(unpack, k, src, k)
        psrc = p.obj("orbasrc~ 3")
        p.connect(copies, 0, psrc, 0)
        for m in directions:
            p.send(src, m)
            p.send(psrc, m)
        field = p.obj("snake~ out 4")
        p.connect(psrc, 0, field, 0)
        want = [p.capture(src, o, N) for o in range(4)]
        got = [p.capture(field, o, N) for o in range(4)]
        r = run_with_source(p)
        self.assertEqual(r.failures(), [], r.console)
        self.assertSameSamples(r, want, got)


# Cords with another count of channels than the object takes: (object, its
# channels in, its channels out, the cord's channels, messages that let every
# outlet be heard).
TURNED = ["rotate 0.1", "tilt 0.2", "tumble 0.05"]
MISMATCHED = [
    ("orbaproc~", 4, 4, 3, TURNED),
    ("orbaproc~", 4, 4, 6, TURNED),
    ("orbadec~ 1", 4, 4, 3, []),
    ("orbadec~ 1", 4, 4, 6, []),
    ("orbafromambix~", 4, 4, 9, []),   # a second-order ambiX cord: its first four
    ("orbasrc~ 2", 2, 4, 3, ["aed 1 40 20", "aed 2 -100 -30"]),
    ("orbasrc~ 4", 4, 4, 2, ["aed 1 40 20", "aed 2 -100 -30"]),
    ("orbapan~", 2, 4, 3, ["azl 0.2", "azr 0.7", "ell 0.1"]),
    ("orbafromuhj~", 2, 4, 3, []),
    ("orbaspk~ 0 0 30 0 -30 0 110 0 -110 0 lfe 80", 4, 6, 3, []),
    ("orbabin~", 4, 2, 3, []),   # its creation's set, heard from the first block in pd -batch
]


@needs_pd(0, 54)
class OtherChannelCounts(Compare):
    def test_one_line_and_the_first_channels_the_rest_silent(self):
        for text, ins, outs, given, messages in MISMATCHED:
            with self.subTest(object=text, channels=given):
                p = Patch()
                inputs = signals(given, given)
                # The mono object gets the first channels; inlets beyond
                # the cord's stay unconnected, which is silence.
                ref = mono(p, text, inputs[:ins], messages)
                obj, unpack = packed(p, text, inputs, outs, messages)
                want = [p.capture(ref, o, N) for o in range(outs)]
                got = [p.capture(unpack, o, N) for o in range(outs)]
                r = p.run(N)
                said = lines_about(r, text)
                self.assertEqual(len(said), 1, r.console)
                self.assertIn(str(given), said[0])
                self.assertNotIn("can't take multichannel", r.console)
                self.assertSameSamples(r, want, got, text)

    def test_a_packed_cord_with_mono_cords_beside_it_gives_one_line(self):
        # The first inlet's cord decides: packed, and the mono cords on the
        # other inlets are not read.
        cases = [("orbaproc~", 4, 4, TURNED), ("orbadec~ 1", 4, 4, []),
                 ("orbapan~", 2, 4, ["azl 0.2", "azr 0.7", "ell 0.1"]),
                 ("orbasrc~ 3", 3, 4, ["aed 1 30 0", "aed 2 -100 20", "aed 3 170 -30 2"]),
                 ("orbaspk~ 0 0 30 0 -30 0 110 0 -110 0 lfe 80", 4, 6, []), ("orbabin~", 4, 2, [])]
        for text, ins, outs, messages in cases:
            with self.subTest(object=text):
                p = Patch()
                inputs = signals(ins, 50)
                alone, alone_out = packed(p, text, inputs, outs, messages)
                obj, unpack = packed(p, text, inputs, outs, messages)
                for k, samples in enumerate(signals(ins - 1, 51), 1):
                    p.feed(obj, k, samples)
                want = [p.capture(alone_out, o, N) for o in range(outs)]
                got = [p.capture(unpack, o, N) for o in range(outs)]
                r = p.run(N)
                said = lines_about(r, text)
                self.assertEqual(len(said), 1, r.console)
                self.assertIn("not read", said[0])
                for inlet in range(2, ins + 1):
                    self.assertIn(str(inlet), said[0])
                self.assertSameSamples(r, want, got, text)


# Objects on mono cords with only the first inlet connected: (object, its
# signal inlets, its signal outlets, messages that let every outlet be heard).
UNCONNECTED = [
    ("orbaproc~", 4, 4, TURNED),
    ("orbadec~ 1", 4, 4, []),
    ("orbapan~", 2, 4, ["azl 0.2", "azr 0.7", "ell 0.1"]),
    ("orbasrc~ 3", 3, 4, ["aed 1 30 0", "aed 2 -100 20", "aed 3 170 -30 2"]),
    ("orbaspk~ 0 0 30 0 -30 0 110 0 -110 0 lfe 80", 4, 6, []),
]


class UnconnectedInlets(Compare):
    """In Pd 0.54 and later the classes take an unconnected inlet after the
    first as Pd's scalar; on mono cords it must still read as it did when
    Pd promoted it to a signal: silence until a float comes, then that
    float in every sample, as a [sig~] of the same float on a cord gives.
    (In Pd 0.53 this is Pd's own promotion.)"""

    def test_a_float_on_an_unconnected_inlet_is_a_constant_signal(self):
        p = Patch()
        cases = []
        for k, (text, ins, outs, messages) in enumerate(UNCONNECTED):
            noise = signals(1, 300 + k)[0]
            bare = mono(p, text, [noise], messages)
            corded = mono(p, text, [noise], messages)
            # The floats come after 4 blocks of nothing, and change later.
            for inlet in range(1, ins):
                sig = p.obj("sig~")
                p.connect(sig, 0, corded, inlet)
                for block, value in ((4, 0.25 * inlet), (20, -0.5 / inlet)):
                    box = p.msg(repr(value))
                    p.connect(box, 0, bare, inlet)
                    p.connect(box, 0, sig, 0)
                    p.send(box, "bang", block)
            want = [p.capture(corded, o, N) for o in range(outs)]
            got = [p.capture(bare, o, N) for o in range(outs)]
            cases.append((text, want, got))
        r = p.run(N)
        self.assertEqual(r.failures(), [], r.console)
        for text, want, got in cases:
            with self.subTest(object=text):
                self.assertEqual(lines_about(r, text), [], r.console)
                self.assertSameSamples(r, want, got, text)


if __name__ == "__main__":
    main()
