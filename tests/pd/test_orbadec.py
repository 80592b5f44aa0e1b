"""orbadec~ in real Pd: the library loads, the layouts are created as Pd
dispatches the creation argument, and B-format flows through the DSP chain."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch, f32, main  # noqa: E402

LAYOUTS = [  # argument text, posted name, outlets
    ("", "Cubic Decoder", 8),
    ("0", "Cubic Decoder", 8),
    ("1", "Square Decoder", 4),
    ("2", "Rectangular Decoder", 4),
    ("3", "Hexagonal Decoder", 6),
    ("4", "Octagonal (type 1) Decoder", 8),
    ("5", "Octagonal (type 2) Decoder", 8),
    ("6", "Stereo Decoder", 2),
    ("7", "Mono Decoder", 2),
    ("-3", "Cubic Decoder", 8),
    ("12", "Mono Decoder", 2),
    ("1e+30", "Mono Decoder", 2),
    ("2.5", "Rectangular Decoder", 4),
]


class Loading(unittest.TestCase):
    def test_banner_and_layouts(self):
        p = Patch()
        decoders = []
        for arg, _, outlets in LAYOUTS:
            d = p.obj(("orbadec~ " + arg).strip())
            p.constant(d, 0, 1.0)
            decoders.append(d)
        # The last outlet of each decoder must exist: capture it.
        names = [p.capture(d, outlets - 1, 64) for d, (_, _, outlets) in zip(decoders, LAYOUTS)]
        r = p.run(64)
        self.assertEqual(r.returncode, 0, r.console)
        self.assertEqual(r.failures(), [], r.console)
        self.assertIn("Loaded orbalib v%s " % os.environ["ORBALIB_VERSION"], r.lines[0])
        posted = [l for l in r.lines if l.endswith("Decoder")]
        self.assertEqual(posted, [name for _, name, _ in LAYOUTS])
        # Each decoder's last outlet carries a W-only signal decoded: not silence.
        for name, (arg, layout, _) in zip(names, LAYOUTS):
            self.assertNotEqual(r.signals[name][10], 0.0, "%s %s" % (arg, layout))

    def test_one_outlet_too_many_fails_to_connect(self):
        p = Patch()
        d = p.obj("orbadec~ 6")
        p.capture(d, 2, 64)
        r = p.run(64)
        self.assertTrue(any("connection failed" in l for l in r.lines), r.console)

    def test_dsp_message_is_refused_not_obeyed(self):
        p = Patch()
        d = p.obj("orbadec~ 1")
        p.send(d, "dsp")
        r = p.run(64)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(any("bad arguments for message 'dsp'" in l for l in r.lines), r.console)

    def test_verbose_is_not_a_message_of_the_decoder(self):
        p = Patch()
        d = p.obj("orbadec~")
        p.send(d, "verbose 1")
        r = p.run(64)
        self.assertTrue(any("no method for 'verbose'" in l for l in r.lines), r.console)


class Decoding(unittest.TestCase):
    def test_square_feeds_for_each_input(self):
        # 300 samples of four different test signals, through Pd's blocks.
        n = 300
        inputs = [[0.5] * n, [0.25 * ((i % 7) - 3) for i in range(n)],
                  [-0.125 * ((i % 5) - 2) for i in range(n)], [1.0] * n]
        p = Patch()
        d = p.obj("orbadec~ 1")
        for k, sig in enumerate(inputs):
            p.feed(d, k, sig)
        outs = [p.capture(d, k, n) for k in range(4)]
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        g, cw, dd = 2.9853826189179595, 0.3531343861556886, 0.17698644609603448
        signs = [(1, 1), (1, -1), (-1, -1), (-1, 1)]  # 45, 315, 225, 135 degrees
        for k, (sx, sy) in enumerate(signs):
            got = r.signals[outs[k]]
            for i in range(n):
                w, x, y = (f32(inputs[c][i]) for c in range(3))
                want = f32(g * (cw * w + sx * dd * x + sy * dd * y))
                self.assertEqual(got[i], want, "feed %d sample %d" % (k + 1, i))

    def test_a_source_on_the_left_comes_out_of_the_left_loudspeaker(self):
        p = Patch()
        d = p.obj("orbadec~ 6")
        p.constant(d, 0, 0.707)
        p.constant(d, 2, 1.0)  # Y: to the left
        left = p.capture(d, 0, 128)
        right = p.capture(d, 1, 128)
        r = p.run(128)
        self.assertGreater(abs(r.signals[left][100]), 5 * abs(r.signals[right][100]))

    def test_mono_passes_w_exactly(self):
        n = 200
        w = [((i * 37) % 101 - 50) / 31.0 for i in range(n)]
        p = Patch()
        d = p.obj("orbadec~ 7")
        p.feed(d, 0, w)
        p.constant(d, 1, 3.0)
        a, b = p.capture(d, 0, n), p.capture(d, 1, n)
        r = p.run(n)
        self.assertEqual(r.signals[a], [f32(v) for v in w])
        self.assertEqual(r.signals[b], [f32(v) for v in w])


if __name__ == "__main__":
    main()
