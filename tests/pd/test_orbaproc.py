"""orbaproc~ in real Pd: the order argument as Pd dispatches it, a turn of
the field through Pd's blocks, messages landing between blocks, and the
posted lines."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch, f32, level_db, main  # noqa: E402

NAMES = ["Rotate-Tilt-Tumble", "Rotate-Tumble-Tilt", "Tilt-Rotate-Tumble",
         "Tilt-Tumble-Rotate", "Tumble-Rotate-Tilt", "Tumble-Tilt-Rotate"]


def posted_orders(result):
    return [l for l in result.lines if l.strip() in NAMES]


def test_signal(n):
    return [((i * 37) % 101 - 50) / 61.0 for i in range(n)]


class Creation(unittest.TestCase):
    def test_arguments_and_their_posted_names(self):
        # argument text, posted name (None: nothing)
        cases = [("", NAMES[0]), ("9", NAMES[5]), ("-2", NAMES[0]), ("2.5", None),
                 ("1", NAMES[1]), ("4", NAMES[4])]
        p = Patch()
        outs = []
        for arg, _ in cases:
            o = p.obj(("orbaproc~ " + arg).strip())
            p.constant(o, 0, 0.5)
            outs.append(p.capture(o, 3, 64))  # the last outlet exists
        r = p.run(64)
        self.assertEqual(r.returncode, 0, r.console)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual([l.strip() for l in posted_orders(r)],
                         [name for _, name in cases if name], r.console)

    def test_fractional_order_runs_as_its_whole_part(self):
        n = 640
        p = Patch()
        a, b = p.obj("orbaproc~ 2.5"), p.obj("orbaproc~ 2")
        caps = {}
        for o in (a, b):
            for k, sig in enumerate([[0.3] * n, [1.0] * n, test_signal(n), [-0.4] * n]):
                p.feed(o, k, sig)
            p.send(o, "rotate 0.3")
            p.send(o, "tilt 0.6")
            p.send(o, "tumble 0.15")
            caps[o] = [p.capture(o, k, n) for k in range(4)]
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        for k in range(4):
            self.assertEqual(r.signals[caps[a][k]], r.signals[caps[b][k]], "outlet %d" % k)


class Turning(unittest.TestCase):
    def test_rotate_a_quarter_takes_the_front_to_the_right(self):
        n = 64 * 250
        w = test_signal(n)
        p = Patch()
        o = p.obj("orbaproc~")
        p.feed(o, 0, w)
        p.constant(o, 1, 1.0)  # a source in front
        p.constant(o, 2, 0.0)
        p.constant(o, 3, 0.0)
        p.send(o, "rotate 0.25")
        outs = [p.capture(o, k, n) for k in range(4)]
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        self.assertEqual([r.nonfinite(c) for c in outs], [0] * 4)
        W, X, Y, Z = (r.signals[c] for c in outs)
        self.assertEqual(W, [f32(v) for v in w])  # W untouched, bit for bit
        # A fresh object starts a quarter turn off in every turn and glides,
        # across Pd's block boundaries, without a step.
        for sig in (X, Y, Z):
            steps = max(abs(sig[i] - sig[i - 1]) for i in range(1, n))
            self.assertLess(steps, 0.005)
        self.assertAlmostEqual(X[-1], 0, delta=1e-5)
        self.assertAlmostEqual(Y[-1], -1, delta=1e-5)  # to the right
        self.assertAlmostEqual(Z[-1], 0, delta=1e-5)

    def test_rotate_then_tilt_sends_the_front_up_tilt_then_rotate_to_the_right(self):
        n = 64 * 250
        p = Patch()
        caps = []
        for order in ("0", "2"):
            o = p.obj("orbaproc~ " + order)
            p.constant(o, 0, 0.7)
            p.constant(o, 1, 1.0)
            p.send(o, "rotate 0.25")
            p.send(o, "tilt 0.25")
            caps.append([p.capture(o, k, n) for k in (1, 2, 3)])
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        first = [r.signals[c][-1] for c in caps[0]]
        second = [r.signals[c][-1] for c in caps[1]]
        for got, want in zip(first, [0, 0, 1]):
            self.assertAlmostEqual(got, want, delta=1e-5)
        for got, want in zip(second, [0, -1, 0]):
            self.assertAlmostEqual(got, want, delta=1e-5)

    def test_a_message_between_blocks_starts_its_glide_at_the_next_block(self):
        n, at = 64 * 120, 100
        p = Patch()
        moved, still = p.obj("orbaproc~"), p.obj("orbaproc~")
        caps = []
        for o in (moved, still):
            p.constant(o, 0, 0.7)
            p.constant(o, 1, 1.0)
            caps.append(p.capture(o, 1, n))  # X
        p.send(moved, "tumble 0.5", block=at)
        r = p.run(n)
        a, b = r.signals[caps[0]], r.signals[caps[1]]
        # The first sample of that block still has the old coefficients (each
        # glides after its sample is written); every later one has moved.
        start = at * 64 + 1
        self.assertEqual(a[:start], b[:start])
        self.assertTrue(all(x != y for x, y in zip(a[start:start + 63], b[start:start + 63])))


class Chain(unittest.TestCase):
    def test_a_front_source_turned_a_quarter_plays_from_the_right_loudspeaker(self):
        # As in the help patch: encoder, rotation, stereo decoder.
        n = 64 * 200
        p = Patch()
        osc = p.obj("osc~ 330")
        pan = p.obj("orbapan~")
        proc = p.obj("orbaproc~")
        dec = p.obj("orbadec~ 6")
        p.connect(osc, 0, pan, 0)
        for k in range(4):
            p.connect(pan, k, proc, k)
            p.connect(proc, k, dec, k)
        p.send(proc, "rotate 0.25")
        left, right = p.capture(dec, 0, n), p.capture(dec, 1, n)
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        tail = slice(n - 2048, n)
        self.assertGreater(level_db(r.signals[right][tail]), level_db(r.signals[left][tail]) + 10)


class Console(unittest.TestCase):
    def test_changing_lines_only_while_verbose(self):
        p = Patch()
        o = p.obj("orbaproc~")
        p.send(o, "rotate 0.5")
        p.send(o, "verbose 1", block=1)
        p.send(o, "tilt 3", block=1)
        p.send(o, "tumble 0.125", block=1)
        p.send(o, "verbose 0", block=2)
        p.send(o, "rotate 0.75", block=2)
        r = p.run(64 * 3)
        self.assertEqual(r.failures(), [], r.console)
        changing = [l.strip() for l in r.lines if l.startswith("Changing")]
        self.assertEqual(changing, ["Changing Tilt to 1.000000", "Changing Tumble to 0.125000"])


if __name__ == "__main__":
    main()
