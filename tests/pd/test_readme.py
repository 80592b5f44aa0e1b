"""What a new user reads first in the README: where the library runs and a
quick start before any section, the developers' material (CPU figures,
callgrind, the ARM comparisons) in their own section further down, and no
claim about another package's crash."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import SOURCE  # noqa: E402


def readme():
    with open(os.path.join(SOURCE, "README.md")) as f:
        return f.read()


class Readme(unittest.TestCase):
    def test_the_opening_says_where_it_runs_and_how_to_start(self):
        text = readme()
        opening = text[:text.index("\n## ")]
        for said in ["Runs on", "amd64", "arm64", "armv7", "Pd 0.53", "Quick start",
                     "cmake --install build", "[declare -lib orbalib~]", "Help"]:
            self.assertIn(said, opening)
        steps = re.findall(r"^\d\. ", opening, re.M)
        self.assertEqual(len(steps), 3, opening)

    def test_developer_material_sits_in_the_developer_section(self):
        text = readme()
        developers = text.index("\n## For developers\n")
        for word in ["callgrind", "times less CPU", "cpu_compare", "per_block", "qemu"]:
            with self.subTest(word=word):
                first = text.find(word)
                self.assertTrue(first == -1 or first > developers, word)

    def test_no_claim_that_another_package_crashes(self):
        self.assertIsNone(re.search(r"ambix_read~[^.]*crash", readme()))


if __name__ == "__main__":
    unittest.main()
