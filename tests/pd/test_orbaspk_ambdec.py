"""orbaspk~ beside Debian's real AmbDec, with the same preset, in one run of
one JACK server with the dummy backend (no sound card): Pd plays B-format
into its own orbaspk~ and into ambdec_cli, and records both decoders' feeds.
Each input alone carries a sum of sines at 50, 100, 200, 1000 and 5000 Hz for
a quarter of a second; from the settled end of each quarter the transfer of
every input to every feed is read for both decoders, and a plane wave from
each loudspeaker's direction is built from them. That loudspeaker's feed
must be within 0.3 dB and 5 degrees of AmbDec's at each of the frequencies.

The path through AmbDec comes back late by Pd's own buffering and a JACK
period; a copy of the excitation sent straight back through JACK measures
that lateness exactly, so it is taken out sample for sample rather than
assumed."""

import cmath
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BUILD, HANG, Jack, measured_once, pd_program, f32, write_wav, read_wav, main  # noqa: E402

RATE = 48000
PERIOD = 256             # JACK's
FREQS = (50, 100, 200, 1000, 5000)
SEGMENT = 12000          # samples per input
WINDOW = 4800            # read at the end of each: whole periods of every frequency
MARGIN = 4096            # recorded past the excitation, for the lateness
PRESETS = "/usr/share/ambdec/presets/"

# Presets of every kind AmbDec reads: version 3 horizontal and full first
# order, near-field compensation on the inputs and on each feed, delays and
# levels (extcube), version 2 (the -ip ones), one band (roma1) and a preset
# whose optimised matrices feed the centre lightly (itu5.1).
CASES = ("itu5.1-ord1-optim", "cube", "dodecahedron-1h1v", "extcube-1h1v", "hexagon-1h0v-ip",
         "birectangleA-1h1v", "octagon-1h0v", "roma1", "square")

TOOLS = ("jackd", "ambdec_cli", "jack_lsp", "jack_connect")


def read_preset(path):
    """Names, directions and input scaling, read the plain way."""
    speakers, scale = [], "fuma"
    with open(path) as f:
        for line in f:
            w = line.split("#")[0].split()
            if not w:
                continue
            if w[0] == "add_spkr":
                speakers.append((w[1], float(w[3]), float(w[4])))
            if w[0] == "/opt/input_scale":
                scale = w[1]
    return speakers, scale


def excitation():
    """One period-exact multisine, the same for every input."""
    phases = [0.3, 1.1, 2.0, 2.9, 4.4]
    return [sum(0.08 * math.sin(2 * math.pi * f * i / RATE + p) for f, p in zip(FREQS, phases))
            for i in range(SEGMENT)]


def dft(x, start, f):
    return sum(x[start + i] * cmath.exp(-2j * math.pi * f * i / RATE) for i in range(WINDOW))


def patch_text(preset, speakers, total):
    """Four players into orbaspk~ (W X Y Z) and out to AmbDec (in.0..3: W Y Z
    X), a constant and a copy of W's player straight back through JACK; the
    recorders start with the players once that constant comes back, that
    is, once every connection is made."""
    objs, cons = [], []

    def obj(text):
        objs.append("#X obj 10 %d %s;" % (10 + 20 * len(objs), text))
        return len(objs) - 1

    def con(a, o, b, i):
        cons.append("#X connect %d %d %d %d;" % (a, o, b, i))

    L = len(speakers)
    load = obj("loadbang")
    dsp = obj("t b b")
    objs.append("#X msg 10 %d read -resize exc.wav w x y z \\, \\; pd dsp 1;" % (10 + 20 * len(objs)))
    rd = len(objs) - 1
    sf = obj("soundfiler")
    con(load, 0, dsp, 0)
    con(dsp, 0, rd, 0)
    con(rd, 0, sf, 0)
    for t in "wxyz":
        obj("table %s" % t)
    play = [obj("tabplay~ %s" % t) for t in "wxyz"]
    spk = obj("orbaspk~ %s" % preset)
    for c in range(4):
        con(play[c], 0, spk, c)
    dac = obj("dac~ 1 2 3 4 5 6")
    for c, port in zip(range(4), (0, 3, 1, 2)):  # W X Y Z to in.0 in.3 in.1 in.2
        con(play[c], 0, dac, port)
    one = obj("sig~ 1")
    con(one, 0, dac, 4)
    con(play[0], 0, dac, 5)
    adc = obj("adc~ %s" % " ".join(str(k + 1) for k in range(L + 2)))
    # Ready: the constant is back, polled every 10 ms, once.
    snap = obj("snapshot~")
    con(adc, L + 1, snap, 0)
    metro = obj("metro 10")
    con(dsp, 1, metro, 0)
    con(metro, 0, snap, 0)
    gt = obj("> 0.5")
    con(snap, 0, gt, 0)
    ch = obj("change")
    con(gt, 0, ch, 0)
    sel = obj("sel 1")
    con(ch, 0, sel, 0)
    go = obj("t b b")
    con(sel, 0, go, 0)
    stop = obj("f 0")
    con(go, 1, stop, 0)
    con(stop, 0, metro, 0)
    names = []
    for k in range(L):
        for src, outlet, prefix in ((spk, k, "o"), (adc, k, "a")):
            name = "%s%d" % (prefix, k)
            obj("table %s %d" % (name, total))
            rec = obj("tabwrite~ %s" % name)
            con(src, outlet, rec, 0)
            con(go, 0, rec, 0)
            names.append(name)
    obj("table ref %d" % total)
    rec = obj("tabwrite~ ref")
    con(adc, L, rec, 0)
    con(go, 0, rec, 0)
    names.append("ref")
    for p in play:
        con(go, 0, p, 0)
    wait = obj("delay %d" % (total * 1000 // RATE + 300))
    con(go, 0, wait, 0)
    objs.append("#X msg 10 %d write -bytes 4 -wave out.wav %s \\, \\; pd quit;" %
                (10 + 20 * len(objs), " ".join(names)))
    wr = len(objs) - 1
    sf2 = obj("soundfiler")
    con(wait, 0, wr, 0)
    con(wr, 0, sf2, 0)
    return "#N canvas 0 0 800 600 12;\n" + "\n".join(objs + cons) + "\n", names


def run_both(preset):
    """The feeds of both decoders, recorded in one run: {name: samples}."""
    speakers, _ = read_preset(PRESETS + preset + ".ambdec")
    L = len(speakers)
    seg = excitation()
    n = 4 * SEGMENT
    channels = [[0.0] * n for _ in range(4)]
    for c in range(4):
        channels[c][c * SEGMENT:(c + 1) * SEGMENT] = seg
    total = n + MARGIN
    work = tempfile.mkdtemp(prefix="orbaspk-ambdec-")
    jack = Jack()
    try:
        write_wav(os.path.join(work, "exc.wav"), channels)
        text, names = patch_text(preset + ".ambdec", speakers, total)
        with open(os.path.join(work, "test.pd"), "w") as f:
            f.write(text)
        jack.server(RATE, PERIOD)
        jack.start(["ambdec_cli", PRESETS + preset + ".ambdec"])
        if not jack.wait_for("Ambdec:in.0"):
            raise RuntimeError("ambdec_cli did not start")
        pd = jack.start(pd_program("-nogui", "-noprefs", "-jack", "-nojackconnect", "-jackname", "orbapd",
                                   "-r", str(RATE), "-inchannels", str(L + 2), "-outchannels", "6",
                                   "-path", os.path.abspath(BUILD), "-lib", "orbalib~", "-open", "test.pd",
                                   seconds=None), console=True, cwd=work)
        if not jack.wait_for("orbapd:output_6"):
            raise RuntimeError("Pd did not join the server")
        for c in range(4):
            jack.connect("orbapd:output_%d" % (c + 1), "Ambdec:in.%d" % c)
        for k, (name, _, _) in enumerate(speakers):
            jack.connect("Ambdec:out_%s" % name, "orbapd:input_%d" % (k + 1))
        jack.connect("orbapd:output_6", "orbapd:input_%d" % (L + 1))
        jack.connect("orbapd:output_5", "orbapd:input_%d" % (L + 2))
        try:
            console, _ = pd.communicate(timeout=HANG)
        except subprocess.TimeoutExpired:
            raise RuntimeError("Pd did not finish")
        out = os.path.join(work, "out.wav")
        if not os.path.exists(out):
            raise RuntimeError("no recording: " + console.decode(errors="replace"))
        return dict(zip(names, read_wav(out))), channels, console.decode(errors="replace")
    finally:
        jack.close()
        shutil.rmtree(work, ignore_errors=True)


def lateness(ref, sent):
    """Where the copy of W's excitation starts in what came back."""
    start = next(i for i, v in enumerate(sent) if v != 0)
    for d in range(MARGIN):
        if all(ref[start + d + i] == f32(sent[start + i]) for i in range(64)):
            return d
    raise AssertionError("the excitation's copy never came back")


def wave(az, el):
    a, e = math.radians(az), math.radians(el)
    return (math.sqrt(0.5), math.cos(a) * math.cos(e), math.sin(a) * math.cos(e), math.sin(e))


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS) and os.path.isdir(PRESETS),
                     "needs Debian's jackd2 and ambdec (scripts/setup.sh installs them)")
@measured_once("the decoder's feeds against AmbDec's")
class BesideAmbdec(unittest.TestCase):
    def test_every_loudspeaker_within_0_3_db_and_5_degrees_of_ambdec(self):
        report = []
        for preset in CASES:
            with self.subTest(preset=preset):
                speakers, scale = read_preset(PRESETS + preset + ".ambdec")
                sig, sent, console = run_both(preset)
                self.assertNotIn("error", console)
                late = lateness(sig["ref"], sent[0])
                # AmbDec's input in its preset's scaling: SN3D and N3D put W
                # at a source's full amplitude, N3D first order sqrt 3 up.
                unit = [1.0, 1.0, 1.0, 1.0]
                if scale in ("sn3d", "n3d"):
                    unit[0] = math.sqrt(2)
                if scale == "n3d":
                    unit[1] = unit[2] = unit[3] = math.sqrt(3)
                worst_db = worst_deg = 0
                for f in FREQS:
                    h_o, h_a = [], []
                    for c in range(4):
                        at = c * SEGMENT + SEGMENT - WINDOW
                        e = dft(sent[c], at, f)
                        h_o.append([dft(sig["o%d" % k], at, f) / e for k in range(len(speakers))])
                        h_a.append([dft(sig["a%d" % k], at + late, f) / e * unit[c]
                                    for k in range(len(speakers))])
                    for k, (name, az, el) in enumerate(speakers):
                        b = wave(az, el)
                        g_o = sum(h_o[c][k] * b[c] for c in range(4))
                        g_a = sum(h_a[c][k] * b[c] for c in range(4))
                        db = 20 * math.log10(abs(g_o) / abs(g_a))
                        deg = math.degrees(cmath.phase(g_o / g_a))
                        worst_db, worst_deg = max(worst_db, abs(db)), max(worst_deg, abs(deg))
                        self.assertLess(abs(db), 0.3, "%s %s at %d Hz: %+.2f dB" % (preset, name, f, db))
                        self.assertLess(abs(deg), 5, "%s %s at %d Hz: %+.1f deg" % (preset, name, f, deg))
                report.append("%s: within %.4f dB and %.3f deg of AmbDec" % (preset, worst_db, worst_deg))
        print("\n".join(report))


if __name__ == "__main__":
    main()
