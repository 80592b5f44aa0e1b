"""The README is a manual a Pd user reads in ten minutes: where the library
runs and a quick start before any section (with sudo, Pd itself, and the
library alone built in parallel), a first patch and the recipes, each with
its patch in examples/ and its picture; the reference, the measured figures
and the developers' material in docs/, every page it points to there; and
no claim about another package's crash."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import SOURCE  # noqa: E402


def read(*path):
    with open(os.path.join(SOURCE, *path)) as f:
        return f.read()


def readme():
    return read("README.md")


class Readme(unittest.TestCase):
    def test_the_opening_says_where_it_runs_and_how_to_start(self):
        text = readme()
        opening = text[:text.index("\n## ")]
        for said in ["Runs on", "amd64", "arm64", "armv7", "Pd 0.53", "Quick start",
                     "cmake --install build", "[declare -lib orbalib~]", "Help"]:
            self.assertIn(said, opening)
        steps = re.findall(r"^\d\. ", opening, re.M)
        self.assertEqual(len(steps), 3, opening)

    def test_the_quick_start_installs_pd_with_sudo_and_builds_the_library_in_parallel(self):
        text = readme()
        opening = text[:text.index("\n## ")]
        install = re.search(r"`(sudo apt-get install [^`]*)`", opening)
        self.assertTrue(install, opening)
        self.assertIn("puredata", install.group(1).split())
        build = re.search(r"`(cmake -S [^`]*)`", opening).group(1)
        self.assertRegex(build, r"cmake --build build -j ")
        # the library alone: no tests or benchmarks asked for
        self.assertNotIn("ORBALIB_TESTS=ON", build)
        self.assertNotIn("ORBALIB_BENCH=ON", build)

    def test_developer_material_sits_in_docs(self):
        text = readme()
        for word in ["callgrind", "times less CPU", "cpu_compare", "per_block", "qemu",
                     "GoogleTest", "Wine"]:
            with self.subTest(word=word):
                self.assertNotIn(word, text)
        self.assertIn("cpu_compare", read("docs", "developers.md"))

    def test_a_ten_minute_read(self):
        # some 230 words a minute
        self.assertLess(len(readme().split()), 2300)

    def test_every_page_it_points_to_is_there(self):
        for page in set(re.findall(r"\]\((docs/[^)#]+)", readme())):
            with self.subTest(page=page):
                self.assertTrue(os.path.exists(os.path.join(SOURCE, page)), page)
        # and the docs' links to each other
        for name in os.listdir(os.path.join(SOURCE, "docs")):
            if name.endswith(".md"):
                for page in set(re.findall(r"\]\(([^)#:]+\.md)", read("docs", name))):
                    with self.subTest(doc=name, page=page):
                        self.assertTrue(os.path.exists(os.path.join(SOURCE, "docs", page)), page)

    def test_each_recipe_names_its_patch_and_shows_its_picture(self):
        text = readme()
        recipes = text[text.index("\n## Recipes\n"):]
        recipes = recipes[:recipes.index("\n## ", 1)]
        sections = re.split(r"\n### ", recipes)[1:]
        self.assertTrue(sections)
        for section in sections:
            title = section.splitlines()[0]
            with self.subTest(recipe=title):
                patch = re.search(r"`(examples/orbalib~-[^`]+\.pd)`", section).group(1)
                self.assertTrue(os.path.exists(os.path.join(SOURCE, patch)), patch)
                picture = re.search(r"!\[[^]]*\]\((docs/pictures/[^)]+)\)", section).group(1)
                self.assertEqual(os.path.basename(picture), os.path.basename(patch)[:-3] + ".png")

    def test_no_claim_that_another_package_crashes(self):
        for text in [readme()] + [read("docs", n) for n in os.listdir(os.path.join(SOURCE, "docs"))
                                  if n.endswith(".md")]:
            self.assertIsNone(re.search(r"ambix_read~[^.]*crash", text))


if __name__ == "__main__":
    unittest.main()
