"""Turns that turn, in real Pd: a plane wave from the front (W 0.7, X 1)
through a settled transform, then a new angle; |X Y Z| must not dip by
more than 0.1 dB anywhere in the glide that follows. And a transparent
orbaplane~ whose axis moves from its creation on, through its fade-in.

    python3 tests/pd/test_arcs.py          # the test
    ORBALIB_ARC_TABLE=1 python3 tests/pd/test_arcs.py   # also prints the table
"""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BLOCK, Patch, main  # noqa: E402

SETTLE_BLOCKS = 1000       # 64 000 samples: every start glide (orbaplane~'s fade-in too) at rest
GLIDE_BLOCKS = 250         # 16 000 samples after the message

# object, its settings before, the message that moves the angle
CASES = [
    ("orbaproc~ 0", [], "rotate 0.25"),
    ("orbaproc~ 0", [], "rotate 0.5"),
    ("orbazoom~", ["zoom 0.5"], "azimuth 0.5"),
    ("orbaplane~", ["mirror 0"], "azimuth 0.5"),
]


def lowest_after_message(case):
    """The lowest |X Y Z| (dB against the input's 1) after the message, and its sample."""
    name, before, change = case
    total = (SETTLE_BLOCKS + GLIDE_BLOCKS) * BLOCK
    p = Patch()
    o = p.obj(name)
    for inlet, value in enumerate([0.7, 1.0, 0.0, 0.0]):
        p.constant(o, inlet, value)
    for m in before:
        p.send(o, m)
    p.send(o, change, block=SETTLE_BLOCKS)
    caps = [p.capture(o, k, total) for k in (1, 2, 3)]
    r = p.run(total)
    if r.failures() or r.returncode != 0:
        raise AssertionError(r.console)
    x, y, z = (r.signals[c] for c in caps)
    start = SETTLE_BLOCKS * BLOCK
    sizes = [math.sqrt(x[i] ** 2 + y[i] ** 2 + z[i] ** 2) for i in range(start, total)]
    at = min(range(len(sizes)), key=lambda i: sizes[i])
    return 20 * math.log10(max(sizes[at], 1e-30)), at


class Arcs(unittest.TestCase):
    def test_the_field_keeps_its_size_while_the_angle_glides(self):
        rows = [(case,) + lowest_after_message(case) for case in CASES]
        if os.environ.get("ORBALIB_ARC_TABLE"):
            print("\n| object, settings | message | lowest |X Y Z| | at sample |")
            print("|---|---|---|---|")
            for (name, before, change), low, at in rows:
                print("| %s %s | %s | %.2g dB | %d |" % (name, " ".join(before), change, low, at))
        for case, low, at in rows:
            self.assertGreater(low, -0.1, "%s %s: %.3f dB at sample %d" % (case[0], case[2], low, at))

    def test_a_transparent_mirror_stays_so_while_its_axis_moves_from_creation_on(self):
        # A half turn early in the fade-in (sample 640), then a new azimuth
        # every 6400 samples. The fade-in scales each of the two turns' planes
        # by g = 1 - 0.999^i and the amount too (from 0 towards mirror 0's 1),
        # so |X Y Z| is at least g^5 of the input's; after the fade, the input's.
        moves = [(10, "azimuth 0.5"), (100, "azimuth 0.25"), (200, "azimuth 0.625"), (300, "azimuth 0.1"),
                 (400, "azimuth 0.6"), (500, "azimuth 0.95"), (600, "azimuth 0.45")]
        total = 900 * BLOCK
        p = Patch()
        o = p.obj("orbaplane~")
        for inlet, value in enumerate([0.7, 1.0, 0.0, 0.0]):
            p.constant(o, inlet, value)
        p.send(o, "mirror 0")
        for block, message in moves:
            p.send(o, message, block=block)
        caps = [p.capture(o, k, total) for k in (1, 2, 3)]
        r = p.run(total)
        if r.failures() or r.returncode != 0:
            raise AssertionError(r.console)
        x, y, z = (r.signals[c] for c in caps)
        for i in range(BLOCK, total):
            size = math.sqrt(x[i] ** 2 + y[i] ** 2 + z[i] ** 2)
            g = 1 - 0.999 ** i
            self.assertGreater(size, 0.99 * g ** 5, "sample %d" % i)
            if i >= 16000:
                self.assertAlmostEqual(size, 1, delta=1e-3, msg="sample %d" % i)


if __name__ == "__main__":
    main()
