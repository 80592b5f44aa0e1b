"""The harness itself: a capture sees NaN and infinite samples, which
tabwrite~ alone stores as 0 (silence)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch  # noqa: E402


class Probe(unittest.TestCase):
    def test_nan_and_infinite_samples_are_counted_and_finite_ones_not(self):
        p = Patch()
        # Floats made in messages: [expr] gives NaN and infinity as floats.
        cases = [("sqrt(-1)", 640), ("1e30 * 1e30", 640), ("-1e30 * 1e30", 640), ("1e25", 640),
                 ("0.5", 0), ("0", 0), ("1e-30", 0)]
        names = []
        for text, _ in cases:
            value = p.obj("expr %s" % text)
            sig = p.obj("sig~")
            p.connect(value, 0, sig, 0)
            p.send(value, "bang")
            names.append(p.capture(sig, 0, 640))
        r = p.run(640)
        self.assertEqual(r.failures(), [], r.console)
        for (text, bad), name in zip(cases, names):
            self.assertEqual(r.nonfinite(name), bad, text)
            # what tabwrite~ alone shows: silence for every bad value
            if bad:
                self.assertEqual(r.signals[name], [0.0] * 640, text)


if __name__ == "__main__":
    unittest.main()
