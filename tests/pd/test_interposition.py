"""Another external that exports some of orbalib~'s names, loaded before or
after it: orbalib~'s objects keep calling their own functions, so their
output is the same as without it, and the other external keeps its own.

The fixture is built twice: plainly (as most externals are) and with
-Bsymbolic (as orbalib~ is). A plain external loaded after orbalib~ reaches
orbalib~'s functions from its own calls; only that external's build can
change that, so the case is left unchecked."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BUILD, Patch, main, pd_float_size  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(__file__), "fixtures", "interposer.c")
SETTLED = 20000
OWN_VALUES = "interposer: gainLaw 1 distancingLeft 1"


def build_fixture(folder, symbolic):
    flags = ["-Wl,-Bsymbolic"] if symbolic else []
    # for a Pd with 64-bit floats, built as orbalib~ is for it
    name = "interposer.pd_linux"
    if pd_float_size() == 64:
        flags += ["-DPD_FLOATSIZE=64"]
        name = "interposer.linux-amd64-64.so"
    subprocess.run(["cc", "-O2", "-fPIC", "-shared", "-I/usr/include/pd", FIXTURE, "-o",
                    os.path.join(folder, name)] + flags, check=True)


def encode(libs, path):
    """orbapan~ at half volume on a constant source (its gain law and its
    distance law both matter), settled; and what [interposer] prints."""
    p = Patch()
    pan = p.obj("orbapan~")
    p.constant(pan, 0, 1.0)
    p.send(pan, "voll 0.5")
    p.send(pan, "disl 0.5")
    caps = [p.capture(pan, k, SETTLED) for k in range(4)]
    if "interposer" in libs:
        ip = p.obj("interposer")
        p.send(ip, "bang")
    r = p.run(SETTLED, path=path, libs=libs)
    return r, [r.signals[c][-1] for c in caps]


class Interposition(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="orbalib-interposer-")
        cls.folders = {}
        for symbolic in (False, True):
            folder = os.path.join(cls.tmp, "symbolic" if symbolic else "plain")
            os.mkdir(folder)
            build_fixture(folder, symbolic)
            cls.folders[symbolic] = folder
        r, cls.alone = encode(("orbalib~",), BUILD)
        cls.alone_nonfinite = sum(r.nonfinite(name) for name in r.signals if not name.endswith("_bad"))
        assert r.failures() == [], r.console

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_the_gain_law_in_use_is_our_own(self):
        # W of a source at volume 0.5 is 20 dB below the 0.707 that a gain
        # law returning 1 would give (and not a NaN, stored as 0).
        self.assertEqual(self.alone_nonfinite, 0)
        self.assertLess(abs(self.alone[0]), 0.1)

    def test_output_is_the_same_whatever_comes_first(self):
        cases = [  # fixture built with -Bsymbolic, fixture loaded first
            (False, True), (True, True), (True, False), (False, False)]
        for symbolic, first in cases:
            with self.subTest(symbolic=symbolic, first=first):
                libs = ("interposer", "orbalib~") if first else ("orbalib~", "interposer")
                r, out = encode(libs, [self.folders[symbolic], BUILD])
                self.assertEqual(r.failures(), [], r.console)
                self.assertEqual(out, self.alone)
                if first or symbolic:
                    self.assertIn(OWN_VALUES, r.lines)


if __name__ == "__main__":
    main()
