"""What a deleted object leaves behind, in real Pd: every class of the
library's list (src/pd/classes.h, as classes.py reads it) created and
deleted a few hundred thousand times through dynamic patching (`; pd-churn obj ...`, then `clear`), against
a vanilla [osc~] made and deleted as often. An object's state lives and dies
with it, so the peak memory of Pd grows no more between a short run and a
long one than it does for the vanilla object."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import classes  # noqa: E402
from pdharness import pd_command  # noqa: E402

SHORT, LONG = 20000, 320000
# A leak of 4 bytes an object would show as about 1.2 MB over the long run's
# 300 000 more objects; Pd's own heap moves by less than that.
SLACK_KB = 1000
# What an object is created with when its class needs an argument.
ARGUMENTS = {"orbaspk~": "4"}


def patch(text, times):
    return "\n".join([
        "#N canvas 0 0 400 300 12;",
        "#N canvas 0 0 300 200 churn 0;",
        "#X restore 10 10 pd churn;",
        "#X obj 10 40 loadbang;",
        "#X msg 10 70 %d;" % times,
        "#X obj 10 100 until;",
        "#X msg 10 130 \\; pd-churn obj 10 10 %s \\; pd-churn clear;" % text,
        "#X msg 150 70 \\; pd quit;",
        "#X obj 150 40 t b b;",  # the loop (right outlet), then the quit
        "#X connect 1 0 6 0;",
        "#X connect 6 1 2 0;",
        "#X connect 2 0 3 0;",
        "#X connect 3 0 4 0;",
        "#X connect 6 0 5 0;",
    ]) + "\n"


def peak_kb(folder, text, times):
    """Pd's peak resident memory after `times` objects made and deleted."""
    path = os.path.join(folder, "churn.pd")
    with open(path, "w") as f:
        f.write(patch(text, times))
    proc = subprocess.Popen(pd_command(path), cwd=folder, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    console = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0 or "couldn't create" in console:
        raise AssertionError("%s: %s" % (text, console[-2000:]))
    return usage.ru_maxrss


def growth_kb(folder, text):
    return peak_kb(folder, text, LONG) - peak_kb(folder, text, SHORT)


class Memory(unittest.TestCase):
    def test_every_class_leaves_no_more_behind_than_a_vanilla_object(self):
        with tempfile.TemporaryDirectory(prefix="orbalib-memory-") as folder:
            vanilla = growth_kb(folder, "osc~")
            names = classes.names()
            self.assertIn("orbapan~", names)
            for cls in names:
                text = (cls + " " + ARGUMENTS[cls]) if cls in ARGUMENTS else cls
                with self.subTest(cls=cls):
                    grown = growth_kb(folder, text)
                    self.assertLessEqual(grown, vanilla + SLACK_KB,
                                         "%s: %d KB more after %d more objects (osc~: %d KB)"
                                         % (cls, grown, LONG - SHORT, vanilla))


if __name__ == "__main__":
    unittest.main()
