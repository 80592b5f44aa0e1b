"""Every help patch (and every example patch) opens in real Pd, runs with DSP
on for a moment, and leaves no error, failed creation or failed connection on
the console. The version the patches and the meta file name is the one
CMakeLists.txt's project() gives."""

import glob
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import classes  # noqa: E402
from pdharness import HELP, SOURCE, VERSION, open_patch, opens_in_this_pd  # noqa: E402

PATCHES = sorted(p for p in glob.glob(os.path.join(HELP, "*.pd")) +
                 glob.glob(os.path.join(SOURCE, "examples", "*.pd")) if opens_in_this_pd(p))


def help_patch(name):
    return os.path.join(HELP, name + "-help.pd")


class HelpPatches(unittest.TestCase):
    def test_there_is_a_help_patch_per_class(self):
        # Every class the library registers (the one class list), each with
        # its own patch that shows an object of it; the next test opens each.
        names = classes.names()
        self.assertIn("orbadec~", names)
        for name in names:
            with self.subTest(cls=name):
                self.assertIn(help_patch(name), PATCHES)
                with open(help_patch(name)) as f:
                    self.assertRegex(f.read(), r"#X obj \d+ \d+ %s[ ;]" % re.escape(name))

    def test_each_patch_opens_cleanly(self):
        for patch in PATCHES:
            with self.subTest(patch=os.path.basename(patch)):
                r = open_patch(patch)
                self.assertEqual(r.returncode, 0, r.console)
                self.assertEqual(r.failures(), [], r.console)
                self.assertIn("Loaded orbalib v%s " % VERSION, r.console)

    def test_every_patch_and_the_meta_file_name_the_project_version(self):
        with open(os.path.join(SOURCE, "orbalib~-meta.pd")) as f:
            meta = re.findall(r"^#X text \d+ \d+ VERSION (\S+);", f.read(), re.M)
        self.assertEqual(meta, [VERSION])
        # The template's help patch too (templates/object/), which a new
        # object's starts from.
        template = glob.glob(os.path.join(SOURCE, "templates", "object", "*-help.pd"))
        self.assertTrue(template)
        for patch in PATCHES + template:
            with self.subTest(patch=os.path.basename(patch)):
                with open(patch) as f:
                    said = re.findall(r"updated for orbalib~ v([^,;\s]+)", f.read())
                # A help patch ends on the line; an example may go without.
                if not patch.startswith(os.path.join(SOURCE, "examples")) or said:
                    self.assertEqual(said, [VERSION])

    def test_every_reference_holds_the_one_table_of_angles(self):
        # [pd angles] inside [pd reference]: the same text in every help
        # patch, naming the orbadeg form of each object orbadeg serves.
        tables = {}
        for patch in glob.glob(os.path.join(HELP, "*-help.pd")):
            with open(patch) as f:
                m = re.search(r"#N canvas [^;]* angles 0;\n(.*?)#X restore [^;]* pd angles;",
                              f.read(), re.S)
            self.assertTrue(m, os.path.basename(patch))
            tables[os.path.basename(patch)] = m.group(1)
        self.assertEqual(len(set(tables.values())), 1, sorted(tables))
        table = next(iter(tables.values()))
        for form in ["orbadeg orbapan~ l", "orbadeg orbapan~ r", "orbadeg orbamic~",
                     "orbadeg orbazoom~", "orbadeg orbaplane~", "rotate = -deg / 360",
                     "aFront = deg / 90", "angle = deg / 57.3"]:
            self.assertIn(form, table)


if __name__ == "__main__":
    unittest.main()
