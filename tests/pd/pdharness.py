"""Runs small patches in real Pd, headless, and reads back what they did.

A test builds a Patch: the objects under test, signals fed into their inlets
(exact floats, through tables and tabplay~, or constants through sig~),
outlets captured with tabwrite~, and messages sent before the first block or
between any two blocks. run() writes the patch, plays it in
`pd -batch -nrt -noprefs -nosound` for the requested number of samples,
writes every captured table as 32-bit float WAV with soundfiler, quits, and
returns the console (stderr) and the captured signals.

tabwrite~ stores 0 for magnitudes below about 1e-19 and above about 3.7e19,
and for infinities and NaN, so a NaN output would pass for silence: every
capture also records a probe, 1 where the sample is NaN, 2 where it is
infinite or beyond 1e19, and Result.nonfinite() counts
those samples. Tiny offsets are checked in-process.
"""

import fcntl
import functools
import math
import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

BLOCK = 64
RATE = 44100

BUILD = os.environ.get("ORBALIB_BUILD") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build")
SOURCE = os.environ.get("ORBALIB_SOURCE") or os.path.join(os.path.dirname(__file__), "..", "..")
HELP = os.path.join(SOURCE, "help")


def project_version():
    """The version CMakeLists.txt's project() names: the one source of it."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read()).group(1)


VERSION = project_version()


# The Pd to run: `pd` on the path, or ORBALIB_PD, a command line such as
# "qemu-aarch64-static -L ROOT ROOT/usr/lib/puredata/bin/pd" (scripts/cross.sh
# runs the real-Pd tests with Debian's Pd for arm64 under emulation) or a Pd
# built from source (scripts/pd-builds.sh), which starts the GUI installed
# beside it. Every test that starts Pd, headless or with its GUI, starts it
# through pd_program().
PD = shlex.split(os.environ.get("ORBALIB_PD", "pd"))


# Set when the suite runs a second time, in another Pd (CTest's labels
# pd055 and pd64): what checks nothing of Pd's ran already, in the first.
AGAIN = os.environ.get("ORBALIB_PD_AGAIN") == "1"


def once(why):
    """Skips a test or a class in the second run: `why` says what it checks
    that does not depend on the Pd."""
    return unittest.skipIf(AGAIN, "ran with the first Pd: " + why)


# Set too in the run in Pd 0.55 with 32-bit floats (label pd055): the library
# is the very one the first run measured, only the Pd around it differs.
SAME_LIBRARY = AGAIN and os.environ.get("ORBALIB_PD_SAME_LIBRARY") == "1"


def measured_once(why):
    """Skips a test or a class in a second run on the same library: `why`
    says what it measures of the library's own numbers. The run on the
    library with 64-bit floats (pd64) measures them again."""
    return unittest.skipIf(SAME_LIBRARY, "measured with the first Pd, on the same library: " + why)


# Seconds a run of Pd (or a wait for what it says) may take before it
# counts as a hang: minutes, so that a loaded, emulated or two-core machine
# passes as a fast one does.
HANG = 600


def pd_program(*args, seconds=HANG, pd=None):
    """The command line that runs the chosen Pd (or `pd`, a copy of it) with
    these arguments, under `timeout` (a bound that means a hang) unless
    seconds is None."""
    return (["timeout", str(seconds)] if seconds else []) + (pd or PD) + list(args)


def pd_for_others(folder):
    """The chosen Pd's command line for running it as another user, whom
    only the permissions for everyone let in: PD when they reach it, else a
    copy of its installed tree in folder (a Pd built from source into root's
    home, which no one else enters)."""
    program = shutil.which(PD[-1])
    if program is None:
        return PD
    program = os.path.realpath(program)
    folders, d = [], os.path.dirname(program)
    while d != os.path.dirname(d):
        folders.append(d)
        d = os.path.dirname(d)
    if all(os.stat(d).st_mode & 0o001 for d in folders) and os.stat(program).st_mode & 0o001:
        return PD
    prefix = os.path.dirname(os.path.dirname(program))
    copy = os.path.join(folder, "pd")
    shutil.copytree(prefix, copy, ignore=shutil.ignore_patterns("doc", "include", "share"))
    for d, _, _ in os.walk(copy):
        os.chmod(d, 0o755)
    return PD[:-1] + [os.path.join(copy, os.path.relpath(program, prefix))]


@functools.lru_cache(maxsize=None)
def pd_version():
    """The chosen Pd's version, (0, 53, 1) say, from `pd -version`."""
    proc = subprocess.run(pd_program("-version"), capture_output=True, text=True)
    m = re.search(r"Pd-(\d+)\.(\d+)\.(\d+)", proc.stdout + proc.stderr)
    if not m:
        raise RuntimeError("%s -version says no version: %s" % (" ".join(PD), proc.stdout + proc.stderr))
    return tuple(int(g) for g in m.groups())


@functools.lru_cache(maxsize=None)
def pd_float_size():
    """The chosen Pd's float (and sample) size in bits, 32 or 64, as it says
    at start with -verbose; a Pd that says nothing has 32."""
    proc = subprocess.run(pd_program("-batch", "-nrt", "-noprefs", "-nosound", "-verbose", "-send", "pd quit"),
                          capture_output=True, text=True)
    m = re.search(r"float precision = (\d+) bits", proc.stdout + proc.stderr)
    return int(m.group(1)) if m else 32


def opens_in_this_pd(patch):
    """False for a patch that says in its title it needs Pd 0.54 or later
    (multichannel cords, [snake~]) when the chosen Pd is older."""
    with open(patch) as f:
        newer = "(Pd 0.54 and later)" in f.read(4096)
    return not newer or pd_version() >= (0, 54)


def needs_pd(*version):
    """Skips a test or a class unless the chosen Pd is at least this version:
    @needs_pd(0, 54) for what multichannel cords need."""
    have = pd_version()
    return unittest.skipUnless(have >= version, "needs Pd %s or later; this one is %s" %
                               (".".join(map(str, version)), ".".join(map(str, have))))


def pd_command(patch, path=None, lib=True, libs=("orbalib~",)):
    """Pd's command line; `path` is one folder or a list, `libs` the
    libraries loaded, in that order."""
    cmd = pd_program("-batch", "-nrt", "-noprefs", "-nosound")
    if path is None:
        path = BUILD
    for folder in ([path] if isinstance(path, str) else path or []):
        cmd += ["-path", os.path.abspath(folder)]
    if lib:
        for name in libs:
            cmd += ["-lib", name]
    return cmd + ["-open", patch]


def read_wav(path):
    """The float channels of a 32-bit float WAV, as Pd's soundfiler writes it
    (WAVE_FORMAT_EXTENSIBLE, which Python's wave module refuses), each as
    captured (as_captured)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    pos, channels, frames = 12, 1, b""
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            channels = struct.unpack("<H", body[2:4])[0]
            bits = struct.unpack("<H", body[14:16])[0]
            if bits != 32:
                raise ValueError(path + ": %d-bit samples" % bits)
        elif cid == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    values = struct.unpack("<%df" % (len(frames) // 4), frames)
    return [as_captured(list(values[c::channels])) for c in range(channels)]


def write_wav(path, channels):
    """A plain 32-bit float WAV (format 3) that soundfiler reads exactly."""
    frames = len(channels[0])
    inter = [channels[c][i] for i in range(frames) for c in range(len(channels))]
    body = struct.pack("<%df" % len(inter), *inter)
    fmt = struct.pack("<HHIIHH", 3, len(channels), RATE, RATE * 4 * len(channels),
                      4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def escape(text):
    return text.replace(";", "\\;").replace(",", "\\,")


def _bigorsmall32(v):
    """What Pd's 32-bit tabwrite~ stores as 0 (m_pd.h's PD_BIGORSMALL): a
    float whose binary exponent lies outside (-64, 64)."""
    bits = struct.unpack("<I", struct.pack("<f", v))[0]
    return (bits & 0x20000000) == ((bits >> 1) & 0x20000000)


def library_file():
    """The file of the library the chosen Pd loads from a folder holding
    both: orbalib~.pd_linux, or orbalib~.linux-amd64-64.so in a Pd with
    64-bit floats (which tries no other name)."""
    return "orbalib~.linux-amd64-64.so" if pd_float_size() == 64 else "orbalib~.pd_linux"


class Samples64(list):
    """A capture in Pd with 64-bit floats, equal to a list of samples that a
    32-bit Pd would give to within two float steps of the larger, or 1e-19:
    there the objects and Pd's own arithmetic run in double, so a sample may
    round to the float beside the one float arithmetic gives."""

    def __eq__(self, other):
        if not isinstance(other, list) or len(other) != len(self):
            return False
        for a, b in zip(self, other):
            if a == b or (a != a and b != b):
                continue
            if isinstance(a, float) and isinstance(b, float) and \
                    abs(a - b) <= max(1e-19, 2 ** -22 * max(abs(a), abs(b))):
                continue
            return False
        return True

    def __ne__(self, other):
        return not self.__eq__(other)

    def __getitem__(self, key):
        got = list.__getitem__(self, key)
        return Samples64(got) if isinstance(key, slice) else got

    __hash__ = None


def as_captured(chan):
    """A capture as the tests read it. Pd with 32-bit floats: the floats of
    the file as they are. Pd with 64-bit floats, whose tabwrite~ keeps what
    a 32-bit one stores as 0 (tiny offsets such as 1e-20, magnitudes beyond
    about 3.7e19) and whose samples the file rounds to float: those stored
    as 0 as a 32-bit Pd would, and compared within a float step or two
    (Samples64). The suites' exact comparisons take float arithmetic; this
    is the one place where the 64-bit Pd is allowed its own."""
    if pd_float_size() != 64:
        return chan
    return Samples64(0.0 if v == v and _bigorsmall32(v) else v for v in chan)


# The probe of a capture: the table's name, and the expression that flags a
# sample in signal (NaN is the one value unequal to itself).
PROBE = "%s_bad"
PROBE_EXPR = "expr~ (\\$v1 != \\$v1) + 2*(abs(\\$v1) > 1e19)"


class Result:
    def __init__(self, returncode, console, signals):
        self.returncode = returncode
        self.console = console
        self.lines = console.splitlines()
        self.signals = signals

    def nonfinite(self, name):
        """How many samples of a capture were NaN, infinite or beyond 1e19."""
        return sum(1 for v in self.signals[PROBE % name] if v != 0)

    def failures(self):
        """Console lines that say something went wrong."""
        bad = ("couldn't create", "error", "bad arguments", "no method", "connection failed")
        return [l for l in self.lines if any(b in l for b in bad)]


class Patch:
    """A patch under construction. Object numbers are Pd's own (creation order)."""

    def __init__(self):
        self._lines = []
        self._count = 0
        self._feeds = []      # (table, samples)
        self._captures = []   # table names
        self._events = {}     # block -> [(target, message)]
        self._y = 10

    def _add(self, line):
        self._lines.append(line)
        self._count += 1
        self._y += 25
        return self._count - 1

    def obj(self, text):
        return self._add("#X obj 10 %d %s;" % (self._y, escape(text)))

    def msg(self, text):
        return self._add("#X msg 10 %d %s;" % (self._y, escape(text)))

    def connect(self, a, outlet, b, inlet):
        self._lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def feed(self, target, inlet, samples):
        """Plays exactly these floats into a signal inlet from the first block on."""
        table = "in%d" % len(self._feeds)
        self.obj("table %s %d" % (table, len(samples)))
        play = self.obj("tabplay~ %s" % table)
        self.connect(play, 0, target, inlet)
        self._feeds.append((table, play, list(samples)))
        return play

    def constant(self, target, inlet, value):
        sig = self.obj("sig~ %r" % float(value))
        self.connect(sig, 0, target, inlet)
        return sig

    def capture(self, source, outlet, length):
        """Records a signal outlet from the first block on; returns its name."""
        table = "out%d" % len(self._captures)
        self.obj("table %s %d" % (table, length))
        rec = self.obj("tabwrite~ %s" % table)
        self.connect(source, outlet, rec, 0)
        self._captures.append((table, rec))
        self.obj("table %s %d" % (PROBE % table, length))
        probe = self._add("#X obj 10 %d %s;" % (self._y, PROBE_EXPR))
        prec = self.obj("tabwrite~ %s" % (PROBE % table))
        self.connect(source, outlet, probe, 0)
        self.connect(probe, 0, prec, 0)
        self._captures.append((PROBE % table, prec))
        return table

    def send(self, target, message, block=0):
        """Sends a message to an object's first inlet before block `block`
        (0: before the first block, k: between blocks k - 1 and k)."""
        self._events.setdefault(block, []).append((target, message))

    def run(self, samples, path=None, keep=None, libs=("orbalib~",)):
        """Plays the patch for `samples` samples (whole blocks) in real Pd."""
        blocks = max(1, math.ceil(samples / BLOCK))
        workdir = tempfile.mkdtemp(prefix="orbalib-pd-")
        try:
            return self._run(workdir, blocks, path, libs)
        finally:
            if keep:
                shutil.copytree(workdir, keep, dirs_exist_ok=True)
            shutil.rmtree(workdir, ignore_errors=True)

    def _run(self, workdir, blocks, path, libs):
        lines = list(self._lines)
        count = self._count

        def add(line):
            nonlocal count
            lines.append(line)
            count += 1
            return count - 1

        def connect(a, o, b, i):
            lines.append("#X connect %d %d %d %d;" % (a, o, b, i))

        # Start: read the inputs, deliver the block-0 messages, start every
        # player and recorder, then switch DSP on.
        load = add("#X obj 300 10 loadbang;")
        start = add("#X obj 300 35 t b b b b;")
        connect(load, 0, start, 0)
        # soundfiler reads at most 64 channels from a file: one file per group.
        for k, group in enumerate(self._groups(self._feeds)):
            names = " ".join(t for t, _, _ in group)
            write_wav(os.path.join(workdir, "inputs%d.wav" % k), [s for _, _, s in group])
            rd = add("#X msg 300 60 read inputs%d.wav %s;" % (k, names))
            sf = add("#X obj 300 85 soundfiler;")
            connect(start, 3, rd, 0)
            connect(rd, 0, sf, 0)
        for target, message in self._events.get(0, []):
            m = add("#X msg 300 110 %s;" % escape(message))
            connect(start, 2, m, 0)
            connect(m, 0, target, 0)
        for _, player, _ in self._feeds:
            connect(start, 1, player, 0)
        for _, rec in self._captures:
            connect(start, 1, rec, 0)
        dsp = add("#X msg 300 135 \\; pd dsp 1;")
        connect(start, 0, dsp, 0)

        # Block counter: [bang~] fires after each tick; after k ticks the
        # message lands between block k - 1 and block k.
        tick = add("#X obj 500 10 bang~;")
        counter = add("#X obj 500 35 f;")
        inc = add("#X obj 540 35 + 1;")
        connect(tick, 0, counter, 0)
        connect(counter, 0, inc, 0)
        connect(inc, 0, counter, 1)
        seen = add("#X obj 500 60 + 1;")
        connect(counter, 0, seen, 0)
        for block, events in sorted(self._events.items()):
            if block == 0:
                continue
            sel = add("#X obj 500 85 sel %d;" % block)
            connect(seen, 0, sel, 0)
            for target, message in events:
                m = add("#X msg 500 110 %s;" % escape(message))
                connect(sel, 0, m, 0)
                connect(m, 0, target, 0)
        done = add("#X obj 500 135 sel %d;" % blocks)
        connect(seen, 0, done, 0)
        groups = self._groups(self._captures)
        for k, group in enumerate(groups):
            names = " ".join(t for t, _ in group)
            wr = add("#X msg 500 160 write -bytes 4 -wave outputs%d.wav %s;" % (k, names))
            sf = add("#X obj 500 185 soundfiler;")
            connect(done, 0, wr, 0)
            connect(wr, 0, sf, 0)
        quit_ = add("#X msg 500 210 \\; pd quit;")
        connect(done, 0, quit_, 0)

        patch = os.path.join(workdir, "test.pd")
        with open(patch, "w") as f:
            f.write("#N canvas 0 0 800 600 12;\n")
            # objects first, connections after, as Pd saves them
            objs = [l for l in lines if not l.startswith("#X connect")]
            cons = [l for l in lines if l.startswith("#X connect")]
            f.write("\n".join(objs + cons) + "\n")
        proc = subprocess.run(pd_command(patch, path, libs=libs), cwd=workdir, capture_output=True, text=True)
        signals = {}
        for k, group in enumerate(groups):
            out = os.path.join(workdir, "outputs%d.wav" % k)
            if os.path.exists(out):
                for (name, _), chan in zip(group, read_wav(out)):
                    signals[name] = chan
        return Result(proc.returncode, proc.stderr, signals)

    @staticmethod
    def _groups(tables, size=32):
        """The tables in groups of a size soundfiler reads and writes in one
        file (at most 64 channels)."""
        return [tables[i:i + size] for i in range(0, len(tables), size)]


def open_patch(path, seconds_of_audio=0.1, extra_path=None):
    """Opens an existing patch (a help patch, say) with DSP on for a moment,
    then quits; returns the console."""
    workdir = tempfile.mkdtemp(prefix="orbalib-open-")
    try:
        driver = os.path.join(workdir, "driver.pd")
        ms = int(seconds_of_audio * 1000)
        with open(driver, "w") as f:
            f.write("#N canvas 0 0 400 300 12;\n"
                    "#X obj 10 10 loadbang;\n"
                    "#X msg 10 35 \\; pd dsp 1;\n"
                    "#X obj 10 60 delay %d;\n"
                    "#X msg 10 85 \\; pd quit;\n"
                    "#X connect 0 0 1 0;\n#X connect 0 0 2 0;\n#X connect 2 0 3 0;\n" % ms)
        cmd = pd_command(os.path.abspath(path), extra_path)
        cmd += ["-open", driver]
        proc = subprocess.run(cmd, capture_output=True, text=True, cwd=os.path.dirname(path))
        return Result(proc.returncode, proc.stderr, {})
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def level_db(samples):
    rms = math.sqrt(sum(s * s for s in samples) / max(1, len(samples)))
    return 20 * math.log10(rms) if rms > 0 else float("-inf")


def f32(x):
    """x rounded to a 32-bit float, as Pd stores a sample."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


main = unittest.main


class Jack:
    """A JACK server and the programs on it (jackd on its dummy driver is an
    audio device with no sound card); every process started here is ended
    here."""

    # JACK keeps at most 8 servers a machine in a registry (/dev/shm), and
    # frees the entry of a server that died unannounced (killed, its test
    # timed out) only when a server of the same name starts: names from a
    # pool of that size take such entries over, where a name of each run's
    # own would hold them for good and at last leave no server room. A lock
    # file a name, held while its server runs, keeps two runs off one name
    # (a second jackd of a name in use exits, but the first one's ports
    # would answer for it meanwhile).
    NAMES = ["orbalib%d" % k for k in range(8)]

    def __init__(self):
        self.name = None
        self.env = None
        self.procs = []
        self.logs = {}  # program (its pid) -> the file its output goes to
        self.lock = None

    def take(self, name):
        """Whether this run now holds the name's lock."""
        fd = os.open(os.path.join(tempfile.gettempdir(), "%s-jack.lock" % name), os.O_RDONLY | os.O_CREAT, 0o644)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            return False
        self.lock = fd
        return True

    def release(self):
        if self.lock is not None:
            os.close(self.lock)
            self.lock = None

    def start(self, cmd, console=False, **kw):
        """Starts cmd on this server; its output (stdout and stderr) is to be
        read from the process when `console`, else it goes to a file: a
        pipe nobody reads fills with a loaded server's xrun lines, and the
        program writing them (jackd) stops."""
        out = subprocess.PIPE if console else tempfile.TemporaryFile()
        p = subprocess.Popen(cmd, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True, **kw)
        if not console:
            self.logs[p.pid] = out
        self.procs.append(p)
        return p

    def log(self, p):
        """What a program started here without `console` has written."""
        f = self.logs[p.pid]
        f.seek(0)
        return f.read().decode(errors="replace")

    def ports(self):
        r = subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True, timeout=HANG)
        return r.stdout.split() if r.returncode == 0 else []

    def wait_for(self, port, seconds=HANG):
        """Whether the port shows up; no, as soon as a program started here
        ends (it failed before its port was there)."""
        end = time.time() + seconds
        while time.time() < end and all(p.poll() is None for p in self.procs):
            if port in self.ports():
                return True
            time.sleep(0.1)
        return False

    def server(self, rate, period):
        """Starts jackd on its dummy driver under the first name of the pool
        no running server has; while every one is taken (by other tests',
        other users'), tries again, for minutes at most."""
        end = time.time() + HANG
        while True:
            said = ""
            for name in self.NAMES:
                if not self.take(name):
                    continue
                # JACK_NO_START_SERVER: a client never starts a server of its own
                self.name = name
                self.env = dict(os.environ, JACK_DEFAULT_SERVER=name, JACK_NO_AUDIO_RESERVATION="1",
                                JACK_NO_START_SERVER="1")
                p = self.start(["jackd", "-n", name, "-d", "dummy", "-r", str(rate), "-p", str(period)])
                if self.wait_for("system:playback_1", max(0, end - time.time())):
                    return
                if p.poll() is None:
                    os.killpg(p.pid, 9)
                p.wait()
                said = self.log(p)
                self.logs.pop(p.pid).close()
                self.procs.remove(p)
                self.release()
                if "already active" not in said and "Too many servers" not in said:
                    raise RuntimeError("jackd did not start:\n" + said[-3000:])
            if time.time() >= end:
                raise RuntimeError("no JACK server free for minutes:\n" + said[-3000:])
            time.sleep(1)

    def connect(self, a, b, seconds=HANG):
        """Connects two ports once both are there; a busy server may refuse a
        connection for a moment, so it is asked again until the bound that
        means a hang."""
        end, said = time.time() + seconds, "no such port"
        while True:
            if self.wait_for(a, max(0, end - time.time())) and self.wait_for(b, max(0, end - time.time())):
                r = subprocess.run(["jack_connect", a, b], env=self.env, capture_output=True, text=True,
                                   timeout=HANG)
                if r.returncode == 0:
                    return
                said = r.stdout + r.stderr
            if time.time() >= end:
                raise RuntimeError("jack_connect %s %s: %s" % (a, b, said))
            time.sleep(0.2)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, 15)
                    p.wait(timeout=5)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    os.killpg(p.pid, 9)
                    p.wait()
            if p.stdout:
                p.stdout.close()
        for f in self.logs.values():
            f.close()
        self.logs = {}
        self.release()

    def pd(self, patch, cwd, rate=44100, period=64):
        """The console of Pd in real time on a dummy server of this one's
        own (an audio device, as a live session has) playing `patch` with
        the built library until it quits."""
        self.server(rate, period)
        pd = self.start(pd_program("-nogui", "-noprefs", "-jack", "-nojackconnect",
                                   "-r", str(rate), "-path", os.path.abspath(BUILD),
                                   "-lib", "orbalib~", "-open", patch), console=True, cwd=cwd)
        console, _ = pd.communicate(timeout=HANG)
        return console.decode(errors="replace")


JACK_TOOLS = ("jackd", "jack_lsp", "jack_connect")
