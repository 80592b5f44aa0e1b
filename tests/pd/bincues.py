"""orbabin~'s cues in real Pd against the set it renders, in both modes.

Every direction of Debian's default set (/usr/share/libmysofa/default.sofa,
read at run time with h5py) as a plane wave of noise, encoded by hand into
B-format (W = 0.707 s, X front, Y left, Z up), one direction after another
in one Pd run, through [orbabin~] (linear) and [orbabin~ SET sharp] side by
side; against plain convolution of the same noise with that direction's
measured HRIR, done here. The measures are those of
tests/unit/orbabin_cues_test.cpp: ILD in octave bands 250 Hz - 16 kHz, ITD
the peak of the ears' cross-correlation below 1.5 kHz, colouration the
third-octave level error of each ear less its mean over the directions
(which the diffuse-field equaliser sets). Beside them: the front/back cue,
diffuse noise (many uncorrelated sources spread over the sphere) against
the set's own diffuse-field coherence, and two sources in different bands
at once.

    /usr/bin/python3 tests/pd/bincues.py [BUILD]

prints the table of both modes in Markdown (the README's Headphones
section gives it); tests/pd/test_orbabin_sharp.py asserts it. Needs numpy
and h5py (Debian's python3-numpy, python3-h5py).
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import h5py  # noqa: F401
    import numpy as np
except ImportError:
    np = None

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BUILD, RATE, pd_command  # noqa: E402

SET = "/usr/share/libmysofa/default.sofa"
# Debian's own Python has python3-numpy and python3-h5py; another python3
# may come first on the path without them.
DEBIAN_PYTHON = "/usr/bin/python3"


def in_debian_python():
    """Runs this program again under Debian's Python if numpy or h5py are
    missing here; False if they are missing there too."""
    if np is not None:
        return True
    if os.path.exists(DEBIAN_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    return False


MODES = ("linear", "sharp")
OBJECT = {"linear": "orbabin~", "sharp": "orbabin~ %s sharp" % SET}

SEG = 16384      # samples per direction: 2^24 / 710 would be the most a float counter holds
SETTLE = 8192    # of which the first are left for the parametric smoothing to settle
DIFFUSE = 64     # uncorrelated noise sources spread over the sphere
WELCH = 4096     # Hann windows, half overlapping, for the long runs
LONG = 16384 + 32 * WELCH  # samples of the diffuse and two-source runs, settling included

OCTAVES = [250 * 2 ** k for k in range(7)]                                   # 250 Hz .. 16 kHz
THIRDS_ALL = [200 * 2 ** (k / 3) for k in range(int(3 * math.log2(16000 / 200)) + 1)]  # 200 Hz .. 16 kHz
TWO = {"A": (30.0, (354, 1414)), "B": (-30.0, (2828, 11314))}  # azimuth, band (Hz) of each source


# ------------------------------------------------------------------ the set

def read_set(path=SET):
    """(unit directions M x 3, x front y left z up; HRIRs M x 2 x N, left ear first)."""
    with h5py.File(path, "r") as f:
        pos = np.array(f["SourcePosition"], dtype=float)
        ir = np.array(f["Data.IR"], dtype=float)
        rate = float(np.array(f["Data.SamplingRate"]).ravel()[0])
    if rate != RATE:
        raise ValueError("%s: measured at %g Hz" % (path, rate))
    az, el = np.radians(pos[:, 0]), np.radians(pos[:, 1])
    dirs = np.stack([np.cos(el) * np.cos(az), np.cos(el) * np.sin(az), np.sin(el)], axis=1)
    return dirs, ir


def area_weights(dirs, grid=100000, reach=8.0):
    """The share of the sphere each direction stands for: points spread
    evenly over the sphere, each counted for its nearest measurement if one
    is within `reach` degrees (the set's holes count for none)."""
    k = np.arange(grid) + 0.5
    z = 1 - 2 * k / grid
    r = np.sqrt(1 - z * z)
    phi = k * math.pi * (3 - math.sqrt(5))
    pts = np.stack([r * np.cos(phi), r * np.sin(phi), z], axis=1)
    counts = np.zeros(len(dirs))
    for a in range(0, grid, 10000):
        c = pts[a:a + 10000] @ dirs.T
        near = np.argmax(c, axis=1)
        ok = c[np.arange(len(near)), near] >= math.cos(math.radians(reach))
        np.add.at(counts, near[ok], 1)
    return counts / counts.sum()


def spread(n):
    """n directions spread evenly over the whole sphere (a Fibonacci lattice)."""
    k = np.arange(n) + 0.5
    z = 1 - 2 * k / n
    r = np.sqrt(1 - z * z)
    phi = k * math.pi * (3 - math.sqrt(5))
    return np.stack([r * np.cos(phi), r * np.sin(phi), z], axis=1)


def horizontal(dirs, az):
    """The measurement nearest to azimuth `az` degrees (to the left) on the horizon."""
    a = math.radians(az)
    return int(np.argmax(dirs[:, 0] * math.cos(a) + dirs[:, 1] * math.sin(a)))


# ------------------------------------------------------------------ Pd

class Canvas:
    """A patch as text: obj()/msg() return Pd's object numbers."""

    def __init__(self):
        self.lines, self.cords = [], []

    def obj(self, text):
        self.lines.append("#X obj 10 %d %s;" % (10 + 20 * len(self.lines), text))
        return len(self.lines) - 1

    def msg(self, text):
        self.lines.append("#X msg 10 %d %s;" % (10 + 20 * len(self.lines), text))
        return len(self.lines) - 1

    def connect(self, a, o, b, i):
        self.cords.append("#X connect %d %d %d %d;" % (a, o, b, i))

    def text(self):
        return "#N canvas 0 0 800 600 12;\n" + "\n".join(self.lines + self.cords) + "\n"


def write_wav(path, channels):
    """32-bit float WAV (format 3) that soundfiler reads exactly."""
    data = np.ascontiguousarray(np.asarray(channels, dtype="<f4").T)
    ch = data.shape[1]
    fmt = np.array([3, ch], "<u2").tobytes() + np.array([RATE, RATE * 4 * ch], "<u4").tobytes() \
        + np.array([4 * ch, 32], "<u2").tobytes()
    body = data.tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + np.uint32(4 + 8 + len(fmt) + 8 + len(body)).tobytes() + b"WAVE")
        f.write(b"fmt " + np.uint32(len(fmt)).tobytes() + fmt)
        f.write(b"data" + np.uint32(len(body)).tobytes() + body)


def read_wav(path):
    """The channels (C x frames, float32) of soundfiler's 32-bit WAV."""
    with open(path, "rb") as f:
        data = f.read()
    pos, ch = 12, 1
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], int(np.frombuffer(data[pos + 4:pos + 8], "<u4")[0])
        if cid == b"fmt ":
            ch = int(np.frombuffer(data[pos + 10:pos + 12], "<u2")[0])
        elif cid == b"data":
            return np.frombuffer(data[pos + 8:pos + 8 + size], "<f4").reshape(-1, ch).T
        pos += 8 + size + (size & 1)
    raise ValueError(path + ": no data")


def render(bus, length, tables=()):
    """Starts (does not wait for) one Pd run. `bus(canvas)` makes the
    B-format and returns its four objects (outlet 0 each) and the objects to
    record beside the ears ((name, object), ...); the B-format goes into one
    orbabin~ per mode. Nothing plays or records until every orbabin~ has
    reported `loaded 1`; then `length` samples are recorded and written and
    Pd quits. `tables` (name, samples) are read from a file first."""
    c = Canvas()
    start = c.obj("r \\$0-start")
    src, record = bus(c)
    names = []

    def recorded(name, obj, outlet=0):
        c.obj("table %s %d" % (name, length))
        w = c.obj("tabwrite~ " + name)
        c.connect(obj, outlet, w, 0)
        c.connect(start, 0, w, 0)
        names.append(name)

    for mode in MODES:
        b = c.obj(OBJECT[mode])
        for i, s in enumerate(src):
            c.connect(s, 0, b, i)
        recorded(mode + "L", b, 0)
        recorded(mode + "R", b, 1)
        c.connect(b, 2, c.obj("print REPORT-" + mode), 0)
        rep = c.obj("route loaded")
        ok = c.obj("route 1")
        c.connect(b, 2, rep, 0)
        c.connect(rep, 0, ok, 0)
        c.connect(ok, 0, c.obj("s \\$0-loaded"), 0)
        c.connect(ok, 1, c.obj("s \\$0-failed"), 0)
    for name, obj in record:
        recorded(name, obj)
    # Once every mode has loaded: start; the run's length later, write and quit.
    got, tb, count, inc = c.obj("r \\$0-loaded"), c.obj("t b"), c.obj("f"), c.obj("+ 1")
    sel, go = c.obj("sel %d" % len(MODES)), c.obj("t b b")
    for a, b in ((got, tb), (tb, count), (count, inc), (inc, sel), (sel, go)):
        c.connect(a, 0, b, 0)
    c.connect(inc, 0, count, 1)
    c.connect(go, 1, c.obj("s \\$0-start"), 0)
    wait = c.obj("delay %g" % (length * 1000.0 / RATE + 20))
    wr = c.msg("write -bytes 4 -wave out.wav " + " ".join(names))
    sf, quit_ = c.obj("soundfiler"), c.msg("\\; pd quit")
    for a, b in ((go, wait), (wait, wr), (wr, sf), (sf, quit_)):
        c.connect(a, 0, b, 0)
    c.connect(c.obj("r \\$0-failed"), 0, quit_, 0)
    load, order = c.obj("loadbang"), c.obj("t b b")
    c.connect(load, 0, order, 0)
    if tables:
        for name, samples in tables:
            c.obj("table %s %d" % (name, len(samples)))
        rd, sf = c.msg("read in.wav " + " ".join(n for n, _ in tables)), c.obj("soundfiler")
        c.connect(order, 1, rd, 0)
        c.connect(rd, 0, sf, 0)
    c.connect(order, 0, c.msg("\\; pd dsp 1"), 0)
    workdir = tempfile.mkdtemp(prefix="orbalib-cues-")
    if tables:
        write_wav(os.path.join(workdir, "in.wav"), [s for _, s in tables])
    patch = os.path.join(workdir, "cues.pd")
    with open(patch, "w") as f:
        f.write(c.text())
    proc = subprocess.Popen(pd_command(patch, BUILD), cwd=workdir, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    return proc, workdir, names


def collect(run):
    """Waits for a run; returns {name: samples (float32)}."""
    proc, workdir, names = run
    try:
        _, err = proc.communicate()
        out = os.path.join(workdir, "out.wav")
        loaded = sorted(l for l in err.splitlines() if l.startswith("REPORT-"))
        if proc.returncode != 0 or not os.path.exists(out) \
                or loaded != sorted("REPORT-%s: loaded 1 710 512 44100" % m for m in MODES):
            raise RuntimeError("Pd run failed (%d):\n%s" % (proc.returncode, err[-3000:]))
        chans = read_wav(out)
        return {n: chans[k] for k, n in enumerate(names)}
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def encoded(c, source, gains, into):
    """source times each of the four B-format gains (a number, or a signal
    object's outlet 0), added into the four objects `into`."""
    for g, bus in zip(gains, into):
        if isinstance(g, int):
            m = c.obj("*~")
            c.connect(g, 0, m, 1)
        else:
            m = c.obj("*~ %r" % float(g))
        c.connect(source, 0, m, 0)
        c.connect(m, 0, bus, 0)


def bformat(u):
    return (0.707, float(u[0]), float(u[1]), float(u[2]))


def summing(c):
    """Four [+~]: the signals into each inlet add up (the right one stays 0)."""
    return [c.obj("+~") for _ in range(4)]


def plane_bus(c):
    """Noise from each direction of tables gw gx gy gz in turn, SEG samples
    each from the start: a sample counter (1, 2, 3 ... exact in a float to
    2^24) picks the gains."""
    noise, out = c.obj("noise~"), summing(c)
    on, one, count = c.obj("sig~ 0"), c.msg("1"), c.obj("rpole~ 1")
    index = c.obj("expr~ ($v1 - 1) / %d" % SEG)
    c.connect(c.obj("r \\$0-start"), 0, one, 0)
    c.connect(one, 0, on, 0)
    c.connect(on, 0, count, 0)
    c.connect(count, 0, index, 0)
    gains = []
    for g in "wxyz":
        t = c.obj("tabread~ g" + g)
        c.connect(index, 0, t, 0)
        gains.append(t)
    encoded(c, noise, gains, out)
    return out, [("noise", noise)]


def diffuse_bus(c):
    """DIFFUSE uncorrelated noise~ (each its own seed), spread over the sphere."""
    out = summing(c)
    for u in spread(DIFFUSE):
        # each source at 1 / sqrt(DIFFUSE): the field's power that of one source
        encoded(c, c.obj("noise~"), [g / math.sqrt(DIFFUSE) for g in bformat(u)], out)
    return out, []


def two_bus(c):
    """The sources of TWO, each playing its table from the start."""
    out = summing(c)
    for name, (az, _) in TWO.items():
        p = c.obj("tabplay~ " + name)
        c.connect(c.obj("r \\$0-start"), 0, p, 0)
        a = math.radians(az)
        encoded(c, p, bformat((math.cos(a), math.sin(a), 0.0)), out)
    return out, []


def band_noise(rng, lo, hi, n):
    """Gaussian noise of n samples with nothing outside [lo, hi) Hz, RMS 0.1, as floats."""
    noise_bins = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    noise_bins[(f < lo) | (f >= hi)] = 0
    y = np.fft.irfft(noise_bins, n)
    return (0.1 * y / np.sqrt(np.mean(y * y))).astype(np.float32).astype(float)


def record_all(dirs):
    """The three Pd runs, at once: plane waves from every direction of
    `dirs`, diffuse noise, two sources. Returns their recordings."""
    g = np.concatenate([np.full((len(dirs), 1), 0.707), dirs], axis=1).T
    bands = {k: band_noise(np.random.default_rng(27 + i), lo, hi, LONG)
             for i, (k, (_, (lo, hi))) in enumerate(sorted(TWO.items()))}
    runs = {"plane": render(plane_bus, SEG * len(dirs), [("g" + n, g[k]) for k, n in enumerate("wxyz")]),
            "diffuse": render(diffuse_bus, LONG),
            "two": render(two_bus, LONG, sorted(bands.items()))}
    out = {k: collect(r) for k, r in runs.items()}
    out["two"].update(bands)
    return out


# ------------------------------------------------------------------ measures

def edges(hz, n):
    """First and end bin of a band, as orbabin_cues_test.cpp counts them."""
    lo, hi = hz
    return max(1, int(round(lo * n / RATE))), min(n // 2 + 1, int(round(hi * n / RATE)))


def band_powers(power, n, bands):
    """Power in each band (lo, hi) Hz of power spectra (... x n/2+1)."""
    cum = np.concatenate([np.zeros(power.shape[:-1] + (1,)), np.cumsum(power, axis=-1)], axis=-1)
    out = []
    for b in bands:
        a, z = edges(b, n)
        out.append(cum[..., z] - cum[..., a])
    return np.stack(out, axis=-1)


def octave(fc):
    return (fc / math.sqrt(2), min(fc * math.sqrt(2), RATE / 2))


def third(fc):
    return (fc * 2 ** (-1 / 6), fc * 2 ** (1 / 6))


def db(p):
    return 10 * np.log10(np.maximum(p, 1e-300))


UP = 4  # cross-correlations interpolated to a quarter sample


def itds(left, right, n):
    """Left ear ahead of the right, seconds, per row: the peak of the ears'
    cross-correlation below 1.5 kHz within +-1 ms; left and right are
    spectra of windows zero-padded to n."""
    x = right * np.conj(left)
    top = int(round(1500 * n / RATE))
    x[..., top:] = 0
    x[..., 0] = 0
    c = np.fft.irfft(x, n * UP, axis=-1)
    reach = int(1e-3 * RATE * UP)
    lags = np.arange(-reach - 1, reach + 2)
    cc = c[..., lags % (n * UP)]
    best = np.argmax(cc[..., 1:-1], axis=-1) + 1
    rows = np.arange(cc.shape[0])
    a, b, d = cc[rows, best - 1], cc[rows, best], cc[rows, best + 1]
    den = a - 2 * b + d
    frac = np.where(den < 0, 0.5 * (a - d) / np.where(den < 0, den, 1), 0)
    return (lags[best] + frac) / (UP * RATE)


def percentile(v, p):
    v = np.sort(np.ravel(v))
    return float(v[min(len(v) - 1, int(math.floor(p * (len(v) - 1) + 0.5)))])


def plane_measures(rec, dirs, ir):
    """Per direction, for the set ("set") and each mode: octave ILDs, ITD,
    third-octave ear levels."""
    M, T = ir.shape[0], ir.shape[2]
    A = SEG - SETTLE
    nconv = 1 << int(math.ceil(math.log2(A + T - 1)))
    hrir_bins = np.fft.rfft(ir, nconv, axis=-1)
    bands_oct = [octave(f) for f in OCTAVES]
    bands_3 = [third(f) for f in THIRDS_ALL]
    out = {k: {"ild": np.zeros((M, len(OCTAVES))), "itd": np.zeros(M),
               "level": np.zeros((M, 2, len(THIRDS_ALL)))} for k in ("set",) + MODES}
    for a in range(0, M, 64):
        ms = np.arange(a, min(M, a + 64))
        starts = ms * SEG + SETTLE
        seg = np.stack([rec["noise"][s - T + 1:s + A] for s in starts])
        ref = np.fft.irfft(np.fft.rfft(seg, nconv)[:, None, :] * hrir_bins[ms], nconv, axis=-1)[..., T - 1:T - 1 + A]
        ears = {"set": ref}
        for mode in MODES:
            ears[mode] = np.stack([np.stack([rec[mode + s][st:st + A] for s in "LR"]) for st in starts])
        for k, e in ears.items():
            ear_bins = np.fft.rfft(e, 2 * A, axis=-1)
            p = np.abs(ear_bins[..., ::2]) ** 2   # the window's own A-point spectrum
            po = band_powers(p, A, bands_oct)
            out[k]["ild"][ms] = db(po[:, 0]) - db(po[:, 1])
            out[k]["level"][ms] = db(band_powers(p, A, bands_3))
            out[k]["itd"][ms] = itds(ear_bins[:, 0], ear_bins[:, 1], 2 * A)
    # Each mode's delay against plain convolution: the lag of the peak of
    # the left ears' cross-correlation, straight ahead.
    m = horizontal(dirs, 0)
    st = m * SEG + SETTLE
    seg = rec["noise"][st - T + 1:st + A].astype(float)
    ref = np.convolve(seg, ir[m, 0])[T - 1:T - 1 + A]
    for mode in MODES:
        got = rec[mode + "L"][st:st + A + 4096].astype(float)
        n = 1 << int(math.ceil(math.log2(len(got) + A)))
        c = np.fft.irfft(np.fft.rfft(got, n) * np.conj(np.fft.rfft(ref, n)), n)
        out[mode]["latency"] = int(np.argmax(c[:4096]))
    return out


def welch(x, y):
    """Cross-spectrum of x and y after settling, averaged over Hann windows."""
    w = np.hanning(WELCH)
    starts = range(16384, len(x) - WELCH + 1, WELCH // 2)
    X = np.fft.rfft(np.stack([x[s:s + WELCH] * w for s in starts]), axis=-1)
    Y = np.fft.rfft(np.stack([y[s:s + WELCH] * w for s in starts]), axis=-1)
    return np.mean(X * np.conj(Y), axis=0)


def coherence(sll, srr, slr, bands, n):
    """The ears' coherence in each band: the real part of the summed
    cross-spectrum over the two summed powers' geometric mean."""
    cum = lambda s: np.concatenate([[0], np.cumsum(s)])
    cl, cr, cx = cum(sll.real), cum(srr.real), cum(slr.real)
    out = []
    for b in bands:
        a, z = edges(b, n)
        out.append((cx[z] - cx[a]) / math.sqrt((cl[z] - cl[a]) * (cr[z] - cr[a])))
    return np.array(out)


def set_coherence(ir, weights, bands, n=WELCH):
    """The set's own diffuse-field coherence: every direction weighted by
    the share of the sphere it stands for."""
    h = np.fft.rfft(ir, n, axis=-1)
    sll = weights @ np.abs(h[:, 0]) ** 2
    srr = weights @ np.abs(h[:, 1]) ** 2
    slr = weights @ (h[:, 0] * np.conj(h[:, 1]))
    return coherence(sll, srr, slr, bands, n)


def measure(build=None):
    """Everything the table gives, for the set and both modes."""
    global BUILD
    if build:
        BUILD = build
    dirs, ir = read_set()
    rec = record_all(dirs)
    pm = plane_measures(rec["plane"], dirs, ir)
    res = {"directions": len(dirs)}
    for mode in MODES:
        r = {}
        ild = np.abs(pm[mode]["ild"] - pm["set"]["ild"])
        r["ild"] = (percentile(ild, 0.5), percentile(ild, 0.95))
        itd = np.abs(pm[mode]["itd"] - pm["set"]["itd"])
        r["itd"] = (1e6 * percentile(itd, 0.5), 1e6 * percentile(itd, 0.95))
        err = pm[mode]["level"] - pm["set"]["level"]
        err = np.abs(err - err.mean(axis=0))      # less the mean over the directions
        high = [k for k, f in enumerate(THIRDS_ALL) if f >= 6000]
        r["colour_high"] = (percentile(err[..., high], 0.5), percentile(err[..., high], 0.95))
        r["colour_all"] = (percentile(err, 0.5), percentile(err, 0.95))
        r["horizon"] = [1e6 * pm[mode]["itd"][horizontal(dirs, az)] for az in range(0, 91, 15)]
        # ILD compressed towards the side: the set's less the mode's, within 25 degrees of either ear
        side = np.abs(dirs[:, 1]) >= math.cos(math.radians(25))
        comp = np.abs(pm["set"]["ild"][side]) - np.abs(pm[mode]["ild"][side])
        r["compressed"] = {f: float(np.median(comp[:, k])) for k, f in enumerate(OCTAVES) if f >= 4000}
        r["latency"] = pm[mode]["latency"]
        r["frontback"] = front_back(dirs, pm[mode]["level"], pm["set"]["level"])
        res[mode] = r
    res["set_horizon"] = [1e6 * pm["set"]["itd"][horizontal(dirs, az)] for az in range(0, 91, 15)]
    # diffuse
    d = rec["diffuse"]
    bands_3 = [third(f) for f in THIRDS_ALL]
    bands_oct = [octave(f) for f in OCTAVES]
    spectra = {m: [welch(d[m + "L"], d[m + "L"]), welch(d[m + "R"], d[m + "R"]), welch(d[m + "L"], d[m + "R"])]
               for m in MODES}
    lin = [db(band_powers(spectra["linear"][e].real, WELCH, bands_3)) for e in (0, 1)]
    res["set_coherence"] = set_coherence(ir, area_weights(dirs), bands_oct)
    for m in MODES:
        lv = [db(band_powers(spectra[m][e].real, WELCH, bands_3)) - lin[e] for e in (0, 1)]
        res[m]["diffuse_level"] = (float(min(np.min(x) for x in lv)), float(max(np.max(x) for x in lv)))
        res[m]["coherence"] = coherence(*spectra[m], bands_oct, WELCH)
        res[m]["coherence_error"] = float(np.max(np.abs(res[m]["coherence"] - res["set_coherence"])))
    # two sources
    t = rec["two"]
    for m in MODES:
        res[m]["two"] = {}
    for name, (az, (lo, hi)) in sorted(TWO.items()):
        u = horizontal(dirs, az)
        octs = [octave(f) for f in OCTAVES if lo <= octave(f)[0] * 1.01 and octave(f)[1] <= hi * 1.01]
        own = [np.convolve(t[name], ir[u, e])[:LONG] for e in (0, 1)]
        ref = db(band_powers(welch(own[0], own[0]).real, WELCH, octs)) - \
            db(band_powers(welch(own[1], own[1]).real, WELCH, octs))
        for m in MODES:
            got = db(band_powers(welch(t[m + "L"], t[m + "L"]).real, WELCH, octs)) - \
                db(band_powers(welch(t[m + "R"], t[m + "R"]).real, WELCH, octs))
            res[m]["two"][name] = (az, [int(round(math.sqrt(a * b))) for a, b in octs], list(ref), list(got))
    return res


# ------------------------------------------------------------------ scenes
#
# Where one plane wave per tile is not the whole story. Each scene's
# B-format is made here (sources on measured directions) and played from
# tables into both modes; the truth is each source convolved with its
# measurement's HRIR after the set's diffuse-field equalisation (which both
# modes render a lone plane wave with). Sharp's output is taken
# SHARP_LATENCY samples early.

SCENE = 6 * 32768          # samples of a scene
SHARP_LATENCY = 512
SEPARATIONS = ((30, 0), (60, 0), (90, 0), (120, 0), (60, -10), (120, -10))  # B from A: degrees, dB
MIX = (("speech", 30), ("tone", -45), ("clicks", 120), ("noise", 180))      # the four-source scene


def table_bus(c):
    """The four tables bw bx by bz played from the start."""
    out = []
    for n in "wxyz":
        p = c.obj("tabplay~ b" + n)
        c.connect(c.obj("r \\$0-start"), 0, p, 0)
        out.append(p)
    return out, []


def render_bformat(b):
    """Starts one Pd run of the B-format b (4 x SCENE) through both modes."""
    return render(table_bus, b.shape[1], [("b" + n, b[k]) for k, n in enumerate("wxyz")])


def scene_ears(rec, mode):
    """Both ears of a mode, aligned with the input."""
    shift = SHARP_LATENCY if mode == "sharp" else 0
    return np.stack([np.concatenate([rec[mode + e][shift:], np.zeros(shift)]) for e in "LR"])


def speech_like(rng, n=SCENE):
    """Noise falling 6 dB an octave above 500 Hz, 100 Hz - 8 kHz, its level
    wandering some 20 dB at syllable rates (below 6 Hz)."""
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    x = np.fft.rfft(rng.standard_normal(n))
    x[(f < 100) | (f >= 8000)] = 0
    x /= np.sqrt(1 + (f / 500) ** 2)
    y = np.fft.irfft(x, n)
    m = np.fft.rfft(rng.standard_normal(n))
    m[f >= 6] = 0
    m[0] = 0
    env = np.fft.irfft(m, n)
    y *= np.exp(1.2 * env / np.sqrt(np.mean(env ** 2)))
    return 0.25 * y / np.sqrt(np.mean(y ** 2))


def harmonic(rng, n=SCENE):
    """30 partials of 172 Hz falling as 1/n, random phases."""
    t = np.arange(n) / RATE
    y = sum(np.sin(2 * math.pi * 172.27 * h * t + rng.uniform(0, 2 * math.pi)) / h for h in range(1, 31))
    return 0.25 * y / np.sqrt(np.mean(y ** 2))


def click_train(n=SCENE, every=8192, offset=1000, rms=0.25):
    y = np.zeros(n)
    y[offset::every] = rms * math.sqrt(every)
    return y


def scene_bformat(sources, at, dirs):
    b = np.zeros((4, len(sources[0])))
    for s, m in zip(sources, at):
        b += np.outer(bformat(dirs[m]), s)
    return b.astype(np.float32).astype(float)


def equalised(ir, dirs):
    """The set's HRIRs after its diffuse-field equalisation: the mean power
    of both ears over the sphere (each direction for its share of it),
    smoothed over a third of an octave, inverted with at most 30 dB of lift,
    at minimum phase; n = twice the IRs' length (a power of two) taps."""
    n = max(256, 1 << int(math.ceil(math.log2(2 * ir.shape[2]))))
    h = np.fft.rfft(ir, n, axis=-1)
    df = area_weights(dirs) @ (0.5 * np.sum(np.abs(h) ** 2, axis=1))
    k = np.arange(len(df))
    lo = np.maximum(1, np.floor(k / 2 ** (1 / 6))).astype(int)
    hi = np.minimum(len(df) - 1, np.ceil(k * 2 ** (1 / 6))).astype(int)
    cum = np.concatenate([[0], np.cumsum(df)])
    smooth = np.where(k == 0, df, (cum[hi + 1] - cum[lo]) / np.maximum(1, hi - lo + 1))
    mag = 1 / np.sqrt(np.maximum(smooth, 1e-3 * smooth.max()))
    c = np.fft.irfft(np.log(mag), n)
    fold = np.zeros(n)
    fold[0], fold[n // 2] = c[0], c[n // 2]
    fold[1:n // 2] = 2 * c[1:n // 2]
    eq = np.exp(np.fft.rfft(fold))
    return np.fft.irfft(h * eq, n, axis=-1)


def scene_truth(sources, at, ir):
    n = len(sources[0])
    out = np.zeros((2, n))
    for s, m in zip(sources, at):
        for e in (0, 1):
            out[e] += np.convolve(s, ir[m, e])[:n]
    return out


def frames(x, n=2048, start=16384):
    """Spectra of Hann windows of x (... x samples), half overlapping."""
    w = np.hanning(n)
    starts = range(start, x.shape[-1] - n + 1, n // 2)
    return np.stack([np.fft.rfft(x[..., s:s + n] * w, axis=-1) for s in starts], axis=-2)


def project(ears, sources):
    """Each source's transfer to each ear by least squares onto the dry
    sources, bin by bin (2 x S x bins), the sources' powers (S x bins) and
    what no source explains, dB against the ears' power 200 Hz - 16 kHz."""
    S = frames(np.asarray(sources))          # S x F x bins
    E = frames(ears)                         # 2 x F x bins
    Rss = np.einsum("jfk,ifk->kij", S, np.conj(S))      # bins x S x S: sum S_j conj(S_i) at [i, j]
    Rse = np.einsum("efk,ifk->kei", E, np.conj(S))      # bins x 2 x S
    load = 1e-9 * np.trace(Rss, axis1=1, axis2=2).real[:, None, None] * np.eye(len(sources)) + 1e-30
    H = np.linalg.solve(Rss + load, np.transpose(Rse, (0, 2, 1)))  # bins x S x 2
    H = np.transpose(H, (2, 1, 0))                                  # 2 x S x bins
    res = E - np.einsum("eik,ifk->efk", H, S)
    lo, hi = edges((200, 16000), 2048)
    unexplained = db(np.sum(np.abs(res[..., lo:hi]) ** 2) / np.sum(np.abs(E[..., lo:hi]) ** 2))
    power = np.sum(np.abs(S) ** 2, axis=1)
    return H, power, float(unexplained)


def source_cues(H, power, i):
    """ITD (s) and octave ILDs (NaN where the source has next to no power)."""
    hl, hr = H[0, i] * np.sqrt(power[i]), H[1, i] * np.sqrt(power[i])
    itd = float(itds(hl[None, :], hr[None, :], 2048)[0])
    bands = [octave(f) for f in OCTAVES]
    pl = band_powers(np.abs(hl) ** 2, 2048, bands)
    pr = band_powers(np.abs(hr) ** 2, 2048, bands)
    pp = band_powers(power[i], 2048, bands)
    ild = db(pl) - db(pr)
    ild[pp < 1e-3 * pp.max()] = np.nan
    return itd, ild


def scene_errors(rec, truth, sources):
    """Per mode: each source's (ITD error us, mean |ILD error| dB), the
    unexplained part and the mix's 500 Hz coherence; the same two for the truth."""
    Ht, pt, ut = project(truth, sources)
    tc = [source_cues(Ht, pt, i) for i in range(len(sources))]
    out = {"truth": {"unexplained": ut, "coherence": mix_coherence(truth)}}
    for mode in MODES:
        ears = scene_ears(rec, mode)
        H, p, u = project(ears, sources)
        errs = []
        for i in range(len(sources)):
            itd, ild = source_cues(H, p, i)
            ok = ~np.isnan(tc[i][1])
            errs.append((1e6 * (itd - tc[i][0]), float(np.mean(np.abs(ild[ok] - tc[i][1][ok])))))
        out[mode] = {"sources": errs, "unexplained": u, "coherence": mix_coherence(ears)}
    return out


def mix_coherence(ears):
    sp = [welch(ears[0], ears[0]), welch(ears[1], ears[1]), welch(ears[0], ears[1])]
    return float(coherence(*sp, [octave(500)], WELCH)[0])


def diffuse_at(dirs, count):
    """The measurements nearest to `count` directions spread over the sphere."""
    return [int(np.argmax(dirs @ u)) for u in spread(count)]


def burst_slices(ears, length=32768, period=65536, n=SCENE):
    """Energy after each burst ends and after it starts, dB against its
    steady level: slices 0-5/5-10/10-20/20-40/40-80 ms after the end,
    0-5/5-10/10-20/20-40 after the start (averaged over the bursts from
    the second on)."""
    p = np.sum(ears.astype(float) ** 2, axis=0)
    ms = RATE / 1000
    steady, end, start = 0, np.zeros(5), np.zeros(4)
    after, since = (0, 5, 10, 20, 40, 80), (0, 5, 10, 20, 40)
    for b0 in range(period, n - period + 1, period):
        off = b0 + length
        steady += np.mean(p[b0 + 8192:off - 1024])
        end += [np.mean(p[off + int(after[j] * ms):off + int(after[j + 1] * ms)]) for j in range(5)]
        start += [np.mean(p[b0 + int(since[j] * ms):b0 + int(since[j + 1] * ms)]) for j in range(4)]
    return list(db(end / steady)), list(db(start / steady))


CLICKS = range(49152, SCENE - 16384, 65536)  # where the click scene's clicks are


def click_scenes(dirs):
    """A click at +45 over noise from -60 and diffuse sound (32 sources):
    the B-format of the background alone, of the clicks alone and of both."""
    rng = np.random.default_rng(45)
    at = diffuse_at(dirs, 32) + [horizontal(dirs, -60)]
    bg = [rng.standard_normal(SCENE) * 0.125 / math.sqrt(32) for _ in range(32)] + [0.175 * rng.standard_normal(SCENE)]
    click = np.zeros(SCENE)
    click[list(CLICKS)] = 2.0
    b, c = scene_bformat(bg, at, dirs), scene_bformat([click], [horizontal(dirs, 45)], dirs)
    return {"background": b, "click": c, "both": b + c}


def click_change(ears):
    """What the clicks change in the rendering of the rest (both less each
    alone) in slices of 5 ms every 2.5 ms within 200 ms of each click,
    against the background's level there, dB: the most outside the 5 ms
    around the clicks, and the slices 5.8 ms before and 23 ms after."""
    change = ears["both"] - ears["background"] - ears["click"]
    ms, half = RATE / 1000, int(2.5 * RATE / 1000)
    rel = lambda mid: db(np.sum(change[:, mid - half:mid + half] ** 2)
                         / np.sum(ears["background"][:, mid - half:mid + half] ** 2))
    worst = max(rel(tc + d) for tc in CLICKS for d in range(-int(200 * ms), int(200 * ms), half) if abs(d) >= 2 * half)
    return worst, [max(rel(tc + int(at * ms)) for tc in CLICKS) for at in (-5.8, 23.0)]


def ild_track(ears):
    """Broadband ILD (1.5 - 8 kHz) in Hann windows of 512 samples every 64."""
    w = np.hanning(512)
    starts = np.arange(0, ears.shape[1] - 512 + 1, 64)
    idx = starts[:, None] + np.arange(512)[None, :]
    spectra = np.fft.rfft(ears[:, idx] * w, 1024, axis=-1)
    lo, hi = int(1500 * 1024 / RATE), int(8000 * 1024 / RATE)
    p = np.sum(np.abs(spectra[..., lo:hi]) ** 2, axis=-1)
    return db(p[0]) - db(p[1])


def lag_ms(track, ref, skip=256):
    """How far track lags behind ref (ms): the peak of their
    cross-correlation within +-40 windows, interpolated."""
    a, r = track[skip:] - np.mean(track[skip:]), ref[skip:] - np.mean(ref[skip:])
    n = len(a)
    c = {lag: float(np.dot(a[max(0, lag):n + min(0, lag)], r[max(0, -lag):n - max(0, lag)])) for lag in range(-41, 42)}
    best = max(range(-40, 41), key=lambda l: c[l])
    y0, y1, y2 = c[best - 1], c[best], c[best + 1]
    den = y0 - 2 * y1 + y2
    return (best + (0.5 * (y0 - y2) / den if den < 0 else 0)) * 64 * 1000 / RATE


def sweep(dirs, ir, speed, rng):
    """Noise going round the horizon at `speed` degrees a second: its
    B-format and its truth (each sample through the HRIR of the measurement
    on the horizon nearest to where the source is then)."""
    s = rng.standard_normal(SCENE) * 0.25
    a = np.radians(speed) * np.arange(SCENE) / RATE
    b = np.stack([0.707 * s, np.cos(a) * s, np.sin(a) * s, 0 * s]).astype(np.float32).astype(float)
    horizon = [horizontal(dirs, az) for az in range(0, 360, 1)]
    near = np.array(horizon)[np.round(np.degrees(a)).astype(int) % 360]
    truth = np.zeros((2, SCENE))
    for m in np.unique(near):
        part = np.where(near == m, s, 0)
        for e in (0, 1):
            truth[e] += np.convolve(part, ir[m, e])[:SCENE]
    return b, truth


REFLECTIONS = ((3, -40, 0.6), (5, 110, 0.5), (7, 160, 0.45), (9, -120, 0.4),
               (12, 70, 0.35), (15, -80, 0.3), (19, 200, 0.3), (24, 10, 0.25))  # ms, azimuth, gain


def room(dirs, rng):
    """Bursts of speech-like noise from 30 degrees left (on for 16384
    samples of every 32768), REFLECTIONS, and a tail from 48 measured
    directions spread over the sphere, each the bursts through its own
    noise decaying 60 dB in 0.4 s from 20 ms on: (sources, directions)."""
    dry = speech_like(rng) * ((np.arange(SCENE) % 32768) < 16384)
    srcs, at = [dry], [horizontal(dirs, 30)]
    for ms, az, g in REFLECTIONS:
        d = int(ms * RATE / 1000)
        srcs.append(g * np.concatenate([np.zeros(d), dry[:-d]]))
        at.append(horizontal(dirs, az))
    start, length = int(0.02 * RATE), int(0.5 * RATE)
    decay = 10 ** (-3.0 * np.arange(length) / (0.4 * RATE)) * 0.04 / math.sqrt(48)
    for m in diffuse_at(dirs, 48):
        taps = np.concatenate([np.zeros(start), rng.standard_normal(length) * decay])
        srcs.append(np.fft.irfft(np.fft.rfft(dry, 2 * SCENE) * np.fft.rfft(taps, 2 * SCENE), 2 * SCENE)[:SCENE])
        at.append(m)
    return srcs, at


def tail(ears):
    """The ears' level (dB) and octave coherence in the room's tail: from
    30 ms after each burst ends to the next burst, the first burst left out."""
    segs = [ears[:, off + int(0.03 * RATE):off + 16384] for off in range(16384 + 32768, SCENE, 32768)]
    level = [float(db(sum(np.sum(s[e].astype(float) ** 2) for s in segs))) for e in (0, 1)]
    w = np.hanning(2048)
    X = [np.concatenate([np.fft.rfft(np.stack([s[e, a:a + 2048] * w for a in range(0, s.shape[1] - 2048 + 1, 1024)]), axis=-1)
                         for s in segs]) for e in (0, 1)]
    sp = [np.sum(np.abs(X[0]) ** 2, axis=0), np.sum(np.abs(X[1]) ** 2, axis=0), np.sum(X[0] * np.conj(X[1]), axis=0)]
    return level, list(coherence(*sp, [octave(f) for f in OCTAVES], 2048))


def measure_scenes(build=None):
    """Every scene's figures, both modes beside the truth."""
    global BUILD
    if build:
        BUILD = build
    dirs, raw = read_set()
    ir = equalised(raw, dirs)
    rng = np.random.default_rng(34)
    jobs = {}
    a_src = speech_like(rng)
    for sep, lvl in SEPARATIONS:
        srcs = [a_src, speech_like(rng) * 10 ** (lvl / 20)]
        at = [horizontal(dirs, 30), horizontal(dirs, 30 - sep)]
        jobs[("two", sep, lvl)] = (srcs, at)
    mix = [speech_like(rng), harmonic(rng), click_train(), 0.125 * rng.standard_normal(SCENE)]
    jobs[("mix",)] = (mix, [horizontal(dirs, az) for _, az in MIX])
    burst_at = diffuse_at(dirs, 32)
    gate = (np.arange(SCENE) % 65536) < 32768
    jobs[("burst",)] = ([rng.standard_normal(SCENE) * 0.25 / math.sqrt(32) * gate for _ in burst_at], burst_at)
    jobs[("room",)] = room(dirs, rng)
    runs = {k: render_bformat(scene_bformat(srcs, at, dirs)) for k, (srcs, at) in jobs.items()}
    sweeps = {sp: sweep(dirs, ir, sp, rng) for sp in (90, 360)}
    runs.update({("sweep", sp): render_bformat(b) for sp, (b, _) in sweeps.items()})
    runs.update({("click", k): render_bformat(b) for k, b in click_scenes(dirs).items()})
    rec = {k: collect(r) for k, r in runs.items()}
    res = {"two": {}, "sweep": {}}
    res["click"] = {m: click_change({k: scene_ears(rec[("click", k)], m) for k in ("background", "click", "both")})
                    for m in MODES}
    for k, (srcs, at) in jobs.items():
        truth = scene_truth(srcs, at, ir)
        if k[0] == "two":
            res["two"][k[1:]] = scene_errors(rec[k], truth, srcs)
        elif k[0] == "mix":
            res["mix"] = scene_errors(rec[k], truth, srcs)
        elif k[0] == "room":
            res["room"] = {"truth": tail(truth)}
            res["room"].update({m: tail(scene_ears(rec[k], m)) for m in MODES})
        else:
            res["burst"] = {"truth": burst_slices(truth)}
            res["burst"].update({m: burst_slices(scene_ears(rec[k], m)) for m in MODES})
    for sp, (_, truth) in sweeps.items():
        ref = ild_track(truth)
        res["sweep"][sp] = {m: lag_ms(ild_track(scene_ears(rec[("sweep", sp)], m)), ref) for m in MODES}
    return res


def scenes_table(res):
    """The scenes' figures as Markdown tables."""
    cue = lambda e: "%+.0f µs / %.1f dB" % e
    rows = ["| B from A | B's level | A linear | A sharp | B linear | B sharp | unexplained: truth / linear / sharp |",
            "|---|---|---|---|---|---|---|"]
    for (sep, lvl), r in sorted(res["two"].items(), key=lambda kv: (kv[0][1] != 0, kv[0][0])):
        rows.append("| %d° | %+d dB | %s | %s | %s | %s | %.1f / %.1f / %.1f dB |" % (
            sep, lvl, cue(r["linear"]["sources"][0]), cue(r["sharp"]["sources"][0]),
            cue(r["linear"]["sources"][1]), cue(r["sharp"]["sources"][1]),
            r["truth"]["unexplained"], r["linear"]["unexplained"], r["sharp"]["unexplained"]))
    rows += ["", "| source of four | linear | sharp |", "|---|---|---|"]
    m = res["mix"]
    for i, (name, az) in enumerate(MIX):
        rows.append("| %s at %+d° | %s | %s |" % (name, az, cue(m["linear"]["sources"][i]), cue(m["sharp"]["sources"][i])))
    rows.append("| unexplained (the truth %.1f dB) | %.1f dB | %.1f dB |"
                % (m["truth"]["unexplained"], m["linear"]["unexplained"], m["sharp"]["unexplained"]))
    rows.append("| 500 Hz coherence of the mix (the truth %.2f) | %.2f | %.2f |"
                % (m["truth"]["coherence"], m["linear"]["coherence"], m["sharp"]["coherence"]))
    b = res["burst"]
    rows += ["", "| diffuse burst | after it ends: 0–5 / 5–10 / 10–20 / 20–40 / 40–80 ms | after it starts: 0–5 / 5–10 / 10–20 / 20–40 ms |",
             "|---|---|---|"]
    fmt = lambda v: " / ".join("%.1f" % x if x > -100 else "below −100" for x in v)
    for k in ("truth",) + MODES:
        rows.append("| %s | %s dB | %s dB |" % (k, fmt(b[k][0]), fmt(b[k][1])))
    r = res["room"]
    rows += ["", "| a room's tail | level against the truth's, left / right | coherence in octaves %s kHz |"
             % ", ".join("%g" % (f / 1000) for f in OCTAVES), "|---|---|---|"]
    for k in ("truth",) + MODES:
        rows.append("| %s | %s | %s |" % (k, "%+.1f / %+.1f dB" % tuple(a - b for a, b in zip(r[k][0], r["truth"][0])),
                                          series(r[k][1], "%.2f")))
    rows += ["", "| sweep | linear | sharp |", "|---|---|---|"]
    for sp, r in sorted(res["sweep"].items()):
        rows.append("| %d°/s: behind the source | %.1f ms | %.1f ms |" % (sp, r["linear"], r["sharp"]))
    c = res["click"]
    rows += ["", "| a click over a background: what it changes of the rest | linear | sharp |", "|---|---|---|"]
    for i, label in enumerate(("5.8 ms before it", "23 ms after it")):
        rows.append("| %s | %.1f dB | %.1f dB |" % (label, c["linear"][1][i], c["sharp"][1][i]))
    rows.append("| the most, outside the 5 ms around it | %.1f dB | %.1f dB |" % (c["linear"][0], c["sharp"][0]))
    return "\n".join(rows)


def front_back(dirs, level, set_level):
    """The front/back cue: for each direction in front and its mirror image
    behind (within 2 degrees), the third-octave levels of each ear in front
    less those behind, 1 kHz - 16 kHz; the correlation of the mode's with
    the set's over every pair, ear and band."""
    mirror = dirs * np.array([-1, 1, 1])
    front = np.where(dirs[:, 0] > math.sin(math.radians(10)))[0]
    c = mirror[front] @ dirs.T
    back = np.argmax(c, axis=1)
    ok = c[np.arange(len(front)), back] >= math.cos(math.radians(2))
    f, b = front[ok], back[ok]
    sel = [k for k, fc in enumerate(THIRDS_ALL) if fc >= 1000]
    ours = (level[f] - level[b])[..., sel].ravel()
    theirs = (set_level[f] - set_level[b])[..., sel].ravel()
    return float(np.corrcoef(ours, theirs)[0, 1])


# ------------------------------------------------------------------ the table

def pair(v, unit, fmt="%.1f"):
    return (fmt + " / " + fmt + " %s") % (v[0], v[1], unit)


def series(v, fmt="%.0f"):
    return ", ".join((fmt % x).replace("-0.00", "0.00") for x in v)


def table(res):
    """The figures of both modes as a Markdown table."""
    lin, sh = res["linear"], res["sharp"]
    oct_names = ", ".join("%g" % (f / 1000) if f >= 1000 else "%d" % f for f in OCTAVES)
    rows = [("case", "measure", "aim", "linear", "sharp"), ("---",) * 5]
    n = res["directions"]
    rows += [
        ("a plane wave of noise from each of the set's %d directions" % n,
         "ILD error in octaves 250 Hz – 16 kHz, median / 95th percentile", "≤ 1.0 / 3.0 dB",
         pair(lin["ild"], "dB"), pair(sh["ild"], "dB")),
        ("", "ITD error, median / 95th percentile", "≤ 30 / 100 µs",
         pair(lin["itd"], "µs", "%.0f"), pair(sh["itd"], "µs", "%.0f")),
        ("", "colouration above 6 kHz, median / 95th percentile", "95th ≤ 4 dB",
         pair(lin["colour_high"], "dB"), pair(sh["colour_high"], "dB")),
        ("", "colouration in third octaves 200 Hz – 16 kHz, median / 95th percentile", "",
         pair(lin["colour_all"], "dB"), pair(sh["colour_all"], "dB")),
        ("", "ILD at 8 and 16 kHz below the set's, sources within 25° of an ear (median)", "",
         "%.1f, %.1f dB" % (lin["compressed"][8000], lin["compressed"][16000]),
         "%.1f, %.1f dB" % (sh["compressed"][8000], sh["compressed"][16000])),
        ("", "front/back cue: level in front less behind, each ear, third octaves 1 – 16 kHz, "
             "correlation with the set's", "", "%.2f" % lin["frontback"], "%.2f" % sh["frontback"]),
        ("elevation 0, 0° to 90° left in steps of 15° (the set: %s µs)" % series(res["set_horizon"]),
         "ITD", "rising, ≥ 600 µs at 90°", series(lin["horizon"]) + " µs", series(sh["horizon"]) + " µs"),
        ("diffuse noise: %d uncorrelated sources spread over the sphere" % DIFFUSE,
         "level against the linear mode's, third octaves 200 Hz – 16 kHz", "within ±1.5 dB",
         "0", "%+.1f … %+.1f dB" % sh["diffuse_level"]),
        ("", "interaural coherence in octaves %s kHz (the set's own: %s)" % (oct_names, series(res["set_coherence"], "%.2f")),
         "within 0.15 of the set's", series(lin["coherence"], "%.2f"), series(sh["coherence"], "%.2f")),
    ]
    for name in sorted(TWO):
        az, (lo, hi) = TWO[name]
        _, fcs, own, _ = lin["two"][name]
        where = "%g° %s" % (abs(az), "left" if az > 0 else "right")
        rows.append(("two sources 60° apart at once" if name == "A" else "",
                     "noise %g – %g kHz from %s: ILD at %s Hz (its own: %s dB)"
                     % (lo / 1000, hi / 1000, where, ", ".join(map(str, fcs)), series(own, "%.1f")),
                     "its side, within 3 dB of its own",
                     series(lin["two"][name][3], "%.1f") + " dB", series(sh["two"][name][3], "%.1f") + " dB"))
    rows.append(("latency", "delay against plain convolution (the peak of the left ears' cross-correlation, "
                 "a source straight ahead)", "≤ 512 + 64 samples", "%d samples" % lin["latency"],
                 "%d samples" % sh["latency"]))
    return "\n".join("| " + " | ".join(r) + " |" for r in rows)


if __name__ == "__main__":
    if not in_debian_python():
        sys.exit("needs numpy and h5py (python3-numpy, python3-h5py)")
    build = sys.argv[1] if len(sys.argv) > 1 else None
    print(table(measure(build)))
    print()
    print(scenes_table(measure_scenes(build)))
