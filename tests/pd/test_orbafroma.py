"""orbafroma~ in real Pd, measured on a simulated microphone.

The array of the model (four cardioid capsules at 14 mm, front-left-up,
front-right-down, back-left-down, back-right-up), a plane wave of noise
from each of 300 near-uniform directions in turn, the capsule signals
made here with the exact capsule-to-centre delays (in the frequency
domain) and patterns; played through [orbafroma~] and through one with
`correction 0` (the matrix alone) side by side, and compared per
third-octave band with the ideal B-format of each wave (W = 0.707 s,
X Y Z its direction): the direction of the intensity vector, the levels
of W and of X Y Z in the worst direction, and the diffuse-field levels.

    /usr/bin/python3 tests/pd/test_orbafroma.py --table [BUILD]

prints the rows of docs/microphones.md's table. Needs numpy (Debian's python3-numpy).
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
except ImportError:
    np = None

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BUILD, RATE, pd_command  # noqa: E402

DEBIAN_PYTHON = "/usr/bin/python3"
if np is None and os.path.exists(DEBIAN_PYTHON) and \
        os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON):
    os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
if np is not None:
    from bincues import Canvas, read_wav, write_wav  # noqa: E402

C = 343.0
RADIUS = 0.014
LIMIT = C / (2 * math.pi * RADIUS)  # 3.9 kHz
DIRS = 300
SEG = 2048    # samples per direction
BURST = 1024  # of which noise, from 512 on
EL = math.degrees(math.atan(1 / math.sqrt(2)))
CORNERS = ((45, EL), (-45, -EL), (135, -EL), (-135, EL))
BANDS = [1000 * 2 ** (k / 3) for k in range(-6, 13)]  # 250 Hz .. 16 kHz


def unit(az, el):
    a, e = math.radians(az), math.radians(el)
    return np.array([math.cos(a) * math.cos(e), math.sin(a) * math.cos(e), math.sin(e)])


def spiral(n):
    i = np.arange(n) + 0.5
    z = 1 - 2 * i / n
    r = np.sqrt(1 - z * z)
    ph = math.pi * (1 + 5 ** 0.5) * i + 0.3
    return np.stack([r * np.cos(ph), r * np.sin(ph), z], 1)


def simulate(dirs, pattern=0.5, radius=RADIUS, seed=37, corners=CORNERS):
    """The four capsule signals (capsules along `corners`, in the order of
    the inlets) and each wave's noise (one segment each)."""
    rng = np.random.default_rng(seed)
    f = np.fft.rfftfreq(SEG, 1.0 / RATE)
    caps = np.zeros((4, len(dirs) * SEG))
    noise = np.zeros((len(dirs), SEG))
    axes = np.array([unit(a, e) for a, e in corners])
    for d, s in enumerate(dirs):
        noise[d, 512:512 + BURST] = 0.25 * rng.standard_normal(BURST)
        spectrum = np.fft.rfft(noise[d])
        spectrum[-1] = 0
        noise[d] = np.fft.irfft(spectrum, SEG)
        for q in range(4):
            c = float(axes[q] @ s)
            lead = np.exp(2j * math.pi * f * radius * c / C)
            caps[q, d * SEG:(d + 1) * SEG] = np.fft.irfft(spectrum * ((1 - pattern) + pattern * c) * lead, SEG)
    return caps.astype(np.float32), noise


def run(caps, objects):
    """The capsules through each [orbafroma~ ...] (text, messages sent
    before DSP starts); returns each one's W X Y Z."""
    n = caps.shape[1]
    c = Canvas()
    for q in range(4):
        c.obj("table c%d %d" % (q + 1, n))
    load, order = c.obj("loadbang"), c.obj("t b b b")
    c.connect(load, 0, order, 0)
    rd = c.msg("read -resize in.wav c1 c2 c3 c4")
    c.connect(order, 2, rd, 0)
    c.connect(rd, 0, c.obj("soundfiler"), 0)
    players = []
    for q in range(4):
        p = c.obj("tabplay~ c%d" % (q + 1))
        c.connect(order, 0, p, 0)
        players.append(p)
    names = []
    for k, (text, messages) in enumerate(objects):
        o = c.obj("orbafroma~ " + text)
        for q in range(4):
            c.connect(players[q], 0, o, q)
        for m in messages:
            mm = c.msg(m)
            c.connect(order, 1, mm, 0)
            c.connect(mm, 0, o, 0)
        for j in range(4):
            name = "o%d%d" % (k, j)
            c.obj("table %s %d" % (name, n))
            w = c.obj("tabwrite~ " + name)
            c.connect(o, j, w, 0)
            c.connect(order, 0, w, 0)
            names.append(name)
    c.connect(order, 0, c.msg("\\; pd dsp 1"), 0)
    wait = c.obj("delay %g" % (n * 1000.0 / RATE + 20))
    wr = c.msg("write -bytes 4 -wave out.wav " + " ".join(names))
    sf, quit_ = c.obj("soundfiler"), c.msg("\\; pd quit")
    c.connect(order, 0, wait, 0)
    for a, b in ((wait, wr), (wr, sf), (sf, quit_)):
        c.connect(a, 0, b, 0)
    work = tempfile.mkdtemp(prefix="orbalib-froma-")
    try:
        write_wav(os.path.join(work, "in.wav"), caps)
        patch = os.path.join(work, "froma.pd")
        with open(patch, "w") as f:
            f.write(c.text())
        proc = subprocess.run(["timeout", "600"] + pd_command(patch, BUILD), cwd=work,
                              capture_output=True, text=True)
        out = os.path.join(work, "out.wav")
        if proc.returncode != 0 or not os.path.exists(out) or "error" in proc.stderr:
            raise RuntimeError("Pd run failed (%d):\n%s" % (proc.returncode, proc.stderr[-3000:]))
        chans = read_wav(out).astype(float)
        return [chans[4 * k:4 * k + 4] for k in range(len(objects))]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def measures(bf, noise, dirs):
    """Per band: direction error P95 (degrees), W and X Y Z level in the
    worst direction (dB), diffuse-field W and X Y Z (dB)."""
    f = np.fft.rfftfreq(SEG, 1.0 / RATE)
    D = len(dirs)
    spectra = np.fft.rfft(bf.reshape(4, D, SEG), axis=2)
    ideal = np.abs(np.fft.rfft(noise, axis=1)) ** 2
    out = {}
    for fc in BANDS:
        sel = (f >= fc * 2 ** (-1 / 6)) & (f < fc * 2 ** (1 / 6))
        W, V = spectra[0][:, sel], spectra[1:][:, :, sel]
        inten = np.real(np.conj(W)[None] * V).sum(axis=2).T
        cosang = np.sum(inten * dirs, 1) / np.linalg.norm(inten, axis=1)
        err = np.degrees(np.arccos(np.clip(cosang, -1, 1)))
        p = ideal[:, sel].sum(axis=1)
        pw = (np.abs(W) ** 2).sum(axis=1) / (0.707 ** 2 * p)
        px = (np.abs(V) ** 2).sum(axis=(0, 2)) / p
        lw, lx = 10 * np.log10(pw), 10 * np.log10(px)
        out[fc] = dict(dir=float(np.percentile(err, 95)),
                       w=float(lw[np.argmax(np.abs(lw))]), xyz=float(lx[np.argmax(np.abs(lx))]),
                       dw=float(10 * np.log10(pw.mean())), dx=float(10 * np.log10(px.mean())))
    return out


_CACHE = {}


def measured():
    if not _CACHE:
        dirs = spiral(DIRS)
        caps, noise = simulate(dirs)
        ours, matrix = run(caps, [("14 45 %r -45 %r 135 %r -135 %r" % (EL, -EL, -EL, EL), []),
                                  ("ambeo", ["correction 0"])])
        _CACHE["ours"] = measures(ours, noise, dirs)
        _CACHE["matrix"] = measures(matrix, noise, dirs)
    return _CACHE


# docs/microphones.md's table of presets: the corner on each inlet.
NAMED = {"FLU": CORNERS[0], "FRD": CORNERS[1], "BLD": CORNERS[2], "BRU": CORNERS[3]}
PRESETS = {"ambeo": "FLU FRD BLD BRU", "tetramic": "FLU FRD BLD BRU",
           "ntsf1": "FLU FRD BLD BRU", "sps200": "FLU FRD BLD BRU"}


def nearest(fc):
    return min(BANDS, key=lambda b: abs(b - fc))


@unittest.skipIf(np is None, "needs numpy")
class MeasuredOnTheModel(unittest.TestCase):
    def test_the_matrix_alone_is_as_published(self):
        """The simulation itself: the matrix alone gives the published figures."""
        m = measured()["matrix"]
        for fc, deg in ((2000, 2.3), (3150, 5.6), (4000, 8.8)):
            self.assertAlmostEqual(m[nearest(fc)]["dir"], deg, delta=0.4, msg=fc)
        self.assertAlmostEqual(abs(m[nearest(3150)]["w"]), 1.4, delta=0.15)
        self.assertAlmostEqual(abs(m[nearest(3150)]["xyz"]), 2.6, delta=0.15)
        above = [b for b in BANDS if b >= LIMIT]
        self.assertAlmostEqual(max(m[b]["dw"] for b in above), -1.0, delta=0.3)
        self.assertAlmostEqual(min(m[b]["dw"] for b in above), -5.7, delta=0.4)
        self.assertAlmostEqual(min(m[b]["dx"] for b in above), 2.1, delta=0.3)
        self.assertAlmostEqual(max(m[b]["dx"] for b in above), 5.0, delta=0.3)

    def test_direction(self):
        ours, m = measured()["ours"], measured()["matrix"]
        for b in BANDS:
            if b <= LIMIT / 2:
                self.assertLessEqual(ours[b]["dir"], 3.0, msg=b)
            elif b == nearest(10000):
                # where neither gives a direction: within 2 %, the filters
                # weighing the band's bins otherwise
                self.assertLessEqual(ours[b]["dir"], 1.02 * m[b]["dir"], msg=b)
            else:
                self.assertLessEqual(abs(ours[b]["dir"] - m[b]["dir"]), 0.1, msg=b)

    def test_levels_up_to_the_limit(self):
        ours = measured()["ours"]
        for b in BANDS:
            if b <= LIMIT:
                self.assertLessEqual(abs(ours[b]["w"]), 1.5, msg=b)
                self.assertLessEqual(abs(ours[b]["xyz"]), 2.0, msg=b)

    def test_diffuse_field_from_the_limit(self):
        ours = measured()["ours"]
        for b in BANDS:
            if b >= LIMIT:
                self.assertLessEqual(abs(ours[b]["dw"]), 1.5, msg=b)
                self.assertLessEqual(abs(ours[b]["dx"]), 1.5, msg=b)


@unittest.skipIf(np is None, "needs numpy")
class Presets(unittest.TestCase):
    def test_a_wave_from_each_capsule_is_loudest_there_and_decodes_to_it(self):
        """A plane wave from each capsule's own direction, on the modelled
        array wired in the preset's order: loudest on that capsule's inlet,
        and [orbafroma~ NAME] gives W at 0.707 and X Y Z pointing back to it
        (below 2 kHz, where the model's direction error is under 2 degrees)."""
        for name, order in PRESETS.items():
            corners = [NAMED[c] for c in order.split()]
            dirs = np.array([unit(a, e) for a, e in corners])
            caps, noise = simulate(dirs, corners=corners)
            for q in range(4):
                power = (caps[:, q * SEG:(q + 1) * SEG].astype(float) ** 2).sum(axis=1)
                self.assertEqual(int(np.argmax(power)), q, msg=name)
            (bf,) = run(caps, [(name, [])])
            f = np.fft.rfftfreq(SEG, 1.0 / RATE)
            sel = (f >= 100) & (f < 2000)
            spectra = np.fft.rfft(bf.reshape(4, 4, SEG), axis=2)[:, :, sel]
            ideal = (np.abs(np.fft.rfft(noise, axis=1)[:, sel]) ** 2).sum(axis=1)
            for q in range(4):
                inten = np.real(np.conj(spectra[0, q]) * spectra[1:, q]).sum(axis=1)
                cosang = inten @ dirs[q] / np.linalg.norm(inten)
                self.assertLess(math.degrees(math.acos(min(1.0, cosang))), 2.0, msg="%s inlet %d" % (name, q + 1))
                w = 10 * math.log10((np.abs(spectra[0, q]) ** 2).sum() / (0.707 ** 2 * ideal[q]))
                self.assertLess(abs(w), 0.5, msg="%s inlet %d" % (name, q + 1))


def signed(v, places=1):
    text = "%+.*f" % (places, v)
    return text[1:] if float(text) == 0 else text.replace("-", "\u2212")


def table():
    """The rows of docs/microphones.md: each measure for the matrix alone and for orbafroma~."""
    r = measured()
    above = [b for b in BANDS if b >= LIMIT]
    below = [b for b in BANDS if b <= LIMIT]
    half = max(b for b in BANDS if b <= LIMIT / 2)

    def direction(m):
        return "%.1f° at %.1f kHz, %.1f° at 2 kHz, %.1f° at 3.2 kHz, %.1f° at 4 kHz" % (
            m[half]["dir"], half / 1000, m[nearest(2000)]["dir"], m[nearest(3150)]["dir"], m[nearest(4000)]["dir"])

    def worst(m, key):
        b = max(below, key=lambda b: abs(m[b][key]))
        return "%s dB at %.1f kHz" % (signed(m[b][key]), b / 1000)

    def diffuse(m):
        return "W %s…%s, X Y Z %s…%s dB" % (
            signed(min(m[b]["dw"] for b in above), 2), signed(max(m[b]["dw"] for b in above), 2),
            signed(min(m[b]["dx"] for b in above), 2), signed(max(m[b]["dx"] for b in above), 2))

    m, o = r["matrix"], r["ours"]
    rows = [("direction error, 95th percentile over directions", direction),
            ("W level against the ideal, worst direction, up to the limit", lambda x: worst(x, "w")),
            ("X Y Z level against the ideal, worst direction, up to the limit", lambda x: worst(x, "xyz")),
            ("diffuse-field level of W and of X Y Z, from the limit to 16 kHz", diffuse)]
    return ["| %s | %s | %s |" % (label, f(m), f(o)) for label, f in rows]


PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "microphones.md")


@unittest.skipIf(np is None, "needs numpy")
class PageTable(unittest.TestCase):
    def test_the_page_gives_what_is_measured(self):
        with open(PAGE, encoding="utf-8") as f:
            text = f.read()
        for row in table():
            # the page's rows carry the aim in a last column
            self.assertIn(row + " ", text)


if __name__ == "__main__":
    if "--table" in sys.argv:
        sys.argv.remove("--table")
        print("\n".join(table()))
    else:
        unittest.main()
