"""ambiX files and UHJ stereo in real Pd.

The file tests run Pd in real time (no -batch): writesf~ writes from a
thread of its own, which needs wall-clock time between "stop" and the quit
that batch mode's logical time does not give it. Each takes about two
seconds.
"""

import math
import os
import pwd
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BUILD, SOURCE, Patch, pd_for_others, pd_program, read_wav  # noqa: E402

EXAMPLE = os.path.join(SOURCE, "examples", "orbalib~-ambix-file.pd")
BAD = ("couldn't create", "error", "bad arguments", "no method", "connection failed")


def library_copy(folder):
    """The built library and its abstractions copied into `folder`: another
    user may not read the build folder (a checkout in root's home, mode 700)."""
    for name in os.listdir(BUILD):
        if name.startswith("orbalib~.") or name.endswith(".pd"):
            shutil.copy(os.path.join(BUILD, name), folder)
    return folder


def run_realtime(patches, cwd, user=None, home=None, library=BUILD):
    """Opens the patches in Pd running in real time (as another user, given
    one, with HOME at home) with the library from the folder `library`;
    returns the console. The other user gets a Pd it can reach."""
    copy = tempfile.mkdtemp(prefix="orbalib-pd-")
    os.chmod(copy, 0o755)
    try:
        cmd = pd_program("-nrt", "-noprefs", "-nosound", "-nogui",
                         "-path", os.path.abspath(library), "-lib", "orbalib~",
                         pd=pd_for_others(copy) if user else None)
        if user:
            gid = pwd.getpwnam(user).pw_gid
            cmd = ["setpriv", "--reuid=" + user, "--regid=%d" % gid, "--clear-groups"] + cmd
        for p in patches:
            cmd += ["-open", p]
        env = dict(os.environ, HOME=home) if home else None
        proc = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, env=env)
        return proc.stderr
    finally:
        shutil.rmtree(copy, ignore_errors=True)


def read_caf(path):
    """Channels of an uncompressed float CAF file and its description."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"caff":
        raise ValueError(path + ": not a CAF file")
    pos, desc, frames = 8, None, b""
    while pos + 12 <= len(data):
        kind = data[pos:pos + 4]
        size = struct.unpack(">q", data[pos + 4:pos + 12])[0]
        body = data[pos + 12:] if size < 0 else data[pos + 12:pos + 12 + size]
        if kind == b"desc":
            rate, fmt, flags, bpp, fpp, chans, bits = struct.unpack(">d4sIIIII", body[:32])
            desc = dict(rate=rate, format=fmt, flags=flags, channels=chans, bits=bits)
        elif kind == b"data":
            frames = body[4:]  # after the edit count
        if size < 0:
            break
        pos += 12 + size
    if desc["format"] != b"lpcm" or not desc["flags"] & 1 or desc["bits"] != 32:
        raise ValueError(path + ": not 32-bit float PCM")
    order = "<" if desc["flags"] & 2 else ">"
    values = struct.unpack(order + "%df" % (len(frames) // 4), frames)
    n = desc["channels"]
    return desc, [list(values[c::n]) for c in range(n)]


def tabwritten(v):
    """What tabwrite~ stores for v: 0 below about 1.08e-19 and above 3.7e19."""
    return 0.0 if abs(v) < 2.0 ** -63 or abs(v) > 2.0 ** 65 else v


def ambix_info(path):
    tool = shutil.which("ambix-info")
    if not tool:
        return None
    return subprocess.run([tool, path], capture_output=True, text=True).stdout


def driver(workdir, steps):
    """A patch that switches DSP on and then sends each (ms, message) at that
    time after opening; the last step should quit."""
    lines = ["#N canvas 0 0 400 300 12;", "#X obj 10 10 loadbang;", "#X msg 10 35 \\; pd dsp 1;"]
    cons = ["#X connect 0 0 1 0;"]
    for ms, message in steps:
        n = len(lines) - 1
        lines.append("#X obj 10 60 delay %d;" % ms)
        lines.append("#X msg 10 85 \\; %s;" % message)
        cons += ["#X connect 0 0 %d 0;" % n, "#X connect %d 0 %d 0;" % (n, n + 1)]
    path = os.path.join(workdir, "driver.pd")
    with open(path, "w") as f:
        f.write("\n".join(lines + cons) + "\n")
    return path


# The tone of the example: 45 degrees to the left, 45 up. ambiX SN3D of that
# direction relative to ACN0: ACN1 sin 45 cos 45, ACN2 sin 45, ACN3 cos 45 cos 45,
# over this library's W of 0.707 times √2.
W_FULL = 0.707 * math.sqrt(2)
LEFT_UP = [1.0, 0.5 / W_FULL, 0.70710678 / W_FULL, 0.5 / W_FULL]


class AmbixFile(unittest.TestCase):
    def setUp(self):
        # Under /tmp, which another user can reach whatever TMPDIR says.
        self.dir = tempfile.mkdtemp(prefix="orbalib-ambix-", dir="/tmp" if os.path.isdir("/tmp") else None)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def check_ambix_file(self, path, frames_at_least):
        info = ambix_info(path)
        if info is not None:
            self.assertIn("Ambisonics channels\t: 4", info, info)
            self.assertIn("(BASIC)", info, info)
        desc, chans = read_caf(path)
        self.assertEqual(desc["channels"], 4)
        self.assertEqual(desc["rate"], 44100)
        self.assertGreaterEqual(len(chans[0]), frames_at_least)
        return chans

    def test_the_example_writes_and_reads_an_ambix_file(self):
        # Installed for every user: the example's folder is not the user's to
        # write, the home folder is. As root, Pd runs as nobody (root writes
        # anywhere); otherwise the folder is made read-only. The library is
        # installed beside it, where the example's [declare -path ..] looks,
        # readable by every user wherever the checkout is.
        folder, home = os.path.join(self.dir, "installed"), os.path.join(self.dir, "home")
        os.makedirs(folder)
        os.makedirs(home)
        patch = os.path.join(folder, os.path.basename(EXAMPLE))
        shutil.copy(EXAMPLE, patch)
        library = library_copy(self.dir)
        steps = [(100, "orbalib-ambix-write bang"), (1100, "orbalib-ambix-stop bang"),
                 (1500, "orbalib-ambix-read bang"), (1600, "orbalib-ambix-play bang"),
                 (1800, "pd quit")]
        run = driver(folder, steps)
        user = None
        if os.geteuid() == 0:
            user = "nobody"
            os.chmod(self.dir, 0o755)
            shutil.chown(home, user)
        os.chmod(folder, 0o555)
        try:
            console = run_realtime([patch, run], folder, user, home, library)
        finally:
            os.chmod(folder, 0o755)
        self.assertEqual([l for l in console.splitlines() if any(b in l for b in BAD)], [], console)
        self.assertIn("ambix-file: symbol %s/orbalib-field.caf" % home, console)
        read = [l for l in console.splitlines() if l.startswith("ambix-read:")]
        self.assertEqual(len(read), 1, console)
        self.assertGreater(float(read[0].split()[1]), 0.8 * 44100)
        chans = self.check_ambix_file(os.path.join(home, "orbalib-field.caf"), 0.8 * 44100)
        # Past the glide: every channel is the tone in the proportion of the
        # direction's spherical harmonics.
        for i in range(len(chans[0]) - 2000, len(chans[0])):
            if abs(chans[0][i]) > 0.02:
                for k in range(1, 4):
                    self.assertAlmostEqual(chans[k][i] / chans[0][i], LEFT_UP[k], delta=1e-5)

    def test_the_file_holds_the_field_exactly_and_reads_back_to_bformat(self):
        # orbapan~ -> orba2ambix~ -> writesf~ 4, with the ambiX channels and
        # the B-format captured beside; then soundfiler reads the file back.
        n = 32768
        lines = ["#N canvas 0 0 600 400 12;"]

        def add(text):
            lines.append(text)
            return len(lines) - 2

        load = add("#X obj 10 10 loadbang;")
        trig = add("#X obj 10 35 t b b b;")
        noise = add("#X obj 200 10 noise~;")
        tone = add("#X obj 300 10 osc~ 523;")
        pan = add("#X obj 200 60 orbapan~;")
        dirs = add("#X msg 300 35 azl 0.3 \\, ell 0.6 \\, azr 0.8 \\, elr 0.35;")
        to = add("#X obj 200 110 orba2ambix~;")
        wr = add("#X obj 200 160 writesf~ 4;")
        opn = add("#X msg 300 135 open -caf -bytes 4 field \\, start;")
        caps = []
        for k in range(8):
            add("#X obj 10 %d table c%d %d;" % (200 + 20 * k, k, n))
            caps.append(add("#X obj 100 %d tabwrite~ c%d;" % (200 + 20 * k, k)))
        dsp = add("#X msg 10 60 \\; pd dsp 1;")
        stop_at = add("#X obj 400 60 delay 900;")
        stop = add("#X msg 400 85 stop;")
        read_at = add("#X obj 400 110 delay 1300;")
        rd = add("#X msg 400 135 read -resize field.caf r0 r1 r2 r3;")
        sf = add("#X obj 400 160 soundfiler;")
        for k in range(4):
            add("#X obj 500 %d table r%d;" % (200 + 20 * k, k))
        wout = add("#X msg 400 185 write -bytes 4 -wave back.wav r0 r1 r2 r3 \\, "
                   "write -bytes 4 -wave caps.wav c0 c1 c2 c3 c4 c5 c6 c7;")
        sf2 = add("#X obj 400 260 soundfiler;")
        quit_at = add("#X obj 400 210 delay 1500;")
        quit_ = add("#X msg 400 235 \\; pd quit;")
        cons = [(load, 0, trig, 0), (trig, 2, dirs, 0), (dirs, 0, pan, 0), (trig, 1, opn, 0),
                (opn, 0, wr, 0), (trig, 0, dsp, 0), (noise, 0, pan, 1), (tone, 0, pan, 0),
                (load, 0, stop_at, 0), (stop_at, 0, stop, 0), (stop, 0, wr, 0),
                (load, 0, read_at, 0), (read_at, 0, rd, 0), (rd, 0, sf, 0), (sf, 0, wout, 0), (wout, 0, sf2, 0),
                (load, 0, quit_at, 0), (quit_at, 0, quit_, 0)]
        for k in range(4):
            cons += [(pan, k, to, k), (to, k, wr, k), (to, k, caps[k], 0), (pan, k, caps[4 + k], 0)]
        for c in caps:
            cons.append((trig, 1, c, 0))
        patch = os.path.join(self.dir, "field.pd")
        with open(patch, "w") as f:
            f.write("\n".join(lines + ["#X connect %d %d %d %d;" % c for c in cons]) + "\n")
        console = run_realtime([patch], self.dir)
        self.assertEqual([l for l in console.splitlines() if any(b in l for b in BAD)], [], console)

        in_file = self.check_ambix_file(os.path.join(self.dir, "field.caf"), 30000)
        back = read_wav(os.path.join(self.dir, "back.wav"))
        captured = read_wav(os.path.join(self.dir, "caps.wav"))
        m = min(len(in_file[0]), n)
        # The file starts with the first block the captures start with, and
        # holds what tabwrite~ saw (which stores 0 for the 1e-20 offsets);
        # soundfiler reads it back as it is.
        for k in range(4):
            self.assertEqual([tabwritten(v) for v in in_file[k][:m]], captured[k][:m], "ACN%d in the file" % k)
            self.assertEqual(back[k][:m], in_file[k][:m], "ACN%d read back by soundfiler" % k)

        # The channels read back, through orbafromambix~: X, Y, Z to the bit,
        # W within one float step.
        p = Patch()
        frm = p.obj("orbafromambix~")
        for k in range(4):
            p.feed(frm, k, back[k][:m])
        outs = [p.capture(frm, k, m) for k in range(4)]
        r = p.run(m)
        self.assertEqual(r.failures(), [], r.console)
        for k in (1, 2, 3):
            self.assertEqual(r.signals[outs[k]], captured[4 + k][:m], "BFORMAT"[k + 1])
        for a, b in zip(r.signals[outs[0]], captured[4][:m]):
            self.assertLessEqual(abs(a - b), abs(b) * 2 ** -23 + 1e-45)


class Uhj(unittest.TestCase):
    def test_a_tone_from_orbapan_encodes_and_decodes_to_its_side(self):
        n, rate, freq = 32768, 44100, 1000.0
        tone = [0.5 * math.sin(2 * math.pi * freq * i / rate) for i in range(n)]
        p = Patch()
        cases = [(0.75, 90.0, 14.88), (0.25, -90.0, -14.88), (0.5, 180.0, 0.0)]
        got = []
        for azl, azimuth, db in cases:
            pan = p.obj("orbapan~")
            p.send(pan, "azl %g" % azl)
            p.feed(pan, 0, tone)
            enc, dec = p.obj("orba2uhj~"), p.obj("orbafromuhj~")
            for k in range(4):
                p.connect(pan, k, enc, k)
            p.connect(enc, 0, dec, 0)
            p.connect(enc, 1, dec, 1)
            got.append(([p.capture(enc, k, n) for k in range(2)],
                        [p.capture(dec, k, n) for k in range(3)]))
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        tail = slice(n // 2, n)
        for (azl, azimuth, db), (lr, wxy) in zip(cases, got):
            left, right = (r.signals[t][tail] for t in lr)
            level = 10 * math.log10(sum(v * v for v in left) / sum(v * v for v in right))
            self.assertAlmostEqual(level, db, delta=0.2, msg=azl)
            w, x, y = (r.signals[t][tail] for t in wxy)
            ix = sum(a * b for a, b in zip(w, x))
            iy = sum(a * b for a, b in zip(w, y))
            err = (math.degrees(math.atan2(iy, ix)) - azimuth + 180) % 360 - 180
            self.assertLess(abs(err), 1, (azl, err))


if __name__ == "__main__":
    unittest.main()
