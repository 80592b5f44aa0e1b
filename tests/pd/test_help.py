"""Every help patch (and every example patch) opens in real Pd, runs with DSP
on for a moment, and leaves no error, failed creation or failed connection on
the console."""

import glob
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import HELP, SOURCE, open_patch  # noqa: E402

PATCHES = sorted(glob.glob(os.path.join(HELP, "*.pd")) +
                 glob.glob(os.path.join(SOURCE, "examples", "*.pd")))


class HelpPatches(unittest.TestCase):
    def test_there_is_a_help_patch_per_class(self):
        names = {os.path.basename(p) for p in PATCHES}
        self.assertIn("orbadec~-help.pd", names)

    def test_each_patch_opens_cleanly(self):
        for patch in PATCHES:
            with self.subTest(patch=os.path.basename(patch)):
                r = open_patch(patch)
                self.assertEqual(r.returncode, 0, r.console)
                self.assertEqual(r.failures(), [], r.console)
                self.assertIn("Loaded orbalib v1.015", r.console)


if __name__ == "__main__":
    unittest.main()
