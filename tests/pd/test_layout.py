"""Every help and example patch, as Pd's own GUI draws it: no box, comment or
label drawn over another, no patch cord through a box it does not connect,
no comment line longer than a reader takes in at a glance.

Pd (with puredata-gui) runs on a private virtual screen (Xvfb). A GUI plugin
of ours (layout/orbalib_layout-plugin.tcl, found through -path) waits until
the patch and its subpatches are drawn, writes every canvas item with its
bounding box, and quits Pd; this file reads those boxes. Subpatches such as
[pd reference] are opened too: the patch is copied with every subpatch set
to open with it."""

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
from pdharness import BUILD, HELP, SOURCE, opens_in_this_pd, pd_program  # noqa: E402


def patches():
    """Every class's help patch (the one class list: a class without one
    fails here too), the other help patches, and the examples; with
    ORBALIB_LAYOUT_ONLY (file names, space-separated) those alone."""
    found = sorted(set([os.path.join(HELP, name + "-help.pd") for name in classes.names()] +
                       glob.glob(os.path.join(HELP, "*.pd")) +
                       glob.glob(os.path.join(SOURCE, "examples", "*.pd"))))
    only = os.environ.get("ORBALIB_LAYOUT_ONLY", "").split()
    found = [p for p in found if not os.path.exists(p) or opens_in_this_pd(p)]
    return [p for p in found if os.path.basename(p) in only] if only else found

PLUGIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layout")
LONGEST_LINE = 66  # characters: the ~60 of a ", f 60" comment, and a little room


class Region:
    """Something a reader sees as one thing: a box with its text, a comment,
    a GUI's body, a GUI's label."""

    def __init__(self, canvas, what, x1, y1, x2, y2):
        self.canvas, self.what = canvas, what
        self.x1, self.y1, self.x2, self.y2 = x1, y1, x2, y2

    def grow(self, x1, y1, x2, y2):
        self.x1, self.y1 = min(self.x1, x1), min(self.y1, y1)
        self.x2, self.y2 = max(self.x2, x2), max(self.y2, y2)

    def overlaps(self, other, slack=1.0):
        return (min(self.x2, other.x2) - max(self.x1, other.x1) > slack and
                min(self.y2, other.y2) - max(self.y1, other.y1) > slack)

    def holds(self, x, y, margin=3.0):
        return (self.x1 - margin <= x <= self.x2 + margin and
                self.y1 - margin <= y <= self.y2 + margin)

    def cut_by(self, p, q, inset=1.5):
        """Whether segment p-q passes through the inside of the region: the
        segment clipped against each pair of edges in turn keeps a piece."""
        lo, hi = 0.0, 1.0
        for a, d, low, high in ((p[0], q[0] - p[0], self.x1 + inset, self.x2 - inset),
                                (p[1], q[1] - p[1], self.y1 + inset, self.y2 - inset)):
            if low >= high:
                return False
            if d == 0:
                if not low < a < high:
                    return False
                continue
            t1, t2 = (low - a) / d, (high - a) / d
            lo, hi = max(lo, min(t1, t2)), min(hi, max(t1, t2))
            if lo >= hi:
                return False
        return True

    def __str__(self):
        return "%s at (%d, %d)" % (self.what, self.x1, self.y1)


def numbers(field):
    return [float(v) for v in field.split()]


def read_items(path):
    """Regions and cords per canvas from the plugin's dump."""
    regions, cords, lines, windows = {}, [], [], {}
    with open(path, encoding="utf-8", errors="replace") as f:
        rows = f.read().split("\n")
    for row in rows:
        f = row.split("\t")
        if len(f) < 6:
            continue
        canvas, kind, tags, bbox, coords, text = f[:6]
        tags = tags.split()
        text = text.replace("\\n", "\n")
        if kind == "window":
            windows[canvas] = (numbers(bbox)[2:], text)
            continue
        if "cord" in tags:
            c = numbers(coords)
            cords.append((canvas, list(zip(c[0::2], c[1::2]))))
            continue
        if "inlet" in tags or "outlet" in tags:
            continue
        # A line's or rectangle's bounding box carries the pen's width; its
        # coordinates are where Pd put it.
        c = numbers(coords) if kind in ("line", "rectangle") else []
        x1, y1, x2, y2 = ((min(c[0::2]), min(c[1::2]), max(c[0::2]), max(c[1::2]))
                          if c else numbers(bbox))
        if "label" in tags:
            key, what = (canvas, tags[0] + "LABEL"), 'label "%s"' % text.strip()
        elif tags[0].endswith("OBJ"):  # an IEM GUI: every part but the label
            key, what = (canvas, tags[0]), "GUI"
        else:  # a box's border (tag + R) and its text (tag), or a comment
            key = (canvas, tags[0][:-1] if tags[0].endswith("R") else tags[0])
            one = " ".join(text.split())
            if "text" in tags and len(tags) > 1 and tags[1] == "text":
                what = 'comment "%s"' % (one[:40] + "..." if len(one) > 40 else one)
                lines += [(canvas, l) for l in text.split("\n")]
            else:
                what = "[%s]" % one if one else "box"
        if key in regions:
            regions[key].grow(x1, y1, x2, y2)
            if what.startswith("["):
                regions[key].what = what
        else:
            regions[key] = Region(canvas, what, x1, y1, x2, y2)
    return list(regions.values()), cords, lines, windows


def problems(regions, cords):
    found = []
    for i, a in enumerate(regions):
        for b in regions[i + 1:]:
            if a.canvas == b.canvas and a.overlaps(b):
                found.append("overlap: %s and %s" % (a, b))
    for canvas, pts in cords:
        ends = [r for r in regions if r.canvas == canvas and
                (r.holds(*pts[0]) or r.holds(*pts[-1]))]
        for r in regions:
            if r.canvas != canvas or r in ends:
                continue
            if any(r.cut_by(pts[k], pts[k + 1]) for k in range(len(pts) - 1)):
                found.append("cord from (%d, %d) to (%d, %d) through %s" %
                             (pts[0][0], pts[0][1], pts[-1][0], pts[-1][1], r))
    return found


# One layout for every help patch, Pd vanilla's: the object and its one-line
# description at the top left, [pd reference] at the top right, a rule under
# them and one above "see also", [declare] and the version below it; no wider
# than vanilla's rules and no taller than a laptop's screen shows less its
# menus.
WIDTH, HEIGHT = 640, 880
RULE = re.compile(r"#X obj 10 (\d+) cnv 1 615 1 ")
TOUCH = 2   # px: two things stacked closer than this read as one
BAND = 60   # px: the widest empty band across a help window's content


def top_level(text):
    """The records of a patch's main canvas, each subpatch as its restore line."""
    depth, found = 0, []
    for rec in re.split(r"(?<!\\);\n", text):
        if rec.startswith("#N canvas"):
            depth += 1
        elif rec.startswith("#X restore"):
            depth -= 1
            if depth == 1:
                found.append(rec)
        elif depth == 1:
            found.append(rec)
    return found


def help_layout_problems(path):
    """Where a help patch's file departs from the one layout."""
    name = os.path.basename(path)[:-len("-help.pd")]
    with open(path) as f:
        text = f.read()
    found = []
    w, h = [int(v) for v in re.match(r"#N canvas -?\d+ -?\d+ (\d+) (\d+)", text).groups()]
    if w != WIDTH:
        found.append("window %d wide, not %d" % (w, WIDTH))
    if h > HEIGHT:
        found.append("window %d tall, over %d" % (h, HEIGHT))
    recs = top_level(text)

    def at(pattern):
        return [r for r in recs if re.match(pattern, r)]

    for pattern, what in [(r"#X obj 20 15 %s( .*)?$" % re.escape(name), "the object at (20, 15)"),
                          (r"#X text \d+ 15 - ", "the description beside it"),
                          (r"#X restore 440 15 pd reference$", "[pd reference] at (440, 15)"),
                          (r"#X text 532 15 <= click$", "'<= click' at (532, 15)"),
                          (r"#X obj 10 47 cnv 1 615 1 ", "the rule under the title")]:
        if len(at(pattern)) != 1:
            found.append("not once: " + what)
    rules = sorted(int(RULE.match(r).group(1)) for r in recs if RULE.match(r))
    if len(rules) != 2:
        found.append("%d rules, not two" % len(rules))
        return found
    for pattern, what in [(r"#X text 20 (\d+) see also:", "'see also:'"),
                          (r"#X obj 20 (\d+) declare -lib orbalib~$", "[declare -lib orbalib~]"),
                          (r"#X text \d+ (\d+) updated for orbalib~ ", "'updated for'")]:
        ys = [int(re.match(pattern, r).group(1)) for r in at(pattern)]
        if len(ys) != 1 or ys[0] <= rules[1]:
            found.append("not once below the second rule: " + what)
    return found


def drawing_problems(regions, windows, help_patch):
    """What the drawing shows: content past its window, things that touch,
    and (in a help patch's main window) an empty band."""
    found = []
    for canvas, ((w, h), title) in windows.items():
        mine = [r for r in regions if r.canvas == canvas]
        for r in mine:
            if r.x2 > w or r.y2 > h:
                found.append("%s: %s beyond the window's %dx%d" % (title, r, w, h))
        for i, a in enumerate(mine):
            for b in mine[i + 1:]:
                upper, lower = (a, b) if a.y1 < b.y1 else (b, a)
                side = min(a.x2, b.x2) - max(a.x1, b.x1)
                if side > 1 and -1.0 <= lower.y1 - upper.y2 < TOUCH:
                    found.append("%s: %s touches %s" % (title, upper, lower))
        if help_patch and "reference" not in title and mine:
            spans = sorted((r.y1, r.y2) for r in mine)
            reach = spans[0][1]
            for y1, y2 in spans[1:]:
                if y1 - reach > BAND:
                    found.append("%s: an empty band from %d to %d" % (title, reach, y1))
                reach = max(reach, y2)
    return found


class Screen:
    """One Xvfb for the whole run."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "2400x1600x24", "-nolisten", "tcp"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def look(screen, patch, tmp):
    """Opens patch in Pd's GUI with every subpatch open; returns the dump's
    regions, cords, comment lines, the count of windows drawn and expected,
    Pd's console and the windows (canvas: size, title)."""
    with open(patch) as f:
        body = f.read().split("\n")
    expected = 1
    for k in range(1, len(body)):
        m = re.match(r"(#N canvas -?\d+ -?\d+ \d+ \d+ .+) 0;$", body[k])
        if m:
            body[k] = m.group(1) + " 1;"
            expected += 1
    copy = os.path.join(tmp, os.path.basename(patch))
    with open(copy, "w") as f:
        f.write("\n".join(body))
    out = os.path.join(tmp, "items.txt")
    if os.path.exists(out):
        os.remove(out)
    home = os.path.join(tmp, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, DISPLAY=screen.display, HOME=home, ORBALIB_LAYOUT_OUT=out,
               ORBALIB_LAYOUT_WINDOWS=str(expected))
    proc = subprocess.run(pd_program("-nrt", "-noprefs", "-nosound", "-stderr",
                                     "-path", PLUGIN, "-path", os.path.abspath(BUILD),
                                     "-path", os.path.dirname(os.path.abspath(patch)),
                                     "-lib", "orbalib~", "-open", copy),
                          cwd=tmp, env=env, capture_output=True, text=True)
    if proc.returncode != 0 or not os.path.exists(out):
        raise AssertionError("Pd's GUI gave no drawing (exit %d):\n%s" %
                             (proc.returncode, proc.stdout + proc.stderr))
    regions, cords, lines, windows = read_items(out)
    drawn = len({r.canvas for r in regions})
    return regions, cords, lines, drawn, expected, proc.stdout + proc.stderr, windows


class Layout(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="orbalib-layout-")
        cls.screen = Screen()

    @classmethod
    def tearDownClass(cls):
        cls.screen.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def fixture(self, text):
        path = os.path.join(self.tmp, "fixture.pd")
        with open(path, "w") as f:
            f.write("#N canvas 0 0 500 300 12;\n" + text)
        return look(self.screen, path, self.tmp)

    def test_the_check_sees_what_a_reader_trips_over(self):
        cases = [  # patch body, what must be found (empty: nothing)
            ("#X text 20 20 first comment;\n#X text 60 25 second comment;\n", ["overlap"]),
            ("#X obj 20 20 osc~ 440;\n#X text 50 30 a comment under the box;\n", ["overlap"]),
            ("#X obj 20 20 osc~ 440;\n#X obj 20 120 dac~;\n#X obj 10 70 noise~;\n"
             "#X connect 0 0 1 0;\n", ["cord", "through [noise~]"]),
            ("#X obj 20 20 osc~ 440;\n#X obj 20 120 dac~;\n#X text 10 70 in the way;\n"
             "#X connect 0 0 1 0;\n", ["cord", "through comment"]),
            ("#X obj 20 20 tgl 18 0 empty empty label_over 0 8 0 12 #fcfcfc #000000 "
             "#000000 0 1;\n#X text 20 20 x;\n", ["overlap"]),
            ("#X obj 20 20 osc~ 440;\n#X obj 20 120 dac~;\n#X obj 200 70 noise~;\n"
             "#X text 20 160 beside it all;\n#X connect 0 0 1 0;\n", []),
        ]
        for body, found in cases:
            with self.subTest(patch=body):
                regions, cords = self.fixture(body)[:2]
                got = problems(regions, cords)
                if not found:
                    self.assertEqual(got, [])
                else:
                    self.assertTrue(any(all(w in p for w in found) for p in got), got)

    def test_the_drawing_check_sees_touching_lines_bands_and_overflow(self):
        cases = [  # patch body, what must be found (empty: nothing)
            ("#X text 20 20 ARGUMENTS:;\n#X text 20 35 the line under it;\n", ["touches"]),
            ("#X text 20 20 first;\n#X text 20 200 far below;\n", ["empty band"]),
            ("#X text 450 20 a comment running past the right edge;\n", ["beyond the window"]),
            ("#X text 20 20 ARGUMENTS:;\n#X text 20 45 the line under it;\n", []),
        ]
        for body, found in cases:
            with self.subTest(patch=body):
                drawn = self.fixture(body)
                got = drawing_problems(drawn[0], drawn[6], True)
                if not found:
                    self.assertEqual(got, [])
                else:
                    self.assertTrue(any(all(w in p for w in found) for p in got), got)

    def test_each_patch_draws_cleanly(self):
        for patch in patches():
            with self.subTest(patch=os.path.basename(patch)):
                self.assertTrue(os.path.exists(patch), "no such patch")
                regions, cords, lines, drawn, expected, console, windows = look(self.screen, patch, self.tmp)
                self.assertEqual(drawn, expected, "windows drawn\n" + console)
                self.assertNotIn("couldn't create", console)
                self.assertEqual(problems(regions, cords), [])
                is_help = patch.endswith("-help.pd")
                self.assertEqual(drawing_problems(regions, windows, is_help), [])
                if is_help:
                    self.assertEqual(help_layout_problems(patch), [])
                long = [l for _, l in lines if len(l.rstrip()) > LONGEST_LINE]
                self.assertEqual(long, [], "comment lines over %d characters" % LONGEST_LINE)


if __name__ == "__main__":
    unittest.main()
