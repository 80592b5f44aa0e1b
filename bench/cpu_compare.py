#!/usr/bin/env python3
"""CPU side by side in real Pd: the same Ambisonic processing built three ways.

  (a) orbalib~: [orbapan~] -> [orbaproc~] -> [orbadec~ 1], or [orbapan~] -> [orbadec~ 0]
  (b) Pd vanilla only, as a user without the library would patch it: [*~] gains
      driven by [line~] for the glides, [+~]/[-~] for the sums
  (c) pd-iemmatrix [mtx_*~] (with its own matrix fades) holding matrices from
      pd-iemambi: [ambi_encode 1], [ambi_rot 1], [ambi_decode3 1 ...]
  (d) in the bus scene only, "orbasrc~": the sources through [orbasrc~ 64]
      objects (one per 64 sources, summed inside), then the same [orbaproc~]
      and [orbadec~ 0] as (a)

One chain is a stereo pair of sources (what one [orbapan~] encodes) encoded
into B-format, turned about three axes (rotate, tilt, tumble, as [orbaproc~]
does) and decoded to a square; or encoded and decoded to a cube. 16 sources
are 8 chains, 64 sources 32 chains, all fed from one [osc~] and one [noise~].

Each patch renders the same length of audio in `pd -batch -nrt -noprefs
-nosound`; the CPU time is user + sys of the Pd process (os.wait4). A baseline
run of the same skeleton (the two sources, DSP on, the same length, no
processing) is subtracted, so the numbers are the processing alone; the raw
figures are printed too. Each figure is the fastest of --repeat runs,
taken in turns with the other ways.

    python3 bench/cpu_compare.py [--build BUILD] [--seconds 30] [--repeat 5] [--stages]
        [--chains square,cube,bus] [--ways orbalib~,orbasrc~,vanilla,iemmatrix] [--callgrind]

The bus scene is the usual large patch: every source pair's [orbapan~] (or
its vanilla or iemmatrix equal) into one summed B-format bus (Pd's own
fan-in), one rotation, one cube decoder; 16, 64 and 256 sources.
--callgrind instead runs the orbalib~ bus scene (64 sources) under
valgrind's callgrind and lists where the instructions go.

--stages also times each chain's stages on their own (encoders, encoders and
rotations) to show where the time goes.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
GLIDE_MS = 20
SQUARE = [45, 315, 225, 135]                       # degrees, anticlockwise
CUBE = [(e, a) for e in (-35.26, 35.26) for a in SQUARE]
# orbadec~'s matrices, the overall gain folded in (vanilla patches them as constants)
SQUARE_GAIN, SQUARE_W, SQUARE_D = 2.9853826189179595, 0.3531343861556886, 0.17698644609603448
CUBE_GAIN, CUBE_W, CUBE_D = 6.025595860743578, 0.1765671930778443, 0.075
TURN = (0.1, 0.05, 0.02)   # rotate, tilt, tumble as fractions of a full turn


class Canvas:
    """A patch file under construction; objects numbered as Pd numbers them."""

    def __init__(self):
        self.lines, self.count = [], 0

    def obj(self, text, kind="obj"):
        self.lines.append("#X %s %d %d %s;" % (kind, 10 + (self.count % 40) * 20,
                                               10 + (self.count // 40) * 20, text))
        self.count += 1
        return self.count - 1

    def msg(self, text):
        return self.obj(text.replace(",", " \\,").replace(";", " \\;"), "msg")

    def wire(self, a, outlet, b, inlet):
        self.lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def text(self):
        objs = [l for l in self.lines if not l.startswith("#X connect")]
        cons = [l for l in self.lines if l.startswith("#X connect")]
        return "#N canvas 0 0 900 700 10;\n" + "\n".join(objs + cons) + "\n"


def source_directions(chain):
    """Azimuths in degrees (anticlockwise) of the chain's two sources: spread round."""
    return [(chain * 37.0) % 360, (chain * 37.0 + 180) % 360]


def skeleton(seconds):
    """The two sources, the start (loadbang: DSP on) and the quit after `seconds`."""
    c = Canvas()
    start = c.obj("loadbang")
    c.wire(start, 0, c.msg("; pd dsp 1"), 0)
    stop = c.obj("delay %d" % int(seconds * 1000))
    c.wire(start, 0, stop, 0)
    c.wire(stop, 0, c.msg("; pd quit"), 0)
    tone, noise = c.obj("osc~ 441"), c.obj("noise~")
    return c, start, (tone, noise)


def wire_in(c, source, target, inlet):
    """`source` one (object, outlet) or a list of them, all into one inlet (Pd sums them)."""
    for o, out in (source if isinstance(source, list) else [source]):
        c.wire(o, out, target, inlet)


def on_load(c, start, target, text):
    m = c.msg(text)
    c.wire(start, 0, m, 0)
    c.wire(m, 0, target, 0)


def orbalib_chain(c, start, sources, chain, layout, stage, field=None):
    if field is None:
        pan = c.obj("orbapan~")
        for k, s in enumerate(sources):
            c.wire(s, 0, pan, k)
        left, right = source_directions(chain)
        # orbapan~ turns clockwise: azl = 1 - azimuth / 360
        on_load(c, start, pan, "azl %g, azr %g" % (1 - left / 360, 1 - right / 360))
        field = [(pan, k) for k in range(4)]
    if layout in ("square", "bus") and stage != "encode":
        proc = c.obj("orbaproc~")
        for k, src in enumerate(field):
            wire_in(c, src, proc, k)
        on_load(c, start, proc, "rotate %g, tilt %g, tumble %g" % TURN)
        field = [(proc, k) for k in range(4)]
    if stage == "all":
        dec = c.obj("orbadec~ %d" % (1 if layout == "square" else 0))
        for k, src in enumerate(field):
            wire_in(c, src, dec, k)
    return field


def glided(c, start, value):
    """A [line~] that glides to value at load: what a vanilla gain rides on."""
    line = c.obj("line~")
    on_load(c, start, line, "%r %d" % (value, GLIDE_MS))
    return line


def scaled(c, start, outlet, gain):
    """[*~] of a signal by a gliding gain: a value (a [line~] of its own) or a [line~]."""
    o, out = outlet
    mul = c.obj("*~")
    c.wire(o, out, mul, 0)
    c.wire(glided(c, start, gain) if isinstance(gain, float) else gain, 0, mul, 1)
    return mul


def vanilla_chain(c, start, sources, chain, layout, stage, field=None):
    if field is None:
        # Encoder: per source four gliding gains (W 0.707, X, Y, Z from the
        # direction); the two sources meet by fan-in on [+~ ] inlets.
        bus = [c.obj("+~") for _ in range(4)]
        for side, (s, az) in enumerate(zip(sources, source_directions(chain))):
            a = math.radians(az)
            gains = [0.707, math.cos(a), math.sin(a), 0.0]
            for k, g in enumerate(gains):
                c.wire(scaled(c, start, (s, 0), g), 0, bus[k], side)
        field = [(b, 0) for b in bus]
    else:
        # A summed bus: every encoder's channel into one [+~] per channel.
        summed = []
        for src in field:
            add = c.obj("+~")
            wire_in(c, src, add, 0)
            summed.append((add, 0))
        field = summed
    if layout in ("square", "bus") and stage != "encode":
        # rotate (X-Y), tilt (Y-Z), tumble (X-Z), each with a gliding cos and sin
        for (i, j), turn in zip([(1, 2), (2, 3), (1, 3)], TURN):
            angle = -2 * math.pi * turn
            # one [line~] each for the cosine and the sine, shared by both products
            cs, sn = glided(c, start, math.cos(angle)), glided(c, start, math.sin(angle))
            a, b = field[i], field[j]
            new_a, new_b = c.obj("-~"), c.obj("+~")
            c.wire(scaled(c, start, a, cs), 0, new_a, 0)
            c.wire(scaled(c, start, b, sn), 0, new_a, 1)
            c.wire(scaled(c, start, a, sn), 0, new_b, 0)
            c.wire(scaled(c, start, b, cs), 0, new_b, 1)
            field[i], field[j] = (new_a, 0), (new_b, 0)
    if stage == "all":
        if layout == "square":
            rows = [(SQUARE_GAIN * SQUARE_W, SQUARE_GAIN * SQUARE_D * sx, SQUARE_GAIN * SQUARE_D * sy)
                    for sx, sy in [(1, 1), (1, -1), (-1, -1), (-1, 1)]]
        else:
            rows = [(CUBE_GAIN * CUBE_W, CUBE_GAIN * CUBE_D * sx, CUBE_GAIN * CUBE_D * sy,
                     CUBE_GAIN * CUBE_D * sz)
                    for sz in (-1, 1) for sx, sy in [(1, 1), (1, -1), (-1, -1), (-1, 1)]]
        # One fixed [*~ k] per coefficient, summed with [+~]: a feed per row.
        for row in rows:
            terms = []
            for k, coef in enumerate(row):
                o, out = field[k]
                mul = c.obj("*~ %r" % coef)
                c.wire(o, out, mul, 0)
                terms.append(mul)
            acc = terms[0]
            for t in terms[1:]:
                add = c.obj("+~")
                c.wire(acc, 0, add, 0)
                c.wire(t, 0, add, 1)
                acc = add
    return field


def iem_chain(c, start, sources, chain, layout, stage, field=None):
    if field is None:
        # [mtx_*~ OUT IN FADE]: inlet 1 the matrix, then the signals.
        enc = c.obj("mtx_*~ 4 2 %d" % GLIDE_MS)
        for k, s in enumerate(sources):
            c.wire(s, 0, enc, k + 1)
        encoder = c.obj("ambi_encode 1")
        left, right = source_directions(chain)
        on_load(c, start, encoder, "col 1 0 %g, col 2 0 %g" % (left, right))
        c.wire(encoder, 0, enc, 0)
        field = [(enc, k) for k in range(4)]
    if layout in ("square", "bus") and stage != "encode":
        # W passes; X, Y, Z through a 3 x 3 rotation from [ambi_rot 1] (z, y, x in degrees)
        rot = c.obj("mtx_*~ 3 3 %d" % GLIDE_MS)
        for k in range(3):
            wire_in(c, field[k + 1], rot, k + 1)
        rotation = c.obj("ambi_rot 1")
        on_load(c, start, rotation, "list %g %g %g" % (-360 * TURN[0], -360 * TURN[2], -360 * TURN[1]))
        c.wire(rotation, 0, rot, 0)
        field = [field[0]] + [(rot, k) for k in range(3)]
    if stage == "all":
        if layout == "square":
            dec = c.obj("mtx_*~ 4 3 0")
            inputs = field[:3]
            decoder = c.obj("ambi_decode3 1 2 4 0")
            speakers = ", ".join("real_ls %d %g" % (k + 1, a) for k, a in enumerate(SQUARE))
        else:
            dec = c.obj("mtx_*~ 8 4 0")
            inputs = field
            decoder = c.obj("ambi_decode3 1 3 8 0")
            speakers = ", ".join("real_ls %d %g %g" % (k + 1, e, a) for k, (e, a) in enumerate(CUBE))
        for k, src in enumerate(inputs):
            wire_in(c, src, dec, k + 1)
        on_load(c, start, decoder, speakers + ", begin_pseudo_inverse, end_pseudo_inverse")
        c.wire(decoder, 0, dec, 0)
    return field


PER_OBJECT = 64   # sources per [orbasrc~] (--per-object)


def scene_encoders(c, start, pair, sources, per_object=None):
    """The bus scene's sources through [orbasrc~ N] objects, each summing up
    to `per_object` sources inside: one field per object. The same directions
    as the source pairs of the other ways, in degrees."""
    per_object = per_object or PER_OBJECT
    fields = []
    for first in range(0, sources, per_object):
        count = min(per_object, sources - first)
        enc = c.obj("orbasrc~ %d" % count)
        for k in range(count):
            c.wire(pair[k % 2], 0, enc, k)
        chains = [(first + k) // 2 for k in range(count)]
        on_load(c, start, enc, ", ".join(
            "aed %d %g 0" % (k + 1, source_directions(chains[k])[(first + k) % 2]) for k in range(count)))
        fields.append([(enc, j) for j in range(4)])
    return fields


WAYS = {"orbalib~": orbalib_chain, "vanilla": vanilla_chain, "iemmatrix": iem_chain,
        "orbasrc~": orbalib_chain}


def patch(way, layout, sources, seconds, stage="all"):
    c, start, pair = skeleton(seconds)
    if way == "orbasrc~" and layout != "bus":
        return None
    if way and layout == "bus":
        # Every source pair encoded, the fields summed on one bus (Pd's fan-in),
        # one rotation, one cube decoder.
        if way == "orbasrc~":
            fields = scene_encoders(c, start, pair, sources)
        else:
            fields = [WAYS[way](c, start, pair, chain, "square", "encode") for chain in range(sources // 2)]
        bus = [[f[k] for f in fields] for k in range(4)]
        WAYS[way](c, start, None, 0, "bus", stage, field=bus)
    elif way:
        for chain in range(sources // 2):
            WAYS[way](c, start, pair, chain, layout, stage)
    return c.text()


def cpu_seconds(text, build, workdir):
    """User + sys CPU seconds of one Pd process playing the patch."""
    path = os.path.join(workdir, "bench.pd")
    with open(path, "w") as f:
        f.write(text)
    cmd = ["pd", "-batch", "-nrt", "-noprefs", "-nosound", "-path", build, "-lib", "orbalib~",
           "-lib", "iemmatrix", "-lib", "iem_ambi", "-open", path]
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            cwd=workdir)
    timer = threading.Timer(600, proc.kill)
    timer.start()
    console = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    timer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    bad = [l for l in console.splitlines()
           if any(b in l for b in ("couldn't create", "error", "ERROR", "connection failed"))]
    if proc.returncode != 0 or bad:
        raise RuntimeError("Pd failed (%s):\n%s" % (proc.returncode, "\n".join(bad) or console))
    return usage.ru_utime + usage.ru_stime


def best(texts, build, workdir, repeat):
    """The fastest of `repeat` runs of each patch, taken in turns (a, b, c, a, b,
    c, ...) so that a neighbour's load on the machine falls on all of them."""
    times = {k: [] for k in texts}
    for _ in range(repeat):
        for k, text in texts.items():
            times[k].append(cpu_seconds(text, build, workdir))
    return {k: min(v) for k, v in times.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=float, default=30.0, help="audio rendered per run")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--stages", action="store_true", help="also time the stages on their own")
    ap.add_argument("--ways", default=",".join(WAYS), help="a subset of " + ",".join(WAYS))
    ap.add_argument("--chains", default="square,cube,bus", help="a subset of square,cube,bus")
    ap.add_argument("--per-object", type=int, default=64,
                    help="sources per [orbasrc~] in the orbasrc~ way (1..64)")
    ap.add_argument("--callgrind", action="store_true",
                    help="instead: where the instructions go in the orbalib~ bus scene (64 sources; "
                         "the orbasrc~ one with --ways orbasrc~)")
    args = ap.parse_args()
    global PER_OBJECT
    PER_OBJECT = max(1, min(64, args.per_object))
    if args.callgrind:
        way = "orbasrc~" if args.ways == "orbasrc~" else "orbalib~"
        return callgrind(os.path.abspath(args.build), 64, min(args.seconds, 20.0), way)
    subprocess.run([os.path.join(ROOT, "scripts", "setup.sh"), "pd-iemmatrix", "pd-iemambi"],
                   check=True)
    build = os.path.abspath(args.build)
    workdir = tempfile.mkdtemp(prefix="orbalib-cpu-")
    chains = [("square", "encoder -> rotation -> square decoder", [16, 64]),
              ("cube", "encoder -> cube decoder", [16, 64]),
              ("bus", "encoders -> summed bus -> rotation -> cube", [16, 64, 256])]
    chains = [ch for ch in chains if ch[0] in args.chains.split(",")]
    base = best({"": patch(None, "square", 0, args.seconds)}, build, workdir, args.repeat)[""]
    print("CPU seconds (user + sys of Pd) to render %.0f s of audio at 44.1 kHz, block 64, "
          "best of %d;" % (args.seconds, args.repeat))
    print("baseline (sources and DSP, no processing) %.3f s, subtracted below.\n" % base)
    ways = [w for w in WAYS if w in args.ways.split(",")]
    cell = lambda net, w: "%.3f" % net[w] if w in net else "-"
    ratio = lambda net, w, by="orbalib~": ("%.1f" % (net[w] / net[by])
                                           if w in net and by in net else "-")
    print("| chain | sources | orbalib~ | orbasrc~ | vanilla | iemmatrix | vanilla / orbalib~ "
          "| iemmatrix / orbalib~ | vanilla / orbasrc~ | orbalib~ / orbasrc~ |")
    print("|" + "---|" * 10)
    raw = []
    for layout, title, counts in chains:
        for n in counts:
            texts = {w: patch(w, layout, n, args.seconds) for w in ways}
            t = best({w: text for w, text in texts.items() if text}, build, workdir, args.repeat)
            raw.append((layout, title, n, t))
            net = {w: max(v - base, 1e-9) for w, v in t.items()}
            print("| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                title, n, cell(net, "orbalib~"), cell(net, "orbasrc~"), cell(net, "vanilla"),
                cell(net, "iemmatrix"), ratio(net, "vanilla"), ratio(net, "iemmatrix"),
                ratio(net, "vanilla", "orbasrc~"), ratio(net, "orbalib~", "orbasrc~")))
            sys.stdout.flush()
    print("\nRaw, baseline included:")
    for _, title, n, t in raw:
        print("  %-38s %2d sources: %s" % (title, n, ", ".join("%s %.3f" % kv for kv in t.items())))
    if args.stages and any(layout == "square" and n == 64 for layout, _, n, _ in raw):
        full = [t for layout, _, n, t in raw if layout == "square" and n == 64][0]
        print("\nWhere the time goes (encoder -> rotation -> square, 64 sources, "
              "baseline subtracted):")
        print("| way | encoders | rotations | decoders |")
        print("|---|---|---|---|")
        staged = [w for w in ways if w != "orbasrc~"]
        enc = best({w: patch(w, "square", 64, args.seconds, "encode") for w in staged}, build,
                   workdir, args.repeat)
        rot = best({w: patch(w, "square", 64, args.seconds, "rotate") for w in staged}, build,
                   workdir, args.repeat)
        for w in ways:
            if w in enc:
                print("| %s | %.3f | %.3f | %.3f |" % (w, enc[w] - base, rot[w] - enc[w],
                                                       full[w] - rot[w]))

def callgrind(build, sources, seconds, way="orbalib~"):
    """valgrind's callgrind on Pd playing the orbalib~ bus scene: the functions
    that take the most instructions, with their share of all of them."""
    workdir = tempfile.mkdtemp(prefix="orbalib-cg-")
    path = os.path.join(workdir, "bus.pd")
    with open(path, "w") as f:
        f.write(patch(way, "bus", sources, seconds))
    out = os.path.join(workdir, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                    "pd", "-batch", "-nrt", "-noprefs", "-nosound", "-path", build, "-lib", "orbalib~",
                    "-open", path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   cwd=workdir, timeout=1800)
    report = subprocess.run(["callgrind_annotate", "--threshold=99", out], check=True,
                            capture_output=True, text=True).stdout
    print("callgrind, %s bus scene, %d sources, %.0f s of audio "
          "(share of all instructions Pd ran):" % (way, sources, seconds))
    started = False
    for line in report.splitlines():
        if "file:function" in line:
            started = True
            continue
        if started and line.strip() and not line.startswith("-"):
            print("  " + line.strip()[:110])


if __name__ == "__main__":
    main()
