"""Every help patch (and every example patch) opens in real Pd, runs with DSP
on for a moment, and leaves no error, failed creation or failed connection on
the console. The version the patches and the meta file name is the one
CMakeLists.txt's project() gives."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import classes  # noqa: E402
from pdharness import (HELP, SOURCE, VERSION, Result, needs_pd, open_patch, opens_in_this_pd,  # noqa: E402
                       pd_command)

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

    def test_every_companion_says_it_needs_pd_054_and_a_help_patch_opens_it(self):
        # A companion (the object on one cord) creates [snake~], which Pd 0.53
        # lacks: its title says so, and a message box in the object's help
        # patch names it.
        openers = {os.path.basename(p): companions(p) for p in glob.glob(os.path.join(HELP, "*-help.pd"))}
        named = sorted(c for cs in openers.values() for c in cs)
        for name in ["orbaproc~", "orbapan~", "orbasrc~", "orbadec~", "orbaspk~", "orbabin~"]:
            self.assertEqual(openers[name + "-help.pd"], [name + "-packed.pd"])
        others = sorted(os.path.basename(p) for p in glob.glob(os.path.join(HELP, "*.pd"))
                        if not p.endswith("-help.pd"))
        self.assertEqual(named, others)
        for name in others:
            with open(os.path.join(HELP, name)) as f:
                self.assertIn("(Pd 0.54 and later)", f.readline() + f.readline() + f.readline())

    @needs_pd(0, 54)
    def test_clicking_the_name_opens_the_companion(self):
        # The help patch's own [pd open] with its message box, in a folder
        # with the companion: a bang to the box opens it, with DSP on, and its
        # window then takes a message (else "pd-NAME: no such object").
        for help in sorted(glob.glob(os.path.join(HELP, "*-help.pd"))):
            for name in companions(help):
                with self.subTest(patch=os.path.basename(help)):
                    r = click_opener(help, name)
                    self.assertEqual(r.returncode, 0, r.console)
                    self.assertEqual(r.failures(), [], r.console)
                    self.assertNotIn("no such object", r.console)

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


def companions(help):
    """The companion patches a help patch's message boxes name."""
    with open(help) as f:
        return re.findall(r"^#X msg \d+ \d+ (\S+\.pd);$", f.read(), re.M)


def click_opener(help, name):
    """Runs the help patch's [pd open] and the box naming `name` from a
    folder that holds a copy of the companion, then sends its window a
    message."""
    with open(help) as f:
        opener = re.search(r"^#N canvas [^;]* open 0;\n.*?^#X restore \d+ \d+ pd open;$", f.read(),
                           re.S | re.M).group(0)
    folder = tempfile.mkdtemp(prefix="orbalib-opener-")
    try:
        shutil.copy(os.path.join(HELP, name), folder)
        driver = os.path.join(folder, "driver.pd")
        with open(driver, "w") as f:
            f.write("#N canvas 0 0 400 300 12;\n" + opener + "\n"
                    "#X msg 10 40 %s;\n"
                    "#X obj 10 70 loadbang;\n"
                    "#X obj 10 100 delay 10;\n"
                    "#X obj 100 100 delay 100;\n"
                    "#X msg 100 130 \\; pd dsp 1 \\; pd-%s vis 0;\n"
                    "#X obj 100 160 delay 100;\n"
                    "#X msg 100 190 \\; pd quit;\n"
                    "#X connect 2 0 3 0;\n#X connect 3 0 1 0;\n#X connect 1 0 0 0;\n"
                    "#X connect 2 0 4 0;\n#X connect 4 0 5 0;\n#X connect 4 0 6 0;\n#X connect 6 0 7 0;\n"
                    % (name, name))
        proc = subprocess.run(pd_command(driver), capture_output=True, text=True, cwd=folder)
        return Result(proc.returncode, proc.stderr, {})
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
