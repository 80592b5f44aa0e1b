"""scripts/setup.sh's deb-src lines come from the machine's own apt sources:
the same URIs, suites, components and keyring, for the distribution's own
suites only, and none where the deb-src is there already. Run against
sources files of machines written here (nothing on this machine is read or
changed: the script only prints what it would add)."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import SOURCE  # noqa: E402

MIRROR = """Types: deb
URIs: http://mirror.example.org/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://cache.local:3142/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""

VENDOR = """Types: deb
URIs: https://vendor.example.com/apt
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg
"""

ONE_LINE = """# a classic sources.list behind a proxy
deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] http://proxy.lan/debian bookworm main
deb http://proxy.lan/debian bookworm-updates main non-free-firmware
deb-src http://proxy.lan/debian bookworm-updates main non-free-firmware
deb https://other.example.com/apt stable main
"""


def stanzas(text):
    """The deb822 stanzas printed, as (URIs, Suites, Components, Signed-By)."""
    out = []
    for para in text.strip().split("\n\n"):
        if not para.strip():
            continue
        fields = dict(line.split(": ", 1) for line in para.splitlines())
        out.append((fields["Types"], fields["URIs"], fields["Suites"], fields["Components"],
                    fields.get("Signed-By")))
    return out


def derived(files):
    with tempfile.TemporaryDirectory() as apt:
        os.makedirs(os.path.join(apt, "sources.list.d"))
        for name, text in files.items():
            with open(os.path.join(apt, name), "w") as f:
                f.write(text)
        release = os.path.join(apt, "os-release")
        with open(release, "w") as f:
            f.write("ID=debian\nVERSION_CODENAME=bookworm\n")
        env = dict(os.environ, ORBALIB_APT_DIR=apt, ORBALIB_OS_RELEASE=release,
                   ORBALIB_SETUP_PRINT_DEB_SRC="1")
        proc = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "setup.sh")], env=env,
                              capture_output=True, text=True)
    if proc.returncode != 0:
        raise AssertionError(proc.stderr)
    return stanzas(proc.stdout)


KEY = "/usr/share/keyrings/debian-archive-keyring.gpg"


class DebSrc(unittest.TestCase):
    def test_each_source_of_the_distribution_gets_its_own_deb_src(self):
        cases = [  # files, what is added
            ({"sources.list.d/debian.sources": MIRROR,
              "sources.list.d/vendor.sources": VENDOR},
             [("deb-src", "http://mirror.example.org/debian", "bookworm", "main contrib", KEY),
              ("deb-src", "http://mirror.example.org/debian", "bookworm-updates", "main contrib", KEY),
              ("deb-src", "http://cache.local:3142/debian-security", "bookworm-security", "main", KEY)]),
            # the one-line form, its keyring kept, its deb-src already there
            ({"sources.list": ONE_LINE},
             [("deb-src", "http://proxy.lan/debian", "bookworm", "main", "/etc/apt/keyrings/local.gpg")]),
            # every deb has its deb-src: nothing
            ({"sources.list.d/debian.sources": MIRROR + "\n" + MIRROR.replace("Types: deb\n",
                                                                              "Types: deb-src\n")},
             []),
            ({"sources.list.d/debian.sources": MIRROR.replace("Types: deb\n", "Types: deb deb-src\n")},
             []),
            # a disabled source is not mirrored
            ({"sources.list.d/debian.sources": "Enabled: no\n" + VENDOR.replace(
                "nodistro", "bookworm")}, []),
        ]
        for files, expected in cases:
            with self.subTest(files=sorted(files)):
                self.assertEqual(derived(files), expected)

    def test_no_fixed_archive_address(self):
        with open(os.path.join(SOURCE, "scripts", "setup.sh")) as f:
            self.assertNotIn("deb.debian.org", f.read())


if __name__ == "__main__":
    unittest.main()
