"""docs/developers.md's "Adding an object", followed by a program: in a
scratch copy of the source tree the template (templates/object/) becomes a
new class, orbatrim~, by exactly the recipe's steps (the folder copied and
renamed, one line in src/pd/classes.h, the help patch, the test); the
library and the in-process tests are built, and the suites that follow the
one class list run on it: the soak, the fuzz, the shared buffers and the
glide defaults in-process, the churn, the help patches and their layout in
real Pd (which must fail nothing that they do not fail in the source tree
itself, ORBALIB_BUILD its build). Then two steps skipped, each on its own:
without its help patch the help test fails, and a DSP that does not
name its state (no forEachState) does not build.

Builds with CMAKE_BUILD_PARALLEL_LEVEL jobs, else one a processor; only
the library, the in-process tests and the class list's program, and only
the in-process suites that take their classes from the registry (with the
loader's and the new class's own)."""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(os.environ.get("ORBALIB_SOURCE") or
                         os.path.join(os.path.dirname(__file__), "..", ".."))
# The source tree's own build, for what its real-Pd suites say without the
# new class.
BUILD = os.path.abspath(os.environ.get("ORBALIB_BUILD") or os.path.join(SOURCE, "build"))
CMAKE = os.environ.get("ORBALIB_CMAKE", "cmake")
JOBS = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)

NAME = "orbatrim"   # the new class: orbatrim~
KIND = "transform"  # its folder: src/transform/orbatrim/
TEMPLATE = "orbagain"

# The in-process suites a new class needs no line in: they read the registry.
REGISTERED = ["Soak", "Fuzz", "SharedBuffers", "GlideDefault"]
# What the scratch build compiles of tests/unit: those suites, the loader's
# tests (the class list's order), what they share, the digests (which the
# build names), and the new class's test.
UNIT_KEPT = ["soak_test.cpp", "fuzz_test.cpp", "shared_buffer_test.cpp", "glide_test.cpp",
             "frame_test.cpp", "support.cpp", "digest_test.cpp"]
# The real-Pd suites that follow the class list (the layout test on the new
# help patch alone: the others are the layout test's own business).
PD_SUITES = ["test_churn.py", "test_help.py", "test_layout.py"]


def renamed(text):
    return text.replace(TEMPLATE, NAME)


def copy_renamed(src, dst):
    with open(src) as f:
        text = f.read()
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    with open(dst, "w") as f:
        f.write(renamed(text))


def follow_recipe(tree):
    """The recipe's steps, as README.md's "Adding an object" gives them."""
    template = os.path.join(tree, "templates", "object")
    # 1. The folder, copied and renamed (files and names in them).
    folder = os.path.join(tree, "src", KIND, NAME)
    for path in glob.glob(os.path.join(template, TEMPLATE, "*")):
        copy_renamed(path, os.path.join(folder, renamed(os.path.basename(path))))
    # 2. One line in the class list, after the classes before it.
    classes = os.path.join(tree, "src", "pd", "classes.h")
    with open(classes) as f:
        lines = f.read().split("\n")
    last = max(k for k, l in enumerate(lines) if re.match(r"\s+X\(\w+\)", l))
    lines.insert(last, "    X(%s_tilde) \\" % NAME)
    with open(classes, "w") as f:
        f.write("\n".join(lines))
    # 3. The help patch, and 4. the class's own test.
    copy_renamed(os.path.join(template, TEMPLATE + "~-help.pd"),
                 os.path.join(tree, "help", NAME + "~-help.pd"))
    copy_renamed(os.path.join(template, TEMPLATE + "_test.cpp"),
                 os.path.join(tree, "tests", "unit", NAME + "_test.cpp"))


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


class Recipe(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="orbalib-recipe-")
        cls.tree = os.path.join(cls.scratch, "src")
        cls.build = os.path.join(cls.scratch, "build")
        shutil.copytree(SOURCE, cls.tree, symlinks=True,
                        ignore=lambda d, names: [n for n in names if n == ".git" or n == "__pycache__" or
                                                 os.path.exists(os.path.join(d, n, "CMakeCache.txt"))])
        unit = os.path.join(cls.tree, "tests", "unit")
        for path in glob.glob(os.path.join(unit, "*.cpp")):
            if os.path.basename(path) not in UNIT_KEPT:
                os.remove(path)
        follow_recipe(cls.tree)
        cls.configure()
        cls.compile()

    @classmethod
    def tearDownClass(cls):
        # ORBALIB_RECIPE_KEEP=1 keeps the scratch tree and its build, to look into.
        if os.environ.get("ORBALIB_RECIPE_KEEP"):
            print("scratch tree kept in", cls.scratch, file=sys.stderr)
        else:
            shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def configure(cls):
        r = run([CMAKE, "-S", cls.tree, "-B", cls.build, "-DCMAKE_BUILD_TYPE=Release",
                 "-DORBALIB_TESTS=ON", "-DORBALIB_BENCH=OFF"])
        if r.returncode != 0:
            raise AssertionError("configure failed:\n" + r.stdout[-3000:] + r.stderr[-3000:])

    @classmethod
    def compile(cls):
        r = run([CMAKE, "--build", cls.build, "-j", JOBS, "--target", "orbalib", "orbalib_unit",
                 "orbalib_classes"])
        if r.returncode != 0:
            said = [l for l in (r.stdout + r.stderr).split("\n") if "error" in l.lower()]
            raise AssertionError("build failed:\n" + "\n".join(said[:40]) + "\n" + r.stderr[-3000:])

    def unit(self, gfilter):
        """The in-process tests the filter picks: {full name: result}, where a
        result is "passed", "skipped" or "failed: " and what failed."""
        out = os.path.join(self.scratch, "unit.json")
        run([os.path.join(self.build, "tests", "orbalib_unit"), "--gtest_filter=" + gfilter,
             "--gtest_output=json:" + out])
        with open(out) as f:
            report = json.load(f)
        results = {}
        for suite in report["testsuites"]:
            for t in suite["testsuite"]:
                name = suite["name"] + "." + t["name"]
                if t.get("failures"):
                    results[name] = "failed: " + " | ".join(f["failure"] for f in t["failures"])[:2000]
                elif t.get("result") == "SKIPPED":
                    results[name] = "skipped"
                else:
                    results[name] = "passed"
        return results

    def pd_suite(self, script, tree=None, build=None, **more):
        env = dict(os.environ, ORBALIB_BUILD=build or self.build, ORBALIB_SOURCE=tree or self.tree,
                   PYTHONDONTWRITEBYTECODE="1", **more)
        return run([sys.executable, os.path.join(tree or self.tree, "tests", "pd", script)], env=env)

    def new_failures(self, script, **more):
        """What a real-Pd suite fails in the scratch tree that it does not
        fail in the source tree itself (the new class's faults, not the
        tree's), and its output."""
        def failed(r):
            return set(re.findall(r"^(?:FAIL|ERROR): (.*)$", r.stdout + r.stderr, re.M))
        r = self.pd_suite(script, **more)
        before = failed(self.pd_suite(script, SOURCE, BUILD, **more))
        return failed(r) - before, r

    def registered_results(self):
        results = self.unit("Registered/*/%s_:%s.*:LoaderTest.*" % (NAME, NAME))
        for suite in REGISTERED:
            with self.subTest(suite=suite):
                mine = [n for n in results if n.startswith("Registered/%s." % suite)]
                self.assertTrue(mine, "%s has no case of %s~" % (suite, NAME))
        return results

    def test_1_the_new_class_passes_every_suite_of_the_class_list(self):
        results = self.registered_results()
        self.assertEqual({n: r for n, r in results.items() if r != "passed"}, {})
        self.assertTrue(any(n.startswith(NAME + ".") for n in results), "its own test did not run")
        with open(os.path.join(self.tree, "src", "pd", "classes.h")) as f:
            self.assertIn("X(%s_tilde)" % NAME, f.read())
        # The real-Pd suites see it through the class list's program; the
        # churn, for one, checks that its messages reached it (it posts them).
        listed = json.loads(run([os.path.join(self.build, "tests", "orbalib_classes")]).stdout)
        mine = [c for c in listed["classes"] if c["name"] == NAME + "~"]
        self.assertEqual([c["posts"] for c in mine], ["Changed gain to"])
        for script in PD_SUITES:
            with self.subTest(suite=script):
                new, r = self.new_failures(script, ORBALIB_LAYOUT_ONLY=NAME + "~-help.pd")
                self.assertEqual(new, set(), r.stdout[-3000:] + r.stderr[-3000:])
                self.assertRegex(r.stderr, r"\nRan [1-9]")

    def test_2_without_its_help_patch_the_help_test_fails(self):
        patch = os.path.join(self.tree, "help", NAME + "~-help.pd")
        kept = patch + ".kept"
        os.rename(patch, kept)
        try:
            new, _ = self.new_failures("test_help.py")
        finally:
            os.rename(kept, patch)
        self.assertTrue(any(NAME + "~" in f for f in new), new)

    def test_3_a_dsp_that_names_no_state_does_not_build(self):
        dsp = os.path.join(self.tree, "src", KIND, NAME, "dsp.h")
        with open(dsp) as f:
            text = f.read()
        # The template's forEachState, taken out (the rest compiles as it is):
        # the class's registration insists on the whole contract.
        cut = re.sub(r"\n    template <class Visit>\n    void forEachState\(Visit&& visit\)\n    \{.*?\n    \}\n",
                     "\n", text, flags=re.S)
        self.assertNotEqual(cut, text, "the template's forEachState not found")
        try:
            with open(dsp, "w") as f:
                f.write(cut)
            with self.assertRaises(AssertionError) as failed:
                self.compile()
        finally:
            with open(dsp, "w") as f:
                f.write(text)
            self.compile()
        self.assertIn("keeps the contract", str(failed.exception))

if __name__ == "__main__":
    unittest.main()
