"""The Windows archive in a real Pd for Windows (scripts/windows-pd.sh runs
this under Wine, with the archive's folder alone on Pd's path and no drive
that maps this machine's root): what the archive holds, every help patch and
example with DSP on, orbabin~ from the set and the libmysofa.dll it brings, a
chain through every class against this machine's Pd, and files named by the
patch found beside it or in the library's folder.

Environment (set by scripts/windows-pd.sh): ORBALIB_WINPD_ROOT, the folder
Pd for Windows sees as T:; ORBALIB_PD, the command that runs it
(tests/windows/pd-wine.sh); ORBALIB_BUILD, the archive's folder unpacked
under the root; ORBALIB_LINUX_BUILD, this machine's build folder.
"""

import contextlib
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pd"))
import pdharness  # noqa: E402
from pdharness import HELP, SOURCE, VERSION, Patch, f32, open_patch, pd_command  # noqa: E402

ROOT = os.environ.get("ORBALIB_WINPD_ROOT")
ARCHIVE = pdharness.BUILD
LINUX = os.environ.get("ORBALIB_LINUX_BUILD", os.path.join(SOURCE, "build"))
AMBDEC = "/usr/share/ambdec/presets"
# Where the archive brings AmbDec's first-order presets.
PRESETS = os.path.join(ARCHIVE, "ambdec")
# A preset the help patches use, from Debian's AmbDec (first order).
ITU = "itu5.1-ord1-optim.ambdec"

needs_windows_pd = unittest.skipUnless(ROOT, "run by scripts/windows-pd.sh (Pd for Windows under Wine)")


@contextlib.contextmanager
def linux_pd():
    """This machine's Pd in place of Pd for Windows, for the harness's runs."""
    saved = pdharness.PD
    pdharness.PD = ["pd"]
    try:
        yield
    finally:
        pdharness.PD = saved


def workdir():
    """A folder for a patch, under the root (Pd for Windows sees only that)."""
    return tempfile.mkdtemp(prefix="orbalib-win-")


def run_text(text, folder, path):
    """Writes the patch into `folder` and plays it; returns the console."""
    patch = os.path.join(folder, "test.pd")
    with open(patch, "w") as f:
        f.write(text)
    proc = subprocess.run(pd_command(patch, path), cwd=folder, capture_output=True, text=True)
    return proc.returncode, proc.stderr


def objdump(path):
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True,
                          check=True).stdout


def dll_imports(path):
    return re.findall(r"DLL Name: (\S+)", objdump(path))


def names_imported_from(path, dll):
    table = re.search(r"DLL Name: %s\n\s*vma:.*?\n(.*?)\n\s*\n" % re.escape(dll), objdump(path), re.S)
    return {line.split()[-1] for line in table.group(1).splitlines()}


def names_exported(path):
    table = objdump(path).split("[Ordinal/Name Pointer] Table", 1)[1]
    return set(re.findall(r"^\s*\[\s*\d+\] (\S+)", table, re.M))


@needs_windows_pd
class Archive(unittest.TestCase):
    def test_libmysofa_comes_with_zlib_inside_and_both_copyrights(self):
        names = os.listdir(ARCHIVE)
        for name in ["libmysofa.dll", "libmysofa.dll-copyright.txt", "zlib-copyright.txt",
                     "default.sofa", "default.sofa-copyright.txt"]:
            self.assertIn(name, names)
        # Wine's own zlib1.dll would answer before one beside it, as another
        # program's may on Windows: none is needed.
        self.assertEqual(set(dll_imports(os.path.join(ARCHIVE, "libmysofa.dll"))) - {"KERNEL32.dll", "msvcrt.dll"},
                         set())
        with open(os.path.join(ARCHIVE, "libmysofa.dll-copyright.txt")) as f:
            self.assertIn("Upstream-Name: libmysofa", f.read())
        with open(os.path.join(ARCHIVE, "zlib-copyright.txt")) as f:
            self.assertIn("zlib", f.read().lower())

    def test_no_drive_but_c_and_the_test_folder(self):
        devices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
        drives = {d: os.path.realpath(os.path.join(devices, d)) for d in os.listdir(devices) if d.endswith(":")}
        self.assertEqual(sorted(drives), ["c:", "t:"])
        self.assertEqual(drives["t:"], os.path.realpath(ROOT))

    def test_what_the_library_takes_from_pd_dll_is_what_pd_dll_exports(self):
        wanted = names_imported_from(os.path.join(ARCHIVE, "orbalib~.m_amd64"), "pd.dll")
        self.assertIn("class_new", wanted)
        self.assertEqual(wanted - names_exported(os.path.join(ROOT, "pd", "bin", "pd.dll")), set())

    def test_the_presets_the_help_and_readme_name_come_with_their_copyright(self):
        named = set()
        for doc in glob.glob(os.path.join(HELP, "*.pd")) + glob.glob(os.path.join(SOURCE, "examples", "*.pd")) + \
                [os.path.join(SOURCE, "README.md")]:
            with open(doc) as f:
                named |= set(re.findall(r"[\w.+-]+\.ambdec\b", f.read()))
        debian = set(os.listdir(AMBDEC))
        used = named & debian
        self.assertIn(ITU, used)
        for name in sorted(used):
            with self.subTest(preset=name):
                with open(os.path.join(AMBDEC, name)) as a, open(os.path.join(PRESETS, name)) as b:
                    self.assertEqual(a.read(), b.read())
        self.assertTrue(os.path.exists(os.path.join(ARCHIVE, "ambdec-copyright.txt")))
        # Every first-order one (orbaspk~ refuses the others): a channel
        # mask within ACN 0..3, or (version 2) horizontal order 1.
        def first_order(path):
            with open(path) as f:
                text = f.read()
            mask = re.search(r"^/dec/chan_mask\s+(\S+)", text, re.M)
            if mask:
                return int(mask.group(1), 16) <= 0xf
            return re.search(r"^/dec/hor_order\s+1\s*$", text, re.M) is not None and \
                re.search(r"^/dec/ver_order\s+[01]\s*$", text, re.M) is not None
        shipped = set(os.listdir(PRESETS))
        self.assertEqual(shipped, {n for n in debian if first_order(os.path.join(AMBDEC, n))})


@needs_windows_pd
class HelpAndExamples(unittest.TestCase):
    def test_each_opens_cleanly_with_dsp_on(self):
        # Pd for Windows here is 0.53.1: no multichannel cords.
        patches = sorted(p for p in glob.glob(os.path.join(ARCHIVE, "*.pd")) +
                         glob.glob(os.path.join(ARCHIVE, "examples", "*.pd"))
                         if "(Pd 0.54 and later)" not in open(p).read(4096))
        self.assertIn(os.path.join(ARCHIVE, "orbaspk~-help.pd"), patches)
        for patch in patches:
            with self.subTest(patch=os.path.relpath(patch, ARCHIVE)):
                r = open_patch(patch)
                self.assertEqual(r.returncode, 0, r.console)
                self.assertEqual(r.failures(), [], r.console)
                self.assertIn("Loaded orbalib v%s " % VERSION, r.console)


def tone(n, hz, level):
    return [f32(level * math.sin(2 * math.pi * hz * i / pdharness.RATE)) for i in range(n)]


def noise(n, seed):
    out, x = [], seed
    for _ in range(n):
        x = (1103515245 * x + 12345) % (1 << 31)
        out.append(f32((x / (1 << 30) - 1) * 0.25))
    return out


SAMPLES = 8192


def chain():
    """Two sources through every class, turning and moving between blocks;
    returns the patch and {capture name: the class it comes from}."""
    p = Patch()
    captures = {}

    def stage(text, field, outlets, wires=4, messages=()):
        """An object fed by `field`'s first `wires` outlets, its signal
        outlets captured; messages (text, block) sent to it."""
        obj = p.obj(text)
        for i in range(wires):
            p.connect(field, i, obj, i)
        for o in range(outlets):
            captures[p.capture(obj, o, SAMPLES)] = text.split()[0]
        for message, block in messages:
            p.send(obj, message, block=block)
        return obj

    a, b = tone(SAMPLES, 441, 0.5), noise(SAMPLES, 7)
    pan = stage("orbapan~", None, 4, 0, [("azl 0.1", 0), ("elr 0.6", 0), ("azl 0.35", 20)])
    src = stage("orbasrc~ 2", None, 4, 0, [("aed 1 30 10 2", 0), ("aed 2 -100 -20", 0), ("aed 1 120 40", 30)])
    for obj, first, second in [(pan, a, b), (src, b, a)]:
        p.feed(obj, 0, first)
        p.feed(obj, 1, second)
    head = p.obj("orbahead 1")
    p.send(head, "ypr 30 10 5", block=40)
    proc = stage("orbaproc~ 1", pan, 4, messages=[("rotate 0.1", 0)])
    p.connect(head, 0, proc, 0)
    zoom = stage("orbazoom~", proc, 4, messages=[("azimuth 0.2", 0), ("zoom 0.3", 10)])
    plane = stage("orbaplane~", zoom, 4, messages=[("mirror 0.3", 0)])
    # Every class that takes B-format, from one of the fields.
    for text, field, outlets, messages in [
            ("orbadec~ 3", plane, 6, []), ("orbamic~", src, 2, [("angle 0.5", 0)]), ("orba2s~", src, 7, []),
            ("orbaspk~ " + ITU[:-len(".ambdec")] + " lfe 80", plane, 6, []),
            ("orbaspk~ 45 0 135 0 -135 0 -45 0 0 60", src, 5, []),
            ("orbabin~", plane, 2, []), ("orbabin~ sharp", src, 2, [])]:
        obj = stage(text, field, outlets, messages=messages)
        if text.startswith("orbabin~"):
            report = p.obj("print REPORT-%s" % ("sharp" if "sharp" in text else "linear"))
            p.connect(obj, 2, report, 0)
    stage("orbafromambix~ n3d", stage("orba2ambix~ n3d", zoom, 4), 4)
    stage("orbafromuhj~", stage("orba2uhj~", plane, 2), 4, wires=2)
    return p, captures


@needs_windows_pd
class RenderedChain(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.patch, cls.captures = chain()
        cls.windows = cls.patch.run(SAMPLES)
        with linux_pd():
            cls.linux = cls.patch.run(SAMPLES, path=LINUX)

    def test_both_run_cleanly_and_orbabin_loads_the_default_set_in_both_modes(self):
        for side, r in [("windows", self.windows), ("linux", self.linux)]:
            with self.subTest(side=side):
                self.assertEqual(r.returncode, 0, r.console)
                self.assertEqual(r.failures(), [], r.console)
                for mode in ["linear", "sharp"]:
                    self.assertIn("REPORT-%s: loaded 1 710 512 44100" % mode, r.console)
                self.assertEqual(sorted(n for n in r.signals if n in self.captures), sorted(self.captures))

    def test_every_class_gives_linux_samples(self):
        # Bit for bit, as the in-process digests are on both systems;
        # orbabin~'s FFTs (Pd's own, and libmysofa's resampling) within 1e-6.
        loudest = {}
        for name, cls in sorted(self.captures.items(), key=lambda kv: kv[1]):
            with self.subTest(capture=name, cls=cls):
                here, there = self.linux.signals[name], self.windows.signals[name]
                self.assertEqual(self.windows.nonfinite(name), 0)
                loudest[cls] = max([loudest.get(cls, 0)] + [abs(v) for v in here])
                if cls == "orbabin~":
                    worst = max(abs(x - y) for x, y in zip(here, there))
                    self.assertLessEqual(worst, 1e-6)
                else:
                    first = next((i for i, (x, y) in enumerate(zip(here, there)) if x != y), None)
                    self.assertIsNone(first, "first difference at sample %s" % first)
        # (some outlets are silent by design: UHJ's Z, orba2s~'s LFE)
        for cls, level in sorted(loudest.items()):
            self.assertGreater(level, 1e-3, "%s: a silent chain proves nothing" % cls)


def preset_and_set_patch(sofa, presets):
    lines = ["#N canvas 0 0 800 600 12;", "#X declare -lib orbalib~;",
             "#X obj 10 10 orbabin~ %s;" % sofa, "#X obj 10 40 print REPORT;"]
    for k, preset in enumerate(presets):
        lines.append("#X obj 10 %d orbaspk~ %s;" % (70 + 30 * k, preset))
    # Neither the canvas line nor the declare line is an object.
    load = len(lines) - 2
    lines += ["#X obj 300 10 loadbang;", "#X obj 300 40 delay 10;", "#X msg 300 70 \\; pd quit;",
              "#X connect 0 2 1 0;", "#X connect %d 0 %d 0;" % (load, load + 1),
              "#X connect %d 0 %d 0;" % (load + 1, load + 2)]
    return "\n".join(lines) + "\n"


@needs_windows_pd
class FilesNamedByThePatch(unittest.TestCase):
    def test_a_set_and_a_preset_by_relative_path_beside_the_patch(self):
        folder = workdir()
        os.makedirs(os.path.join(folder, "sets"))
        shutil.copy(os.path.join(ARCHIVE, "default.sofa"), os.path.join(folder, "sets", "near.sofa"))
        shutil.copy(os.path.join(PRESETS, "square.ambdec"), os.path.join(folder, "sets", "mine.ambdec"))
        rc, console = run_text(preset_and_set_patch("sets/near.sofa", ["sets/mine lfe 80"]), folder, ARCHIVE)
        self.assertEqual(rc, 0, console)
        self.assertNotIn("error", console)
        self.assertIn("REPORT: loaded 1 710 512 44100", console)

    def test_presets_in_the_library_folders_off_the_search_path_and_one_found_nowhere(self):
        # As Pd's package manager installs it: the library's parent folder on
        # the path, the library found as orbalib~/orbalib~.m_amd64. One
        # preset beside the library, one the archive brings; this machine's
        # own are out of reach, as on Windows.
        own = os.path.join(ARCHIVE, "own-square.ambdec")
        shutil.copy(os.path.join(PRESETS, "square.ambdec"), own)
        self.addCleanup(os.remove, own)
        folder = workdir()
        rc, console = run_text(preset_and_set_patch("", ["own-square", ITU[:-len(".ambdec")] + " lfe 80", "nowhere",
                                                         os.path.join(AMBDEC, "square.ambdec")]),
                               folder, os.path.dirname(ARCHIVE))
        self.assertEqual(rc, 0, console)
        self.assertIn("REPORT: loaded 1 710 512 44100", console)
        errors = [l for l in console.splitlines() if "error" in l]
        self.assertEqual(len(errors), 2, console)
        self.assertIn(AMBDEC + "/square.ambdec: no such preset", errors[1])
        self.assertIn("nowhere: no such preset", errors[0])
        win = lambda p: "T:/" + os.path.relpath(p, ROOT).replace(os.sep, "/")  # noqa: E731
        self.assertIn("nowhere: no such preset (looked beside the patch (%s), on Pd's search path, in orbalib~'s "
                      "folder (%s) and in %s)" % (win(folder), win(ARCHIVE), win(PRESETS)), errors[0])


class LibraryFolderOnLinux(unittest.TestCase):
    def test_a_preset_beside_the_installed_library_is_found_by_name(self):
        lib = tempfile.mkdtemp(prefix="orbalib-lib-")
        try:
            os.makedirs(os.path.join(lib, "orbalib~"))
            shutil.copy(os.path.join(LINUX, "orbalib~.pd_linux"), os.path.join(lib, "orbalib~"))
            # not a name Debian's folder has
            shutil.copy(os.path.join(AMBDEC, "square.ambdec"), os.path.join(lib, "orbalib~", "own-square.ambdec"))
            folder = tempfile.mkdtemp(prefix="orbalib-patch-", dir=lib)
            with linux_pd():
                rc, console = run_text(preset_and_set_patch("", ["own-square", "nowhere"]), folder, lib)
            self.assertEqual(rc, 0, console)
            errors = [l for l in console.splitlines() if "error" in l]
            self.assertEqual(len(errors), 1, console)
            self.assertIn("nowhere: no such preset (looked beside the patch (%s), on Pd's search path, "
                          "in orbalib~'s folder (%s) and in %s)" % (folder, os.path.join(lib, "orbalib~"), AMBDEC),
                          errors[0])
        finally:
            shutil.rmtree(lib, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
