"""The installed folder works on its own: `cmake --install` into a temporary
prefix lays out orbalib~/ (library, help and example patches, meta file,
license, README), and real Pd loads the library from there, the way a user
would, with no build folder on its path. The deken archives (this machine's,
the two ARM ones and the Windows one) hold the same folder, built for their
processor, with a matching checksum and deken's objects list; the Windows
library needs no MinGW DLL beside it. Without GoogleTest and Google
Benchmark the library still builds, installs and loads."""

import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import (BUILD, HELP, SOURCE, VERSION, Result, library_file, once, opens_in_this_pd,  # noqa: E402
                       pd_float_size, pd_program)

PD = pd_program("-batch", "-nrt", "-noprefs", "-nosound", "-verbose")


def cmake(*args):
    return subprocess.run(["cmake"] + list(args), capture_output=True, text=True)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="orbalib-install-")
        cls.prefix = os.path.join(cls.tmp, "prefix")
        r = cmake("--install", os.path.abspath(BUILD), "--prefix", cls.prefix)
        if r.returncode != 0:
            raise RuntimeError(r.stdout + r.stderr)
        cls.extra = os.path.join(cls.prefix, "lib", "pd", "extra")
        cls.folder = os.path.join(cls.extra, "orbalib~")
        # An empty home: an orbalib~ installed in ~/.local/lib/pd/extra must
        # not stand in for the one under test.
        cls.home = os.path.join(cls.tmp, "home")
        os.makedirs(cls.home)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def pd(self, args, patch):
        env = dict(os.environ, HOME=self.home)
        proc = subprocess.run(PD + args + ["-open", patch], capture_output=True, text=True,
                              cwd=os.path.dirname(patch), env=env)
        return Result(proc.returncode, proc.stderr, {})

    def loaded_from(self, result):
        """The library file Pd says it loaded."""
        m = re.findall(r"tried (\S*%s) and succeeded" % re.escape(library_file()), result.console)
        return os.path.normpath(m[0]) if m else None

    def user_patch(self, declare):
        """A patch of a user's, in a folder of its own: declare, an object, quit."""
        folder = tempfile.mkdtemp(dir=self.tmp, prefix="patch-")
        path = os.path.join(folder, "mine.pd")
        with open(path, "w") as f:
            f.write("#N canvas 0 0 400 300 12;\n"
                    "#X declare %s;\n"
                    "#X obj 10 10 declare %s;\n"
                    "#X obj 10 40 orbadec~ 1;\n"
                    "#X obj 10 70 loadbang;\n"
                    "#X msg 10 100 \\; pd quit;\n"
                    "#X connect 2 0 3 0;\n" % (declare, declare))
        return path

    def test_folder_layout(self):
        for name in [library_file(), "orbalib~-meta.pd", "LICENSE", "README.md", "orbadeg.pd"]:
            with self.subTest(name=name):
                self.assertTrue(os.path.isfile(os.path.join(self.folder, name)))
        helps = sorted(os.path.basename(p) for p in glob.glob(os.path.join(HELP, "*.pd")))
        examples = sorted(os.path.basename(p)
                          for p in glob.glob(os.path.join(SOURCE, "examples", "*.pd")))
        # Every help patch, and every companion of one, beside the library.
        self.assertEqual(sorted(os.path.basename(p) for p in glob.glob(os.path.join(self.folder, "*.pd"))
                                if os.path.basename(p) not in self.BESIDE), helps)
        installed = os.path.join(self.folder, "examples")
        self.assertEqual(sorted(os.listdir(installed)) if os.path.isdir(installed) else [],
                         examples)
        # Nothing but the one folder under extra/.
        self.assertEqual(os.listdir(self.extra), ["orbalib~"])

    # The patches in the folder that are neither help patches nor their
    # companions: the meta file and the abstractions.
    BESIDE = {"orbalib~-meta.pd"} | {os.path.basename(p) for p in
                                     glob.glob(os.path.join(SOURCE, "abstractions", "*.pd"))}

    def test_meta_file_names_the_library(self):
        with open(os.path.join(self.folder, "orbalib~-meta.pd")) as f:
            meta = f.read()
        self.assertIn("#X restore", meta)
        self.assertIn("pd META;", meta)
        for line in ["NAME orbalib~", "LICENSE BSD-3-Clause", "VERSION " + VERSION,
                     "AUTHOR ", "DESCRIPTION "]:
            self.assertIn(line, meta)

    def test_a_user_patch_loads_the_installed_library(self):
        cases = [  # how the user points Pd at the folder
            ("-path on the command line", ["-path", self.extra], "-lib orbalib~"),
            ("declare -path in the patch", [], "-path %s -lib orbalib~" % self.folder),
        ]
        for what, args, declare in cases:
            with self.subTest(how=what):
                r = self.pd(args, self.user_patch(declare))
                self.assertEqual(r.returncode, 0, r.console)
                self.assertEqual(r.failures(), [], r.console)
                self.assertIn("Loaded orbalib v" + VERSION, r.console)
                self.assertIn("Square Decoder", r.lines)
                self.assertEqual(self.loaded_from(r),
                                 os.path.join(self.folder, library_file()), r.console)

    def test_a_user_patch_finds_the_abstraction_by_the_folder_name(self):
        # As the README says: [orbalib~/orbadeg ...] wherever the folder is on
        # Pd's search path; 60 degrees to the left is orbapan~'s azl 0.833333.
        folder = tempfile.mkdtemp(dir=self.tmp, prefix="patch-")
        path = os.path.join(folder, "mine.pd")
        with open(path, "w") as f:
            f.write("#N canvas 0 0 400 300 12;\n"
                    "#X obj 10 10 loadbang;\n#X msg 10 40 60 0;\n"
                    "#X obj 10 70 orbalib~/orbadeg orbapan~;\n#X obj 10 100 print deg;\n"
                    "#X msg 10 130 \\; pd quit;\n"
                    "#X connect 0 0 1 0;\n#X connect 1 0 2 0;\n#X connect 2 0 3 0;\n"
                    "#X connect 0 0 4 0;\n")
        r = self.pd(["-path", self.extra], path)
        self.assertEqual(r.failures(), [], r.console)
        self.assertIn("deg: azl 0.833333", r.lines, r.console)

    def test_installed_help_and_examples_open_cleanly(self):
        helps = [os.path.join(self.folder, os.path.basename(p)) for p in glob.glob(os.path.join(HELP, "*.pd"))]
        patches = [p for p in helps + glob.glob(os.path.join(self.folder, "examples", "*.pd"))
                   if opens_in_this_pd(p)]
        self.assertTrue(patches)
        driver = os.path.join(self.tmp, "quit.pd")
        with open(driver, "w") as f:
            f.write("#N canvas 0 0 400 300 12;\n#X obj 10 10 loadbang;\n"
                    "#X msg 10 35 \\; pd dsp 1;\n#X obj 10 60 delay 100;\n"
                    "#X msg 10 85 \\; pd quit;\n"
                    "#X connect 0 0 1 0;\n#X connect 0 0 2 0;\n#X connect 2 0 3 0;\n")
        for patch in patches:
            with self.subTest(patch=os.path.relpath(patch, self.folder)):
                # Only the patch's own [declare] finds the library.
                r = self.pd(["-path", self.extra, "-open", driver], patch)
                self.assertEqual(r.returncode, 0, r.console)
                self.assertEqual(r.failures(), [], r.console)
                self.assertEqual(self.loaded_from(r),
                                 os.path.join(self.folder, library_file()), r.console)


def elf_machine(data):
    """(word size in bits, machine) from an ELF header: EI_CLASS and e_machine."""
    assert data[:4] == b"\x7fELF", "not an ELF file"
    return {1: 32, 2: 64}[data[4]], int.from_bytes(data[18:20], "little")


DEFAULT_SET = "/usr/share/libmysofa/default.sofa"


def windows_imports(data):
    """The DLLs a Windows library imports from (MinGW's objdump -p)."""
    with tempfile.NamedTemporaryFile(suffix=".dll") as f:
        f.write(data)
        f.flush()
        r = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", f.name], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return re.findall(r"^\s*DLL Name: (\S+)$", r.stdout, re.M)


def pe_machine(data):
    """(word size in bits, machine) from a PE header: the optional header's
    magic (0x20b PE32+, 0x10b PE32) and the COFF header's Machine field."""
    assert data[:2] == b"MZ", "not a DOS/PE file"
    pe = int.from_bytes(data[0x3c:0x40], "little")
    assert data[pe:pe + 4] == b"PE\0\0", "no PE header"
    magic = int.from_bytes(data[pe + 24:pe + 26], "little")
    return {0x20b: 64, 0x10b: 32}[magic], int.from_bytes(data[pe + 4:pe + 6], "little")


@once("the archives' contents (and a second build of them would share the build folder)")
class DekenArchives(unittest.TestCase):
    # deken's name of the platform, the library's file name there, and the
    # processor it must be built for: (bits, ELF e_machine or PE Machine).
    ARCHES = [("Linux-amd64", "orbalib~.pd_linux", elf_machine, (64, 62)),
              ("Linux-amd64", "orbalib~.linux-amd64-64.so", elf_machine, (64, 62)),
              ("Linux-arm64", "orbalib~.pd_linux", elf_machine, (64, 183)),
              ("Linux-armv7", "orbalib~.pd_linux", elf_machine, (32, 40)),
              ("Windows-amd64", "orbalib~.m_amd64", pe_machine, (64, 0x8664))]
    # What the Windows library may import from: Windows itself, its C
    # runtime and Pd; no MinGW runtime DLL (libstdc++, libgcc, winpthread).
    WINDOWS_DLLS = {"KERNEL32.dll", "msvcrt.dll", "pd.dll"}

    @classmethod
    def setUpClass(cls):
        # Each cross build on four processors (the whole build is serial else).
        env = dict(os.environ)
        env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        cls.built = subprocess.run(["cmake", "--build", os.path.abspath(BUILD), "--target", "package-deken-all"],
                                   capture_output=True, text=True, env=env)

    def test_archives_hold_the_folder_its_checksum_and_objects(self):
        self.assertEqual(self.built.returncode, 0, self.built.stdout + self.built.stderr)
        helps = sorted(os.path.basename(p)[:-len("-help.pd")]
                       for p in glob.glob(os.path.join(HELP, "*-help.pd")))
        for arch, libname, header, machine in self.ARCHES:
            with self.subTest(arch=arch, library=libname):
                floats = 64 if libname.endswith("-64.so") else 32
                dek = os.path.join(BUILD, "orbalib~[v%s](%s-%d).dek" % (VERSION, arch, floats))
                with zipfile.ZipFile(dek) as z:
                    names = z.namelist()
                    library = z.read("orbalib~/" + libname)
                self.assertEqual({n.split("/")[0] for n in names}, {"orbalib~"})
                # one library in each archive: the one its platform loads
                self.assertEqual([n for n in names if re.search(r"orbalib~\.(pd_linux|linux-.*\.so|m_amd64)$", n)],
                                 ["orbalib~/" + libname])
                wanted = ["orbalib~-meta.pd", "LICENSE", "README.md"] + [os.path.basename(p) for p in
                                                                         glob.glob(os.path.join(HELP, "*.pd"))]
                if arch.startswith("Windows"):
                    # the notice of the MinGW-w64 runtime linked in
                    wanted += ["mingw-w64-copyright.txt"]
                    if os.path.exists(DEFAULT_SET):
                        # no libmysofa1 there: Debian's default set and its copyright
                        wanted += ["default.sofa", "default.sofa-copyright.txt"]
                for name in wanted:
                    self.assertIn("orbalib~/" + name, names)
                self.assertEqual(header(library), machine)
                if arch.startswith("Windows"):
                    imports = set(windows_imports(library))
                    self.assertEqual(imports - self.WINDOWS_DLLS, set())
                    self.assertIn("pd.dll", imports)
                # What deken writes and compares, whole: the bare hex digest.
                with open(dek + ".sha256") as f:
                    digest = f.read()
                with open(dek, "rb") as f:
                    self.assertEqual(digest, hashlib.sha256(f.read()).hexdigest())
                # deken's search: one line per object, its name and its
                # one-line description, as plain text (no Pd escapes).
                with open(dek + ".txt") as f:
                    rows = [line.rstrip("\n").split("\t") for line in f]
                self.assertEqual(sorted(r[0] for r in rows), helps)
                for row in rows:
                    self.assertEqual(len(row), 2, row)
                    self.assertGreater(len(row[1].split()), 2, row)
                    self.assertNotIn("\\", row[1])
                    self.assertFalse(row[1].startswith("-"), row)


def readme_package_lines():
    """The Debian packages each build line of the README and of
    docs/install.md names (an install line beside a cmake line)."""
    lines = []
    for page in (("README.md",), ("docs", "install.md")):
        with open(os.path.join(SOURCE, *page)) as f:
            text = f.read()
        for m in re.finditer(r"(?:sudo )?apt-get install ([^`\n]+)", text):
            if "cmake" in m.group(1).split():
                lines.append(m.group(1).strip("` ").split())
    return lines


@once("the build line's packages")
class BuildLine(unittest.TestCase):
    """The README's build line names every package whose header CMake insists
    on: each header this build found belongs (dpkg -S) to a package of the
    line, and with mysofa.h hidden (/usr/include ignored; Pd's header is in
    /usr/include/pd, which stays) configure stops naming the package."""

    def test_every_header_cmake_needs_comes_from_the_line(self):
        lines = readme_package_lines()
        self.assertGreaterEqual(len(lines), 2)  # the quick start's and the install section's
        for packages in lines:
            self.assertIn("puredata-dev", packages)
        if not shutil.which("dpkg"):
            self.skipTest("no dpkg to ask which package holds a header")
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            cache = dict(re.findall(r"^(PD_INCLUDE_DIR|MYSOFA_INCLUDE):\w+=(.*)$", f.read(), re.M))
        for var, header in [("PD_INCLUDE_DIR", "m_pd.h"), ("MYSOFA_INCLUDE", "mysofa.h")]:
            with self.subTest(header=header):
                path = os.path.realpath(os.path.join(cache[var], header))
                owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
                if owner.returncode != 0:
                    self.skipTest(path + " is not from a Debian package")
                package = owner.stdout.split(":")[0]
                for packages in lines:
                    self.assertIn(package, packages, owner.stdout)

    def test_without_the_mysofa_header_configure_names_its_package(self):
        tmp = tempfile.mkdtemp(prefix="orbalib-nosofa-")
        try:
            r = cmake("-S", os.path.abspath(SOURCE), "-B", os.path.join(tmp, "build"),
                      "-DCMAKE_IGNORE_PATH=/usr/include", "-DORBALIB_TESTS=OFF",
                      "-DORBALIB_BENCH=OFF")
            self.assertNotEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIn("libmysofa-dev", r.stdout + r.stderr)
            for packages in readme_package_lines():
                self.assertIn("libmysofa-dev", packages)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


@once("the build without the test tools; the installed library loads in every Pd in Installed")
class WithoutTestTools(unittest.TestCase):
    """The README's install line on a machine with only the build line's
    packages: GoogleTest and Google Benchmark hidden from CMake, the
    library still configures, builds and installs, says once what it left
    out, and the installed library loads in Pd."""

    def test_configure_build_install_and_load(self):
        tmp = tempfile.mkdtemp(prefix="orbalib-notools-")
        try:
            build, prefix = os.path.join(tmp, "build"), os.path.join(tmp, "prefix")
            r = cmake("-S", os.path.abspath(SOURCE), "-B", build,
                      "-DORBALIB_TESTS=ON", "-DORBALIB_BENCH=ON",  # asked for, not there
                      "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                      "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON",
                      # the library a Pd with 64-bit floats loads, beside the other
                      "-DORBALIB_PD64=%s" % ("ON" if pd_float_size() == 64 else "OFF"))
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            said = [l for l in (r.stdout + r.stderr).splitlines() if "without" in l]
            self.assertEqual(len(said), 1, r.stdout + r.stderr)
            self.assertIn("tests", said[0])
            self.assertIn("benchmarks", said[0])
            r = cmake("--build", build, "-j2")
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertFalse(os.path.exists(os.path.join(build, "tests", "orbalib_unit")))
            r = cmake("--install", build, "--prefix", prefix)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            folder = os.path.join(prefix, "lib", "pd", "extra", "orbalib~")
            patch = os.path.join(tmp, "load.pd")
            with open(patch, "w") as f:
                f.write("#N canvas 0 0 400 300 12;\n#X obj 10 10 orbapan~;\n"
                        "#X obj 10 40 loadbang;\n#X msg 10 70 \\; pd quit;\n"
                        "#X connect 1 0 2 0;\n")
            proc = subprocess.run(PD + ["-path", folder, "-lib", "orbalib~", "-open", patch],
                                  capture_output=True, text=True, cwd=tmp,
                                  env=dict(os.environ, HOME=tmp))
            r = Result(proc.returncode, proc.stderr, {})
            self.assertEqual(r.returncode, 0, r.console)
            self.assertEqual(r.failures(), [], r.console)
            self.assertIn("Loaded orbalib v" + VERSION, r.console)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
