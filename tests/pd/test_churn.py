"""Instance churn in real Pd: while DSP runs, a patch fills the subpatch
`pd-churn` with every available orbalib~ class (through dynamic-patching
messages), wires noise into them and B-format outputs into the next object,
sends them messages (out of range ones too), rebuilds the DSP chain, cuts
connections, and clears the subpatch again, many times over. Pd must keep
running to the end, and the console must show no error.

`python3 test_churn.py --write DIR` writes the patch into DIR and prints its
path (scripts/valgrind.sh runs it under memcheck)."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch, escape, pd_command  # noqa: E402
import subprocess  # noqa: E402

# Class name: signal inlets, outlets for a creation argument, its messages,
# the number of creation arguments that make different objects, and the start
# of the line its first message posts while verbose is 1.
CLASSES = {
    "orbapan~": (2, lambda a: 4, ["azl", "azr", "ell", "elr", "ztl", "ztr", "fil", "fir", "disl",
                                 "disr", "cenl", "cenr", "dfacl", "dfacr", "voll", "volr"], 1,
                 "Changed azl to"),
    "orbaproc~": (4, lambda a: 4, ["rotate", "tilt", "tumble"], 6, "Changing Rotate to"),
    "orbazoom~": (4, lambda a: 4, ["azimuth", "elevation", "zoom"], 1, "Changed Zoom to"),
    "orbaplane~": (4, lambda a: 4, ["azimuth", "elevation", "mirror"], 1, "Changed Mirror to"),
    "orbamic~": (4, lambda a: 2, ["azimuth", "elevation", "angle", "pattern"], 1,
                 "Changed angle to"),
    "orba2s~": (4, lambda a: 7, ["aFront", "aRear", "patFront", "patRear", "gainL", "gainR",
                                "gainC", "gainLFE", "gainSL", "gainSR", "gainSC"], 1,
                "Changed Angle Front to"),
    "orbadec~": (4, lambda a: [8, 4, 4, 6, 8, 8, 2, 2][a], [], 8, None),
    # The format converters: no messages, and a creation argument that is a
    # word (ambiX) or ignored (UHJ).
    "orba2ambix~": (4, lambda a: 4, [], 1, None),
    "orbafromambix~": (4, lambda a: 4, [], 1, None),
    "orba2uhj~": (4, lambda a: 2, [], 1, None),
    "orbafromuhj~": (2, lambda a: 4, [], 1, None),
    # one number: a ring of that many loudspeakers, at least 3
    "orbaspk~": (4, lambda a: max(3, a), ["xover"], 8, "xover"),
    # Designs the default SOFA set at creation (-batch has no audio device;
    # after the first, from the cache); test_orbabin.py deletes objects
    # while an `open` still loads. Every other cycle in its parametric mode.
    "orbabin~": (4, lambda a: 2, [], 2, None),
    # N sources, N inlets (a function of the argument); list messages, each
    # with its value where %s stands, to source 1 (which every N has).
    "orbasrc~": (lambda a: max(1, a), lambda a: 4,
                 ["aed 1 %s 0", "aed 1 30 %s 2", "xyz 1 %s 1 0", "gain 1 %s", "mute 1 %s", "glide"],
                 4, "source 1: aed"),
}
# The creation words of a class whose arguments are words, by argument.
WORDS = {"orbabin~": ["", "sharp"]}
ORDER = ["orbapan~", "orbaproc~", "orbazoom~", "orbaplane~", "orbamic~", "orba2s~", "orbadec~",
         "orba2ambix~", "orbafromambix~", "orba2uhj~", "orbafromuhj~", "orbaspk~", "orbabin~", "orbasrc~"]
VALUES = ["0.3", "0", "1", "-0.5", "1.5", "0.75", "1e+30", "-1e+30", "0.001"]
CYCLES = 100
STEPS = 6  # blocks per cycle


def available():
    """The classes the built library has (a class not built yet cannot be created)."""
    have = []
    for cls in ORDER:
        p = Patch()
        p.obj(cls + " 0")  # orbaspk~ wants a layout; the others ignore or clamp it
        r = p.run(64)
        if r.returncode == 0 and not r.failures():
            have.append(cls)
    return have


def cycle_messages(classes, cycle):
    """The messages of one cycle, by step: each a list of `; receiver message` texts."""
    objs, cons = ["noise~"], []
    index = {}
    for cls in classes:
        inlets, outlets, _, args, _ = CLASSES[cls]
        arg = cycle % args
        if callable(inlets):
            inlets = inlets(arg)
        index[cls] = len(objs)
        if cls in WORDS:
            objs.append(("%s %s" % (cls, WORDS[cls][arg])).strip())
        else:
            objs.append("%s %d" % (cls, arg) if args > 1 else cls)
        for i in range(inlets):
            cons.append((0, 0, index[cls], i))
    # B-format on: each object with four outlets feeds the next with four inlets.
    chain = [c for c in classes if CLASSES[c][1](cycle % CLASSES[c][3]) == 4]
    sinks = [c for c in classes if CLASSES[c][0] == 4]
    for src in chain:
        later = [s for s in sinks if ORDER.index(s) > ORDER.index(src)]
        if later:
            for k in range(4):
                cons.append((index[src], k, index[later[0]], k))
    for cls in classes:
        if CLASSES[cls][2]:
            r = len(objs)
            objs.append("r churn-%s" % cls.rstrip("~"))
            cons.append((r, 0, index[cls], 0))

    create = ["pd-churn obj %d %d %s" % (10 + 60 * (n % 6), 10 + 30 * (n // 6), o)
              for n, o in enumerate(objs)]
    create += ["pd-churn connect %d %d %d %d" % c for c in cons]

    def talk(offset):
        out = []
        for cls in classes:
            sels = CLASSES[cls][2]
            if not sels:
                continue
            recv = "churn-%s" % cls.rstrip("~")
            out.append("%s verbose %d" % (recv, (cycle + offset) % 2))
            for n, sel in enumerate(sels):
                value = VALUES[(cycle + n + offset) % len(VALUES)]
                out.append("%s %s" % (recv, sel % value if "%s" in sel else "%s %s" % (sel, value)))
        return out

    cut = ["pd-churn disconnect %d %d %d %d" % c for c in cons[(cycle % 5)::5]]
    steps = [create, talk(0), ["pd dsp 0", "pd dsp 1"], talk(1) + cut, ["pd-churn clear"], []]
    if cycle % 4 == 3:
        # created and cleared within one message: objects that never see a block
        steps[5] = create + ["pd-churn clear"]
    return steps


def build(classes, cycles=CYCLES):
    """The churn patch, as text: a [bang~] block counter drives every step."""
    lines = ["#N canvas 0 0 900 700 12;",
             "#N canvas 0 0 600 400 churn 0;",
             "#X restore 10 10 pd churn;"]
    count = 1
    conns = []

    def add(text):
        nonlocal count
        lines.append(text)
        count += 1
        return count - 1

    load = add("#X obj 300 10 loadbang;")
    dsp = add("#X msg 300 35 \\; pd dsp 1;")
    conns.append((load, 0, dsp, 0))
    tick = add("#X obj 500 10 bang~;")
    counter = add("#X obj 500 35 f;")
    inc = add("#X obj 540 35 + 1;")
    conns += [(tick, 0, counter, 0), (counter, 0, inc, 0), (inc, 0, counter, 1)]
    block = 1
    for c in range(cycles):
        for step in cycle_messages(classes, c):
            if step:
                sel = add("#X obj 500 60 sel %d;" % block)
                msg = add("#X msg 500 85 %s;" % escape("; " + " ; ".join(step)))
                conns += [(counter, 0, sel, 0), (sel, 0, msg, 0)]
            block += 1
    done = add("#X obj 500 110 sel %d;" % (block + 2))
    order = add("#X obj 500 135 t b b;")
    mark = add("#X msg 500 160 churned %d cycles;" % cycles)
    prn = add("#X obj 500 185 print churn;")
    quit_ = add("#X msg 600 160 \\; pd quit;")
    # the marker first (right outlet), then the quit
    conns += [(counter, 0, done, 0), (done, 0, order, 0), (order, 1, mark, 0), (mark, 0, prn, 0),
              (order, 0, quit_, 0)]
    lines += ["#X connect %d %d %d %d;" % c for c in conns]
    return "\n".join(lines) + "\n"


def write(folder, classes=None):
    classes = available() if classes is None else classes
    path = os.path.join(folder, "churn.pd")
    with open(path, "w") as f:
        f.write(build(classes))
    return path, classes


class Churn(unittest.TestCase):
    def test_pd_keeps_running_and_the_console_stays_clean(self):
        with tempfile.TemporaryDirectory(prefix="orbalib-churn-") as folder:
            path, classes = write(folder)
            self.assertIn("orbadec~", classes)
            proc = subprocess.run(pd_command(path), cwd=folder, capture_output=True, text=True)
        console = proc.stderr
        lines = console.splitlines()
        self.assertEqual(proc.returncode, 0, console[-3000:])
        bad = ("couldn't create", "error", "bad arguments", "no method", "connection failed",
               "can't connect", "signal outlet connect to nonsignal inlet", "DSP loop")
        self.assertEqual([l for l in lines if any(b in l for b in bad)], [], console[-3000:])
        self.assertIn("churn: churned %d cycles" % CYCLES, console)
        # every cycle made an orbadec~ (its layout name), and messages reached
        # the other classes (their verbose lines)
        made = sum(1 + (c % 4 == 3) for c in range(CYCLES))
        self.assertEqual(sum(1 for l in lines if l.endswith("Decoder")), made)
        for cls in classes:
            posted = CLASSES[cls][4]
            if posted:
                self.assertTrue(any(l.startswith(posted) for l in lines), cls)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--write":
        path, classes = write(sys.argv[2])
        print(path)
    else:
        unittest.main()
