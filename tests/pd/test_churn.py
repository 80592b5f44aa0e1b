"""Instance churn in real Pd: while DSP runs, a patch fills the subpatch
`pd-churn` with every signal class the library registers (classes.py: the
one class list, each creation that makes a different object in turn, its
messages as the library has them) through dynamic-patching messages, wires
noise into them and B-format outputs into the next object, sends them
messages (out of range ones too), rebuilds the DSP chain, cuts connections,
and clears the subpatch again, many times over. Pd must keep
running to the end, and the console must show no error.

`python3 test_churn.py --write DIR` writes the patch into DIR and prints its
path (scripts/valgrind.sh runs it under memcheck)."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import classes as registry  # noqa: E402
from pdharness import escape, pd_command  # noqa: E402
import subprocess  # noqa: E402

VALUES = ["0.3", "0", "1", "-0.5", "1.5", "0.75", "1e+30", "-1e+30", "0.001"]
CYCLES = 100
STEPS = 6  # blocks per cycle


def receiver(cls):
    return "churn-%s" % cls["name"].rstrip("~")


def talks(cls):
    return bool(cls["messages"] or cls["lists"])


def cycle_messages(classes, cycle):
    """The messages of one cycle, by step: each a list of `; receiver message`
    texts. Cycle c makes each class's creation c (of those that make
    different objects, in turn)."""
    objs, cons = ["noise~"], []
    index, made = {}, {}
    for cls in classes:
        creations = cls["creations"]
        made[cls["name"]] = creations[cycle % len(creations)]
        index[cls["name"]] = len(objs)
        objs.append(made[cls["name"]]["text"] if len(creations) > 1 else cls["name"])
        for i in range(made[cls["name"]]["inlets"]):
            cons.append((0, 0, index[cls["name"]], i))
    # B-format on: each object with four outlets feeds the next with four inlets.
    order = [c["name"] for c in classes]
    sinks = [n for n in order if made[n]["inlets"] == 4]
    for src in order:
        if made[src]["outlets"] != 4:
            continue
        later = [s for s in sinks if order.index(s) > order.index(src)]
        if later:
            for k in range(4):
                cons.append((index[src], k, index[later[0]], k))
    for cls in classes:
        if talks(cls):
            r = len(objs)
            objs.append("r " + receiver(cls))
            cons.append((r, 0, index[cls["name"]], 0))

    create = ["pd-churn obj %d %d %s" % (10 + 60 * (n % 6), 10 + 30 * (n // 6), o)
              for n, o in enumerate(objs)]
    create += ["pd-churn connect %d %d %d %d" % c for c in cons]

    def talk(offset):
        out = []
        for cls in classes:
            if not talks(cls):
                continue
            recv = receiver(cls)
            if cls["verbose"]:
                out.append("%s verbose %d" % (recv, (cycle + offset) % 2))
            for n, sel in enumerate(cls["messages"]):
                out.append("%s %s %s" % (recv, sel, VALUES[(cycle + n + offset) % len(VALUES)]))
            # A list message to source 1 (which every count has), three
            # values after it; a handler that takes fewer ignores the rest.
            for n, sel in enumerate(cls["lists"]):
                values = [VALUES[(cycle + n + offset + k) % len(VALUES)] for k in range(3)]
                out.append("%s %s 1 %s" % (recv, sel, " ".join(values)))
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
    classes = registry.signal_classes() if classes is None else classes
    path = os.path.join(folder, "churn.pd")
    with open(path, "w") as f:
        f.write(build(classes))
    return path, classes


class Churn(unittest.TestCase):
    def test_pd_keeps_running_and_the_console_stays_clean(self):
        with tempfile.TemporaryDirectory(prefix="orbalib-churn-") as folder:
            path, classes = write(folder)
            self.assertIn("orbadec~", [c["name"] for c in classes])
            proc = subprocess.run(pd_command(path), cwd=folder, capture_output=True, text=True)
        console = proc.stderr
        lines = console.splitlines()
        self.assertEqual(proc.returncode, 0, console[-3000:])
        bad = ("couldn't create", "error", "bad arguments", "no method", "connection failed",
               "can't connect", "signal outlet connect to nonsignal inlet", "DSP loop")
        # A class that refuses a value out of its range says so in one error
        # line of its own ("error: orbafroma~: radius: ..."): the answer to
        # the churn's wild values, not a fault.
        refusals = tuple("error: %s: %s: " % (c["name"], sel) for c in classes
                         for sel in c["messages"] + c["lists"])
        self.assertEqual([l for l in lines if any(b in l for b in bad) and not l.startswith(refusals)],
                         [], console[-3000:])
        self.assertIn("churn: churned %d cycles" % CYCLES, console)
        # every cycle made an orbadec~ (its layout name), and messages reached
        # the other classes (their verbose lines)
        made = sum(1 + (c % 4 == 3) for c in range(CYCLES))
        self.assertEqual(sum(1 for l in lines if l.endswith("Decoder")), made)
        for cls in classes:
            if cls["posts"]:
                self.assertTrue(any(l.startswith(cls["posts"]) for l in lines), cls["name"])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--write":
        path, _ = write(sys.argv[2])
        print(path)
    else:
        unittest.main()
