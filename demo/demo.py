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
"""

import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pd"))
from pdharness import BLOCK, RATE, Patch, level_db, write_wav  # noqa: E402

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
    failures += uhj_report(result, mix, sweep, start, stop)
    if failures:
        print("\n".join(["\nUNEXPECTED:"] + failures), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
