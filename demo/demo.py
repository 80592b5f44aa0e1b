"""The demo: the whole orbalib~ chain played in real Pd, headless.

Two sources go through orbapan~ (a 441 Hz tone going once round the listener,
and noise held at the front right), orbaproc~ and orbazoom~, and then to four
decoders at once: orbadec~ to a square and to a cube, orba2s~ (seven surround
feeds), orbamic~ (a pair of virtual microphones) and orbaspk~ to the ITU 5.0
directions. Every decoder's feeds are
written to out/*.wav as 32-bit float WAV, their levels are printed, and for
the tone alone going round (the sweep, with the turn and the zoom left
neutral) out/*.png shows the level of every feed against the tone's azimuth.

Azimuths in the table and the pictures count from straight ahead towards the
left (anticlockwise seen from above), as orbadec~'s loudspeakers do. orbapan~
counts the other way: its "azl" 0.25 is to the right, so the tone's azimuth
here is 360 x (1 - azl).

The same field also goes to orba2uhj~: out/uhj.wav is the mix as UHJ stereo,
and for the tone going round the demo prints UHJ left over right and the
azimuth that orbafromuhj~ decodes back.

For headphones the mix goes through orbabin~ in each of its modes,
out/binaural.wav (linear) and out/binaural-sharp.wav (parametric), and
out/binaural.png and out/binaural-sharp.png show both ears' levels for
noise going once round the head.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pd"))
from pdharness import BLOCK, RATE, Patch, level_db, pd_command, read_wav, write_wav  # noqa: E402

OUT = os.path.join(HERE, "..", "out")
PREROLL = 0.5    # s before the tone starts its round: the objects' fade-ins settle
ROUND = 4.0      # s for the tone to go once round the listener
GLIDE = 1000     # samples: orbapan~'s gains follow their targets this much late
WINDOW = 500     # samples per level reading of the sweep: 5 periods of the tone

# (name, object, feed names with their loudspeaker or microphone azimuths in
# degrees anticlockwise from the front, None where a feed has no direction,
# messages sent at the start)
LAYOUTS = [
    ("square", "orbadec~ 1",
     [("front left", 45), ("front right", 315), ("back right", 225), ("back left", 135)], []),
    ("cube", "orbadec~ 0",
     [("lower front left", 45), ("lower front right", 315), ("lower back right", 225),
      ("lower back left", 135), ("upper front left", 45), ("upper front right", 315),
      ("upper back right", 225), ("upper back left", 135)], []),
    # orba2s~ keeps its default directions: front pair at +-0.333333 rad (19.1
    # degrees), rear pair at 180 -+ 0.611111 rad (35 degrees); LFE and surround
    # centre start muted, so they are opened here.
    ("surround", "orba2s~",
     [("left", 19.1), ("right", 340.9), ("centre", 0), ("LFE", None), ("surround left", 145.0),
      ("surround right", 215.0), ("surround centre", 180)], ["gainLFE 1", "gainSC 1"]),
    # Two cardioid-like microphones, level, 45 degrees to each side (angle in radians).
    ("mics", "orbamic~", [("left mic", 45), ("right mic", 315)],
     ["elevation 0.5", "angle 0.785398", "pattern 0.5"]),
    # Your own loudspeakers: the ITU 5.0 directions, the decoder designed by
    # orbaspk~ (basic below 400 Hz, max-rE above).
    ("itu50", "orbaspk~ 0 0 30 0 -30 0 110 0 -110 0",
     [("centre", 0), ("left", 30), ("right", 330), ("left surround", 110),
      ("right surround", 250)], []),
]


def tone_azimuth(t):
    """Where the tone is, in degrees anticlockwise from the front, at t seconds."""
    a = min(max((t - PREROLL) / ROUND, 0.0), 1.0)   # orbapan~'s azl, clockwise
    return (360.0 * (1.0 - a)) % 360.0


def chain(p, n, mix):
    """One chain into all five decoders; returns {layout: [capture names]}.
    The mix plays both sources, turns the field a quarter turn to the right and
    zooms towards where the noise ends up (back right); the sweep plays the
    tone alone through a neutral turn and zoom."""
    tone = p.obj("osc~ 441")
    tone_gain = p.obj("*~ 0.5")
    p.connect(tone, 0, tone_gain, 0)
    pan = p.obj("orbapan~")
    p.connect(tone_gain, 0, pan, 0)
    if mix:
        noise = p.obj("noise~")
        noise_gain = p.obj("*~ 0.6")   # as loud as the tone
        p.connect(noise, 0, noise_gain, 0)
        p.connect(noise_gain, 0, pan, 1)
    ramp = p.obj("line 0 10")
    azl = p.msg("azl \\$1")
    p.connect(ramp, 0, azl, 0)
    p.connect(azl, 0, pan, 0)
    p.send(pan, "azl 0")
    p.send(pan, "azr 0.125")   # 45 degrees to the right
    p.send(ramp, "0 , 1 %d" % int(ROUND * 1000), int(PREROLL * RATE / BLOCK))
    field = [(pan, k) for k in range(4)]
    proc = p.obj("orbaproc~")
    for k, (o, out) in enumerate(field):
        p.connect(o, out, proc, k)
    p.send(proc, "rotate %s" % ("0.25" if mix else "0"))
    zoom = p.obj("orbazoom~")
    for k in range(4):
        p.connect(proc, k, zoom, k)
    # look at 225 degrees (orbazoom~'s azimuth is anticlockwise), level
    for m in ["azimuth 0.625", "elevation 0.5", "zoom %s" % ("0.3" if mix else "0.5")]:
        p.send(zoom, m)
    captures = {}
    if mix:
        # The mix's B-format, for orbabin~ in a second run.
        captures["bformat"] = [p.capture(zoom, k, n) for k in range(4)]
    for name, text, feeds, messages in LAYOUTS:
        d = p.obj(text)
        for k in range(4):
            p.connect(zoom, k, d, k)
        for m in messages:
            p.send(d, m)
        captures[name] = [p.capture(d, k, n) for k in range(len(feeds))]
    # The same field as two-channel UHJ stereo, and decoded back from it.
    uhj, back = p.obj("orba2uhj~"), p.obj("orbafromuhj~")
    for k in range(4):
        p.connect(zoom, k, uhj, k)
    p.connect(uhj, 0, back, 0)
    p.connect(uhj, 1, back, 1)
    captures["uhj"] = [p.capture(uhj, k, n) for k in range(2)]
    captures["uhj-decoded"] = [p.capture(back, k, n) for k in range(3)]
    return captures


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / max(1, len(samples)))


def sweep_levels(signals, lag):
    """(tone azimuth, [level of each feed]) per window of the round."""
    start, stop = int(PREROLL * RATE), int((PREROLL + ROUND) * RATE)
    rows = []
    for i in range(start, stop - WINDOW + 1, WINDOW):
        az = tone_azimuth((i + WINDOW / 2 - lag) / RATE)
        rows.append((az, [rms(s[i:i + WINDOW]) for s in signals]))
    return sorted(rows)


# Layouts whose feeds are not expected to peak at their loudspeakers' azimuths.
IRREGULAR = ("itu50",)


def energy_direction(feeds, levels):
    """Direction of the energy vector (degrees anticlockwise) of feed levels."""
    x = sum(v * v * math.cos(math.radians(a)) for (_, a), v in zip(feeds, levels))
    y = sum(v * v * math.sin(math.radians(a)) for (_, a), v in zip(feeds, levels))
    return math.degrees(math.atan2(y, x)) % 360


def angle_between(a, b):
    d = abs(a - b) % 360
    return min(d, 360 - d)


def plot(name, text, feeds, rows, path):
    """Polar (linear level, front at the top, left to the left) beside a line
    plot (dB) of every feed against the tone's azimuth; gnuplot draws it."""
    data = path[:-4] + ".dat"
    top = max(max(levels) for _, levels in rows) or 1.0
    with open(data, "w") as f:
        f.write("# azimuth " + " ".join('"%s"' % n for n, _ in feeds) + "\n")
        for az, levels in rows + [(rows[0][0] + 360, rows[0][1])]:
            f.write("%.3f %s\n" % (az, " ".join("%.6g" % (v / top) for v in levels)))
    # The cube's upper ring hears a level source as its lower ring does: dashed on top.
    style = ["lw 2" + (" dt 2" if n.startswith("upper") else "") for n, _ in feeds]
    curves_polar = ", ".join("'%s' using 1:%d with lines %s title '%s'" % (data, k + 2, style[k], n)
                             for k, (n, _) in enumerate(feeds))
    curves_db = ", ".join("'%s' using 1:(20*log10($%d+1e-9)) with lines %s notitle"
                          % (data, k + 2, style[k]) for k in range(len(feeds)))
    marks = "\n".join("set arrow from %g,-40 to %g,3 nohead dashtype 3 lc rgb 'gray40'" % (a, a)
                      for a in sorted({a for _, a in feeds if a is not None}))
    script = """
set terminal pngcairo size 1300,620 font ',10' noenhanced
set output '%(png)s'
set multiplot layout 1,2 title "%(title)s"
set polar
set angles degrees
set theta top ccw
set size square
set grid polar 45
set rrange [0:1.05]
set rtics 0.25 format '' scale 0
unset raxis
unset xtics
unset ytics
unset border
set key outside bottom center horizontal
set title 'level (linear) against the azimuth of the tone: front up, left to the left'
set xrange [-1.1:1.1]
set yrange [-1.1:1.1]
plot %(polar)s
unset polar
unset grid
set size nosquare
set border
set key off
set xtics 0,45,360
set ytics
set xrange [0:360]
set yrange [-40:3]
set grid
set xlabel 'azimuth of the tone, degrees anticlockwise from the front (dashed: feed directions)'
set ylabel 'level, dB re the loudest feed'
set title 'level (dB)'
%(marks)s
plot %(db)s
unset multiplot
""" % {"png": path, "title": "[%s] %s: one round of the tone" % (text, name),
       "polar": curves_polar, "db": curves_db, "marks": marks}
    proc = subprocess.run(["gnuplot"], input=script, capture_output=True, text=True)
    if proc.returncode != 0:
        raise RuntimeError("gnuplot: " + proc.stderr)


# ------------------------------------------------------------- headphones

BIN_ROUND = 8.0      # s for the noise to go once round the listener
BIN_WINDOW = 8192    # samples per band reading of the round (186 ms, 17 degrees)
BIN_HOP = 4096       # between readings (8 degrees)
BANDS = [250, 500, 1000, 2000, 4000, 8000]   # octave bands, Hz
BIN_OBJECT = {"linear": "orbabin~", "sharp": "orbabin~ sharp"}


def binaural_patch(frames, round_s, mode):
    """orbabin~ twice, in `mode` (linear or sharp): the mix's B-format
    (read from bformat.wav) and noise going once round through orbapan~.
    orbabin~ designs its filters on a worker thread while Pd's logical time
    races ahead, so nothing starts before both objects have reported
    "loaded 1"; then both play, are recorded, written to ears.wav, and Pd
    quits."""
    length = max(frames, int((PREROLL + round_s + 0.2) * RATE))
    ms = int(length * 1000 / RATE) + 50
    objs = [
        "obj 10 10 table w %d" % frames, "obj 10 35 table x %d" % frames,       # 0 1
        "obj 10 60 table y %d" % frames, "obj 10 85 table z %d" % frames,       # 2 3
        "obj 200 10 tabplay~ w", "obj 200 35 tabplay~ x",                       # 4 5
        "obj 200 60 tabplay~ y", "obj 200 85 tabplay~ z",                       # 6 7
        "obj 200 120 " + BIN_OBJECT[mode],                                      # 8
        "obj 400 10 noise~", "obj 400 35 *~ 0.3", "obj 400 60 orbapan~",        # 9 10 11
        "obj 400 120 " + BIN_OBJECT[mode],                                      # 12
        "obj 10 160 table mixL %d" % length, "obj 10 185 table mixR %d" % length,   # 13 14
        "obj 10 210 table roundL %d" % length, "obj 10 235 table roundR %d" % length,  # 15 16
        "obj 200 160 tabwrite~ mixL", "obj 200 185 tabwrite~ mixR",             # 17 18
        "obj 400 160 tabwrite~ roundL", "obj 400 185 tabwrite~ roundR",         # 19 20
        "obj 600 10 loadbang",                                                  # 21
        "msg 600 35 read bformat.wav w x y z \\, \\; pd dsp 1",             # 22
        "obj 600 60 soundfiler",                                                # 23
        "obj 600 90 route loaded", "obj 700 90 route loaded",                   # 24 25
        "obj 600 115 route 1 0", "obj 700 115 route 1 0",                       # 26 27
        "obj 600 140 print orbabin~", "obj 700 140 print orbabin~",             # 28 29
        "obj 600 170 t b", "obj 600 195 f", "obj 640 195 + 1",                  # 30 31 32
        "obj 600 220 sel 2",                                                    # 33 both loaded
        "obj 600 245 t b b b",                                                  # 34
        "obj 600 270 delay %d" % int(PREROLL * 1000),                           # 35
        "msg 600 295 0 \\, 1 %d" % int(round_s * 1000),                       # 36
        "obj 600 320 line 0 10", "msg 600 345 azl \\$1",                      # 37 38
        "obj 800 245 delay %d" % ms,                                            # 39
        "msg 800 270 write -bytes 4 -wave ears.wav mixL mixR roundL roundR",    # 40
        "obj 800 295 soundfiler",                                               # 41
        "msg 800 320 \\; pd quit",                                            # 42
        "obj 800 220 t b b",                                                    # 43
    ]
    cons = [(4, 0, 8, 0), (5, 0, 8, 1), (6, 0, 8, 2), (7, 0, 8, 3),
            (9, 0, 10, 0), (10, 0, 11, 0), (11, 0, 12, 0), (11, 1, 12, 1), (11, 2, 12, 2), (11, 3, 12, 3),
            (8, 0, 17, 0), (8, 1, 18, 0), (12, 0, 19, 0), (12, 1, 20, 0),
            (21, 0, 22, 0), (22, 0, 23, 0),
            (8, 2, 24, 0), (12, 2, 25, 0), (8, 2, 28, 0), (12, 2, 29, 0),
            (24, 0, 26, 0), (25, 0, 27, 0), (26, 0, 30, 0), (27, 0, 30, 0),
            (26, 1, 42, 0), (27, 1, 42, 0),
            (30, 0, 31, 0), (31, 0, 32, 0), (32, 0, 31, 1), (32, 0, 33, 0),
            (33, 0, 34, 0),
            (34, 2, 4, 0), (34, 2, 5, 0), (34, 2, 6, 0), (34, 2, 7, 0),
            (34, 2, 17, 0), (34, 2, 18, 0), (34, 2, 19, 0), (34, 2, 20, 0),
            (34, 1, 35, 0), (35, 0, 36, 0), (36, 0, 37, 0), (37, 0, 38, 0), (38, 0, 11, 0),
            (34, 0, 39, 0), (39, 0, 43, 0), (43, 1, 40, 0), (43, 0, 42, 0), (40, 0, 41, 0)]
    text = "#N canvas 0 0 1000 400 12;\n"
    text += "".join("#X %s;\n" % o for o in objs)
    text += "".join("#X connect %d %d %d %d;\n" % c for c in cons)
    return text, length


def spectrum_bands(samples):
    """Power in each octave band of BANDS for one window (Hann, radix-2 FFT)."""
    n = len(samples)
    x = [complex(samples[i] * (0.5 - 0.5 * math.cos(2 * math.pi * i / n)), 0) for i in range(n)]
    j = 0
    for i in range(1, n):          # bit reversal
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    size = 2
    while size <= n:
        w = complex(math.cos(-2 * math.pi / size), math.sin(-2 * math.pi / size))
        for start in range(0, n, size):
            t = 1 + 0j
            for k in range(size // 2):
                a, b = x[start + k], x[start + k + size // 2] * t
                x[start + k], x[start + k + size // 2] = a + b, a - b
                t *= w
        size *= 2
    out = []
    for fc in BANDS:
        lo, hi = int(fc / math.sqrt(2) * n / RATE), int(fc * math.sqrt(2) * n / RATE)
        out.append(sum(abs(x[k]) ** 2 for k in range(lo, hi + 1)) / (hi - lo + 1))
    return out


def binaural_rows(left, right, round_s):
    """(azimuth, [left dB per band], [right dB per band]) per window of the round."""
    start, stop = int(PREROLL * RATE), int((PREROLL + round_s) * RATE)
    rows = []
    for i in range(start, stop - BIN_WINDOW + 1, BIN_HOP):
        t = (i + BIN_WINDOW / 2 - GLIDE) / RATE
        az = (360.0 * (1.0 - min(max((t - PREROLL) / round_s, 0.0), 1.0))) % 360.0
        pl, pr = spectrum_bands(left[i:i + BIN_WINDOW]), spectrum_bands(right[i:i + BIN_WINDOW])
        rows.append((az, [10 * math.log10(v + 1e-30) for v in pl], [10 * math.log10(v + 1e-30) for v in pr]))
    return sorted(rows)


def plot_binaural(rows, path, mode):
    data = path[:-4] + ".dat"
    top = max(max(l + r) for _, l, r in rows)
    with open(data, "w") as f:
        f.write("# azimuth, left dB per band, right dB per band (%s Hz)\n" % " ".join(map(str, BANDS)))
        for az, l, r in rows:
            f.write("%.2f %s %s\n" % (az, " ".join("%.3f" % (v - top) for v in l),
                                       " ".join("%.3f" % (v - top) for v in r)))
    nb = len(BANDS)
    names = ["%g kHz" % (b / 1000) if b >= 1000 else "%d Hz" % b for b in BANDS]
    levels = ", ".join(
        "'%s' using 1:%d with lines lw 2 lc %d title 'left %s', '%s' using 1:%d with lines lw 2 dt 2 lc %d "
        "title 'right %s'" % (data, 2 + k, k + 1, names[k], data, 2 + nb + k, k + 1, names[k]) for k in range(nb))
    ild = ", ".join("'%s' using 1:($%d-$%d) with lines lw 2 lc %d title '%s'" % (data, 2 + k, 2 + nb + k, k + 1, names[k])
                    for k in range(nb))
    script = """
set terminal pngcairo size 1300,620 font ',10' noenhanced
set output '%(png)s'
set multiplot layout 1,2 title "[orbapan~] -> [%(object)s] (default SOFA set): noise going once round, level in octave bands"
set xrange [0:360]
set xtics 0,45,360
set grid
set xlabel 'azimuth of the source, degrees anticlockwise from the front (90 = left)'
set key outside bottom center horizontal maxrows 3
set ylabel 'ear level, dB re the loudest (solid left, dashed right)'
set title 'left and right ear'
plot %(levels)s
set ylabel 'interaural level difference, dB (left minus right)'
set title 'ILD'
plot %(ild)s
unset multiplot
""" % {"png": path, "levels": levels, "ild": ild, "object": BIN_OBJECT[mode]}
    proc = subprocess.run(["gnuplot"], input=script, capture_output=True, text=True)
    if proc.returncode != 0:
        raise RuntimeError("gnuplot: " + proc.stderr)


def binaural(bformat, mode):
    """Renders the mix and a round of noise through orbabin~ in `mode` in
    real Pd; returns (mix left, mix right, round left, round right) or exits."""
    workdir = tempfile.mkdtemp(prefix="orbalib-demo-")
    try:
        write_wav(os.path.join(workdir, "bformat.wav"), bformat)
        text, length = binaural_patch(len(bformat[0]), BIN_ROUND, mode)
        patch = os.path.join(workdir, "binaural.pd")
        with open(patch, "w") as f:
            f.write(text)
        proc = subprocess.run(pd_command(patch), cwd=workdir, capture_output=True, text=True)
        ears = os.path.join(workdir, "ears.wav")
        if proc.returncode != 0 or "loaded 1" not in proc.stderr or not os.path.exists(ears):
            print(proc.stderr, file=sys.stderr)
            sys.exit(1)
        return read_wav(ears)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def binaural_report(bformat, mode, suffix, n, start):
    """Writes out/binaural%s.wav (the mix) and .png (noise going round) for
    one mode of orbabin~, prints the ILD of the round's octave bands and
    returns what went wrong."""
    mix_l, mix_r, round_l, round_r = binaural(bformat, mode)
    wav = os.path.join(OUT, "binaural%s.wav" % suffix)
    write_wav(wav, [mix_l[:n], mix_r[:n]])
    rows = binaural_rows(round_l, round_r, BIN_ROUND)
    png = os.path.join(OUT, "binaural%s.png" % suffix)
    plot_binaural(rows, png, mode)
    print("\n[%s] headphones -> %s (the mix), %s (noise going round)"
          % (BIN_OBJECT[mode], os.path.relpath(wav), os.path.relpath(png)))
    print("  mix: left ear %.2f dB, right ear %.2f dB" % (level_db(mix_l[start:n]), level_db(mix_r[start:n])))
    print("  ILD (left minus right), dB, per octave band: %s Hz" % " ".join("%6d" % b for b in BANDS))
    failures = []
    for want in (0, 45, 90, 135, 180, 225, 270, 315):
        az, l, r = min(rows, key=lambda row: angle_between(row[0], want))
        print("    source at %5.0f deg:            %s" % (az, " ".join("%6.1f" % (a - b) for a, b in zip(l, r))))
        side = math.sin(math.radians(az))
        if abs(side) > 0.9:
            wrong = [BANDS[k] for k in range(len(BANDS)) if (l[k] - r[k]) * side <= 0]
            if wrong:
                failures.append("binaural (%s): source at %.0f deg not louder on its side at %s Hz"
                                % (mode, az, wrong))
    return failures


def uhj_report(result, mix, sweep, start, stop):
    """Writes out/uhj.wav (the mix as UHJ stereo) and prints, for the tone
    going round, the level of UHJ left over right and the azimuth decoded
    back from it (the intensity of orbafromuhj~'s W X Y)."""
    wav = os.path.join(OUT, "uhj.wav")
    left, right = (result.signals[t] for t in mix["uhj"])
    write_wav(wav, [left, right])
    print("\n[orba2uhj~] UHJ stereo -> %s" % os.path.relpath(wav))
    print("  mix: left %.2f dB, right %.2f dB" % (level_db(left[start:]), level_db(right[start:])))
    sl, sr = (result.signals[t] for t in sweep["uhj"])
    w, x, y = (result.signals[t] for t in sweep["uhj-decoded"])
    print("  %-14s %12s %16s" % ("tone at", "L - R dB", "decoded at"))
    failures = []
    expected = {0: 0.0, 90: 14.88, 180: 0.0, 270: -14.88}
    for want, db in sorted(expected.items()):
        # The window where the tone passes `want`, its gains past their glide.
        i = start + int(round(((360 - want) % 360) / 360.0 * ROUND * RATE)) + GLIDE
        i = min(max(i, start), stop - WINDOW)
        lr = 20 * math.log10(rms(sl[i:i + WINDOW]) / rms(sr[i:i + WINDOW]))
        ix = sum(a * b for a, b in zip(w[i:i + WINDOW], x[i:i + WINDOW]))
        iy = sum(a * b for a, b in zip(w[i:i + WINDOW], y[i:i + WINDOW]))
        decoded = math.degrees(math.atan2(iy, ix)) % 360
        print("  %-14s %12.2f %16.1f" % ("%d deg" % want, lr, decoded))
        if abs(lr - db) > 1.0 or angle_between(decoded, want) > 6:
            failures.append("UHJ: the tone at %d degrees gives L - R %.2f dB, decoded at %.1f"
                            % (want, lr, decoded))
    return failures


def main():
    os.makedirs(OUT, exist_ok=True)
    n = int(math.ceil((PREROLL + ROUND + 0.1) * RATE / BLOCK)) * BLOCK
    p = Patch()
    mix = chain(p, n, True)
    sweep = chain(p, n, False)
    result = p.run(n)
    if result.failures() or result.returncode != 0:
        print(result.console, file=sys.stderr)
        sys.exit(1)
    print("orbalib~ demo in real Pd: orbapan~ -> orbaproc~ -> orbazoom~ -> decoders")
    print("mix: a 441 Hz tone going once round in %.0f s and noise held front right (azr 0.125)"
          % ROUND)
    print("     turned a quarter to the right (rotate 0.25): the noise comes from the back right")
    print("     zoomed towards the back right (orbazoom~ azimuth 0.625, zoom 0.3)")
    print("sweep: the tone alone, turn and zoom neutral; 'loudest at' is its azimuth at the peak")
    start, stop = int(PREROLL * RATE), int((PREROLL + ROUND) * RATE)
    failures = []
    for name, text, feeds, _ in LAYOUTS:
        signals = [result.signals[t] for t in mix[name]]
        wav = os.path.join(OUT, "%s.wav" % name)
        write_wav(wav, signals)
        swept = [result.signals[t] for t in sweep[name]]
        write_wav(os.path.join(OUT, "sweep-%s.wav" % name), swept)
        rows = sweep_levels(swept, GLIDE)
        png = os.path.join(OUT, "%s.png" % name)
        plot(name, text, feeds, rows, png)
        print("\n[%s] %s -> %s, %s" % (text, name, os.path.relpath(wav), os.path.relpath(png)))
        print("  %-18s %9s %9s  %s" % ("feed", "mix dB", "sweep dB", "loudest at (feed at)"))
        for k, ((feed, az), sig, sw) in enumerate(zip(feeds, signals, swept)):
            peak = max(rows, key=lambda r: r[1][k])[0]
            where = "%5.0f deg (%s)" % (peak, "-" if az is None else "%.0f" % az)
            print("  %-18s %9.2f %9.2f  %s" % (feed, level_db(sig[start:]), level_db(sw[start:stop]),
                                               where))
            if az is not None and angle_between(peak, az) > 6 and name not in IRREGULAR:
                failures.append("%s %s peaks at %.0f, not %.0f" % (name, feed, peak, az))
        # On an irregular layout a feed peaks away from its loudspeaker (the
        # surrounds cover the wide gap behind); what must hold: the tone at a
        # loudspeaker is loudest there, and the energy vector follows the tone.
        if name in IRREGULAR:
            for k, (feed, az) in enumerate(feeds):
                at = min(rows, key=lambda r: angle_between(r[0], az))
                loudest = max(range(len(feeds)), key=lambda j: at[1][j])
                if loudest != k:
                    failures.append("%s: the tone at %.0f is loudest on %s" % (name, az, feeds[loudest][0]))
            worst = max(angle_between(energy_direction(feeds, levels), az)
                        for az, levels in rows if angle_between(az, 0) <= 90)
            print("  tone at each loudspeaker: loudest on its feed; energy vector within %.1f deg"
                  " of the tone for every frontal azimuth" % worst)
        # The tone at the front-left loudspeaker's azimuth: that feed is the loudest.
        if name in ("square", "cube"):
            at = min(rows, key=lambda r: angle_between(r[0], 45))
            loudest = feeds[max(range(len(feeds)), key=lambda k: at[1][k])][0]
            print("  tone at %.0f deg: loudest feed %s" % (at[0], loudest))
            if "front left" not in loudest:
                failures.append("%s: the tone at 45 degrees is loudest on %s" % (name, loudest))
    # Headphones: the mix through orbabin~, and noise going round, in each mode.
    for mode, suffix in (("linear", ""), ("sharp", "-sharp")):
        failures += binaural_report([result.signals[t] for t in mix["bformat"]], mode, suffix, n, start)
    failures += uhj_report(result, mix, sweep, start, stop)
    if failures:
        print("\n".join(["\nUNEXPECTED:"] + failures), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
