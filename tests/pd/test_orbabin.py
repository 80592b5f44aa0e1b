"""orbabin~ in real Pd: orbapan~ into orbabin~ with a tone on the left, and
bad files opened one after another. A render (-batch, no audio device) has
every design it needs before the block that needs it: the set named at
creation, one opened, one for a resampled subpatch's rate. With an audio
device a set loads on a worker thread while the audio plays: two tests run
Pd live on a dummy JACK server, one of them to see how long its scheduler
stalls while many sets load. Every patch waits for orbabin~'s own "loaded"
reports, never for a [delay]."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import BUILD, HANG, JACK_TOOLS, PD, PROBE_EXPR, Jack, level_db, pd_command, read_wav  # noqa: E402

SET = "/usr/share/libmysofa/default.sofa"

# Debian's own Python, with python3-h5py, writes the silent sets (another
# python3 may come first on the path, without h5py).
DEBIAN_PYTHON = "/usr/bin/python3"
SILENCE = """import shutil, sys, h5py
shutil.copyfile(sys.argv[1], sys.argv[2])
with h5py.File(sys.argv[2], "r+") as f:
    ir = f["Data.IR"]
    ir[...] = ir[...] * float(sys.argv[3])
"""


def have_h5py():
    return subprocess.run([DEBIAN_PYTHON, "-c", "import h5py"], capture_output=True).returncode == 0 \
        if os.path.exists(DEBIAN_PYTHON) else False


def silent_copy(path, scale):
    """The default set with every impulse response sample times `scale`."""
    subprocess.run([DEBIAN_PYTHON, "-c", SILENCE, SET, path, repr(scale)], check=True)


LIVE_NEEDS = "needs Debian's jackd2 (scripts/setup.sh installs it)"


def live(cls):
    """A test class that runs Pd live with the default set."""
    cls = unittest.skipUnless(all(shutil.which(t) for t in JACK_TOOLS), LIVE_NEEDS)(cls)
    return unittest.skipUnless(os.path.exists(SET), SET + " is not installed")(cls)


def set_copies(workdir, count):
    """Copies of the default set in workdir, no design of them cached."""
    paths = [os.path.join(workdir, "set%d.sofa" % i) for i in range(count)]
    for p in paths:
        shutil.copyfile(SET, p)
    return paths


def run_live(text, workdir):
    """The console of Pd in real time with an audio device (a JACK server
    of its own on the dummy driver) playing the patch `text` until it quits:
    a live session, where a set loads on a worker while the audio plays."""
    patch = os.path.join(workdir, "live.pd")
    with open(patch, "w") as f:
        f.write(text)
    jack = Jack()
    try:
        return jack.pd(patch, workdir)
    finally:
        jack.close()


def run_patch(text, workdir):
    patch = os.path.join(workdir, "test.pd")
    with open(patch, "w") as f:
        f.write(text)
    return subprocess.run(pd_command(patch), cwd=workdir, capture_output=True, text=True)


# A tone 90 degrees to the left (orbapan~'s azl 0.75), through orbabin~;
# once the set is loaded, 0.5 s of both ears is recorded, written, and Pd quits.
PAN_PATCH = """#N canvas 0 0 800 600 12;
#X obj 10 10 osc~ 2000;
#X obj 10 40 orbapan~;
#X obj 10 80 orbabin~;
#X obj 10 120 tabwrite~ left;
#X obj 200 120 tabwrite~ right;
#X obj 10 160 table left 22050;
#X obj 200 160 table right 22050;
#X obj 400 10 loadbang;
#X msg 400 40 azl 0.75 \\, \\; pd dsp 1;
#X obj 400 80 route loaded;
#X obj 400 110 route 1 0;
#X obj 400 140 t b b;
#X obj 400 170 delay 600;
#X msg 400 200 write -bytes 4 -wave ears.wav left right;
#X obj 400 230 soundfiler;
#X msg 400 260 \\; pd quit;
#X obj 600 80 print REPORT;
#X obj 400 290 t b b;
#X connect 0 0 1 0;
#X connect 1 0 2 0;
#X connect 1 1 2 1;
#X connect 1 2 2 2;
#X connect 1 3 2 3;
#X connect 2 0 3 0;
#X connect 2 1 4 0;
#X connect 7 0 8 0;
#X connect 8 0 1 0;
#X connect 2 2 9 0;
#X connect 2 2 16 0;
#X connect 9 0 10 0;
#X connect 10 0 11 0;
#X connect 10 1 15 0;
#X connect 11 0 12 0;
#X connect 11 1 3 0;
#X connect 11 1 4 0;
#X connect 12 0 17 0;
#X connect 17 0 15 0;
#X connect 17 1 13 0;
#X connect 13 0 14 0;
"""


@unittest.skipUnless(os.path.exists(SET), SET + " is not installed")
class Headphones(unittest.TestCase):
    def test_a_tone_panned_left_is_louder_in_the_left_ear(self):
        workdir = tempfile.mkdtemp(prefix="orbalib-bin-")
        try:
            r = run_patch(PAN_PATCH, workdir)
            self.assertIn("REPORT: loaded 1 710 512 44100", r.stderr, r.stderr)
            left, right = read_wav(os.path.join(workdir, "ears.wav"))
            # The second half: orbapan~'s gains glide to the left from the front.
            left, right = left[11025:], right[11025:]
            ild = level_db(left) - level_db(right)
            self.assertGreater(level_db(left), -30, r.stderr)
            self.assertGreater(ild, 3, "left %.1f dB, right %.1f dB" % (level_db(left), level_db(right)))
        finally:
            shutil.rmtree(workdir, ignore_errors=True)


# After the default set is in, each report opens the next file; the last
# report records a tone for 0.1 s (the default filters still in use), with a
# probe of its NaN and infinite samples beside, and quits.
def bad_files_patch(paths):
    lines = ["#N canvas 0 0 800 600 12;",
             "#X obj 10 10 osc~ 500;",                 # 0
             "#X obj 10 40 orbapan~;",                 # 1
             "#X obj 10 80 orbabin~;",                 # 2
             "#X obj 10 120 tabwrite~ left;",          # 3
             "#X obj 10 160 table left 4410;",         # 4
             "#X obj 400 10 loadbang;",                # 5
             "#X msg 400 40 azl 0.75 \\, \\; pd dsp 1;",  # 6
             "#X obj 400 80 route loaded;",            # 7
             "#X obj 600 80 print REPORT;",            # 8
             "#X obj 400 110 f;",                      # 9  reports so far
             "#X obj 440 110 + 1;",                    # 10
             "#X obj 400 140 sel %s;" % " ".join(str(i) for i in range(len(paths))),  # 11
             "#X obj 400 80 t b;"]                     # 12 (a report's list would set [f]'s right inlet)
    conns = ["0 0 1 0", "1 0 2 0", "1 1 2 1", "1 2 2 2", "1 3 2 3", "2 0 3 0", "5 0 6 0", "6 0 1 0",
             "2 2 7 0", "2 2 8 0", "7 0 12 0", "12 0 9 0", "9 0 10 0", "10 0 9 1", "9 0 11 0"]
    n = 13
    for i, path in enumerate(paths):
        lines.append("#X msg 400 %d open %s;" % (170 + 25 * i, path))
        conns += ["11 %d %d 0" % (i, n), "%d 0 2 0" % n]
        n += 1
    lines += ["#X obj 600 170 t b b;",                 # n
              "#X obj 600 200 delay 100;",             # n+1
              "#X msg 600 230 write -bytes 4 -wave ears.wav left leftbad;",  # n+2
              "#X obj 600 260 soundfiler;",            # n+3
              "#X msg 600 290 \\; pd quit;",           # n+4
              "#X obj 600 320 t b b;",                 # n+5
              "#X obj 10 200 %s;" % PROBE_EXPR,        # n+6
              "#X obj 10 230 tabwrite~ leftbad;",      # n+7
              "#X obj 10 260 table leftbad 4410;"]     # n+8
    conns += ["11 %d %d 0" % (len(paths), n), "%d 1 3 0" % n, "%d 0 %d 0" % (n, n + 1),
              "%d 0 %d 0" % (n + 1, n + 5), "%d 1 %d 0" % (n + 5, n + 2), "%d 0 %d 0" % (n + 5, n + 4),
              "%d 0 %d 0" % (n + 2, n + 3),
              "2 0 %d 0" % (n + 6), "%d 0 %d 0" % (n + 6, n + 7), "%d 1 %d 0" % (n, n + 7)]
    return "\n".join(lines + ["#X connect %s;" % c for c in conns]) + "\n"


@unittest.skipUnless(os.path.exists(SET), SET + " is not installed")
class BadFiles(unittest.TestCase):
    def test_each_bad_file_reports_loaded_0_and_one_line_and_the_filters_stay(self):
        workdir = tempfile.mkdtemp(prefix="orbalib-bin-")
        try:
            with open(SET, "rb") as f:
                data = f.read()
            files = {
                "missing": (os.path.join(workdir, "nothing.sofa"), "file not found"),
                "text": (os.path.join(workdir, "text.sofa"), "not a SOFA file"),
                "truncated": (os.path.join(workdir, "half.sofa"), "not a SOFA file"),
                "convention": (os.path.join(workdir, "hrtf.sofa"), "not SimpleFreeFieldHRIR"),
                "no measurements": (os.path.join(workdir, "m0.sofa"), "no measurements"),
                "one ear": (os.path.join(workdir, "r1.sofa"), "one ear only"),
                "absurd length": (os.path.join(workdir, "nbig.sofa"), "IRs of 1e+09 samples"),
            }
            with open(files["text"][0], "w") as f:
                f.write("not a SOFA file at all\n")
            with open(files["truncated"][0], "wb") as f:
                f.write(data[:len(data) // 2])
            with open(files["convention"][0], "wb") as f:
                f.write(data.replace(b"SimpleFreeFieldHRIR", b"SimpleFreeFieldHRTF", 1))
            # libmysofa reads the sizes M, R and N from the name strings of
            # the netCDF dimensions.
            tag = b"This is a netCDF dimension but not a netCDF variable."
            for key, old, new in (("no measurements", b"710", b"0"), ("one ear", b"2", b"1"),
                                  ("absurd length", b"512", b"999999999")):
                with open(files[key][0], "wb") as f:
                    f.write(data.replace(tag + old.rjust(10), tag + new.rjust(10), 1))
            order = ("missing", "text", "truncated", "convention", "no measurements", "one ear",
                     "absurd length")
            paths = [files[k][0] for k in order]
            r = run_patch(bad_files_patch(paths), workdir)
            self.assertEqual(r.returncode, 0, r.stderr)
            reports = [l for l in r.stderr.splitlines() if l.startswith("REPORT:")]
            self.assertEqual(reports, ["REPORT: loaded 1 710 512 44100"] + ["REPORT: loaded 0"] * len(paths), r.stderr)
            for path, reason in files.values():
                said = [l for l in r.stderr.splitlines() if path in l]
                self.assertEqual(len(said), 1, r.stderr)
                self.assertIn(reason, said[0])
            left, bad = read_wav(os.path.join(workdir, "ears.wav"))
            self.assertEqual(sum(1 for v in bad if v), 0, "NaN or infinite samples")
            self.assertGreater(level_db(left[1024:]), -30, "the default filters stay in use")
        finally:
            shutil.rmtree(workdir, ignore_errors=True)

    @unittest.skipUnless(have_h5py(), "no python3-h5py for " + DEBIAN_PYTHON)
    def test_a_set_that_cannot_give_sound_is_refused_and_the_filters_stay(self):
        workdir = tempfile.mkdtemp(prefix="orbalib-bin-")
        try:
            paths = [os.path.join(workdir, "zero.sofa"), os.path.join(workdir, "tiny.sofa")]
            silent_copy(paths[0], 0.0)
            silent_copy(paths[1], 1e-40)  # below any float's precision: denormals, read as such
            r = run_patch(bad_files_patch(paths), workdir)
            self.assertEqual(r.returncode, 0, r.stderr)
            reports = [l for l in r.stderr.splitlines() if l.startswith("REPORT:")]
            self.assertEqual(reports, ["REPORT: loaded 1 710 512 44100"] + ["REPORT: loaded 0"] * 2, r.stderr)
            for path in paths:
                said = [l for l in r.stderr.splitlines() if path in l]
                self.assertEqual(len(said), 1, r.stderr)
                self.assertIn("impulse responses are silent", said[0])
            left, bad = read_wav(os.path.join(workdir, "ears.wav"))
            self.assertEqual(sum(1 for v in bad if v), 0, "NaN or infinite samples")
            self.assertGreater(level_db(left[1024:]), -30, "the default filters stay in use")
        finally:
            shutil.rmtree(workdir, ignore_errors=True)


# A render: noise as a plane wave from 90 degrees left (W = 0.707 s, Y = s)
# into an orbabin~ made with the patch, DSP on at once, the first 100 ms of
# both ears (and a probe of non-finite samples) written, then quit.
RENDER_PATCH = """#N canvas 0 0 800 600 12;
#X obj 10 10 noise~;
#X obj 10 40 *~ 0.707;
#X obj 10 80 orbabin~;
#X obj 10 120 tabwrite~ left;
#X obj 200 120 tabwrite~ right;
#X obj 10 160 table left 4410;
#X obj 200 160 table right 4410;
#X obj 400 10 loadbang;
#X obj 400 40 t b b;
#X msg 400 70 \\; pd dsp 1;
#X obj 400 100 delay 100;
#X msg 400 130 write -bytes 4 -wave ears.wav left right bad;
#X obj 400 160 soundfiler;
#X msg 400 190 \\; pd quit;
#X obj 10 200 %s;
#X obj 10 230 tabwrite~ bad;
#X obj 10 260 table bad 4410;
#X obj 600 80 print REPORT;
#X connect 0 0 1 0;
#X connect 1 0 2 0;
#X connect 0 0 2 2;
#X connect 2 0 3 0;
#X connect 2 1 4 0;
#X connect 7 0 8 0;
#X connect 8 1 3 0;
#X connect 8 1 4 0;
#X connect 8 1 15 0;
#X connect 8 0 9 0;
#X connect 8 0 10 0;
#X connect 10 0 11 0;
#X connect 11 0 12 0;
#X connect 10 0 13 0;
#X connect 2 0 14 0;
#X connect 14 0 15 0;
#X connect 2 2 17 0;
""" % PROBE_EXPR


@unittest.skipUnless(os.path.exists(SET), SET + " is not installed")
class Render(unittest.TestCase):
    def test_a_source_on_the_left_is_heard_on_the_left_from_the_first_block(self):
        workdir = tempfile.mkdtemp(prefix="orbalib-bin-")
        try:
            r = run_patch(RENDER_PATCH, workdir)
            self.assertEqual(r.returncode, 0, r.stderr)
            left, right, bad = read_wav(os.path.join(workdir, "ears.wav"))
            self.assertEqual(sum(1 for v in bad if v), 0, "NaN or infinite samples")
            ild = level_db(left) - level_db(right)
            print("first 100 ms: left %.1f dB, right %.1f dB; first block: left %.1f dB"
                  % (level_db(left), level_db(right), level_db(left[:64])))
            self.assertGreaterEqual(ild, 6, "left %.1f dB, right %.1f dB" % (level_db(left), level_db(right)))
            self.assertGreater(level_db(left[:64]), -40, "the first block is heard")
            self.assertIn("REPORT: loaded 1 710 512 44100", r.stderr)
        finally:
            shutil.rmtree(workdir, ignore_errors=True)


# orbabin~ in a subpatch resampled to twice Pd's rate ([block~ 64 1 2],
# 88.2 kHz), in a render: its reports, each with the logical time since the
# loadbang at which it came; at 50 ms the patch opens `path`, at 100 ms it
# quits.
RESAMPLED_PATCH = """#N canvas 0 0 800 600 12;
#X obj 10 10 loadbang;
#X obj 10 40 t b b b;
#X msg 10 70 \\; pd dsp 1;
#X obj 100 70 delay 50;
#X msg 100 100 \\; lo open %s;
#X obj 250 70 delay 100;
#X msg 250 100 \\; pd quit;
#X obj 400 70 timer;
#X obj 400 100 print AT;
#X obj 400 10 r rep;
#X obj 400 40 t b a;
#X obj 550 70 print REPORT;
#N canvas 0 0 400 300 up 0;
#X obj 10 10 block~ 64 1 2;
#X obj 10 40 r lo;
#X obj 10 70 orbabin~;
#X obj 10 100 s rep;
#X connect 1 0 2 0;
#X connect 2 2 3 0;
#X restore 10 150 pd up;
#X connect 0 0 1 0;
#X connect 1 2 7 0;
#X connect 1 1 3 0;
#X connect 1 1 5 0;
#X connect 1 0 2 0;
#X connect 3 0 4 0;
#X connect 5 0 6 0;
#X connect 9 0 10 0;
#X connect 10 0 7 1;
#X connect 10 1 11 0;
#X connect 7 0 8 0;
"""


@unittest.skipUnless(os.path.exists(SET), SET + " is not installed")
class Resampled(unittest.TestCase):
    def test_a_render_at_twice_the_rate_has_each_design_before_the_block_that_needs_it(self):
        # Copies, so that no design of them is cached: the one made at
        # creation (44.1 kHz, Pd's rate), the DSP's at 88.2 kHz when DSP
        # starts, and the open's at 88.2 kHz when it comes.
        workdir = tempfile.mkdtemp(prefix="orbalib-bin-")
        try:
            first, second = set_copies(workdir, 2)
            patch = RESAMPLED_PATCH % second
            patch = patch.replace("#X obj 10 70 orbabin~;", "#X obj 10 70 orbabin~ %s;" % first)
            r = run_patch(patch, workdir)
            self.assertEqual(r.returncode, 0, r.stderr)
            lines = r.stderr.splitlines()
            reports = [l for l in lines if l.startswith("REPORT:")]
            at = [float(l.split()[-1]) for l in lines if l.startswith("AT:")]
            self.assertEqual(reports, ["REPORT: loaded 1 710 512 44100", "REPORT: loaded 1 710 1024 88200",
                                       "REPORT: loaded 1 710 1024 88200"], r.stderr)
            # Within a block of Pd's (1.45 ms) of what asked for each.
            for got, want in zip(at, [0, 0, 50]):
                self.assertAlmostEqual(got, want, delta=1.5, msg=r.stderr)
            self.assertEqual([l for l in lines if "error" in l], [], r.stderr)
        finally:
            shutil.rmtree(workdir, ignore_errors=True)


def deleted_patch(paths):
    """Each cycle makes an orbabin~ in a subpatch, opens a set no design is
    cached for, and deletes the object in the next tick, mid-load; then a
    last object opens the first set again and reports."""
    lines = ["#N canvas 0 0 800 600 12;", "#N canvas 0 0 400 300 sub 0;", "#X restore 10 10 pd sub;"]
    conns = []

    def add(text):
        lines.append(text)
        return len(lines) - 3

    make = "pd-sub obj 10 10 orbabin~ ; pd-sub obj 10 60 r lo ; pd-sub obj 100 60 s rep ; " \
           "pd-sub connect 1 0 0 0 ; pd-sub connect 0 2 2 0"
    tick = add("#X obj 300 10 bang~;")
    count = add("#X obj 300 35 f;")
    inc = add("#X obj 340 35 + 1;")
    conns += [(tick, 0, count, 0), (count, 0, inc, 0), (inc, 0, count, 1)]
    steps = []
    for p in paths:
        steps += ["%s ; lo open %s" % (make, p), "pd-sub clear"]
    steps.append("%s ; lo open %s" % (make, paths[0]))
    for k, step in enumerate(steps):
        sel = add("#X obj 300 60 sel %d;" % (k + 1))
        msg = add("#X msg 300 85 %s;" % ("\\; " + step.replace(" ; ", " \\; ")))
        conns += [(count, 0, sel, 0), (sel, 0, msg, 0)]
    rep = add("#X obj 500 10 r rep;")
    prn = add("#X obj 500 35 print REPORT;")
    quit_ = add("#X msg 500 60 \\; pd quit;")
    dsp = add("#X obj 600 10 loadbang;")
    on = add("#X msg 600 35 \\; pd dsp 1;")
    conns += [(rep, 0, prn, 0), (rep, 0, quit_, 0), (dsp, 0, on, 0)]
    return "\n".join(lines + ["#X connect %d %d %d %d;" % c for c in conns]) + "\n"


@live
class Deleted(unittest.TestCase):
    def test_objects_deleted_mid_load_leave_pd_running_and_a_later_load_arrives(self):
        workdir = tempfile.mkdtemp(prefix="orbalib-bin-")
        try:
            paths = set_copies(workdir, 12)
            console = run_live(deleted_patch(paths), workdir)
            self.assertEqual([l for l in console.splitlines() if l.startswith("REPORT:")],
                             ["REPORT: loaded 1 710 512 44100"], console[-3000:])
            bad = ("error", "couldn't create", "connection failed")
            self.assertEqual([l for l in console.splitlines() if any(b in l for b in bad)], [], console[-3000:])
        finally:
            shutil.rmtree(workdir, ignore_errors=True)


# Live: once orbabin~ has its set at the DSP's rate, a [metro 50] sends
# the same `open` over and over (STORM marks the start) until the set's
# report comes, and for a second more; then the number of opens sent, and
# quit. Each report is printed before it is acted on.
STORM_PATCH = """#N canvas 0 0 800 600 12;
#X obj 10 10 loadbang;
#X msg 10 40 \\; pd dsp 1;
#X obj 200 10 r rep;
#X obj 200 40 route loaded;
#X obj 200 70 unpack f f f f;
#X obj 200 100 sel 44100;
#X obj 200 130 f;
#X obj 250 130 + 1;
#X obj 200 160 sel 1 2;
#X obj 200 190 metro 50;
#X msg 200 220 \\; lo open %s;
#X obj 400 190 print STORM;
#X obj 400 220 delay 1000;
#X obj 400 250 t b b;
#X msg 400 280 \\; pd quit;
#X obj 550 10 print REPORT;
#X obj 300 250 f;
#X obj 350 250 + 1;
#X obj 550 280 print OPENS;
#X obj 550 250 f;
#N canvas 0 0 300 200 live 0;
#X obj 10 10 r lo;
#X obj 10 40 orbabin~;
#X obj 10 70 s rep;
#X connect 0 0 1 0;
#X connect 1 2 2 0;
#X restore 10 300 pd live;
#X obj 550 40 t a a;
#X connect 0 0 1 0;
#X connect 2 0 21 0;
#X connect 21 1 15 0;
#X connect 21 0 3 0;
#X connect 3 0 4 0;
#X connect 4 3 5 0;
#X connect 5 0 6 0;
#X connect 6 0 7 0;
#X connect 7 0 6 1;
#X connect 7 0 8 0;
#X connect 8 0 9 0;
#X connect 8 0 11 0;
#X connect 9 0 10 0;
#X connect 9 0 16 0;
#X connect 16 0 17 0;
#X connect 17 0 16 1;
#X connect 17 0 19 1;
#X connect 8 1 12 0;
#X connect 12 0 13 0;
#X connect 13 1 19 0;
#X connect 19 0 18 0;
#X connect 13 0 14 0;
"""


@live
class Repeated(unittest.TestCase):
    def test_the_same_open_every_50_ms_keeps_its_load_and_the_set_arrives_once(self):
        workdir = tempfile.mkdtemp(prefix="orbalib-bin-")
        try:
            copy, = set_copies(workdir, 1)
            console = run_live(STORM_PATCH % copy, workdir)
            lines = console.splitlines()
            storm = [i for i, l in enumerate(lines) if l.startswith("STORM:")]
            self.assertEqual(len(storm), 1, console[-3000:])
            after = [l for l in lines[storm[0]:] if l.startswith("REPORT:")]
            self.assertEqual(after, ["REPORT: loaded 1 710 512 44100"], console[-3000:])
            opens = [float(l.split()[-1]) for l in lines if l.startswith("OPENS:")]
            # The repeats went on the whole time, a second past the report.
            self.assertEqual(len(opens), 1, console[-3000:])
            self.assertGreaterEqual(opens[0], 20, console[-3000:])
            print("the set arrived once while %d opens of it were sent" % opens[0])
            self.assertEqual([l for l in lines if "error" in l], [], console[-3000:])
        finally:
            shutil.rmtree(workdir, ignore_errors=True)


def stall_patch(paths):
    """Live: objects made with the patch, DSP on; once every object has
    its set at the DSP's rate (44.1 kHz; one designed at Pd's rate before
    the device opened may come first), 300 ms later one message opens a
    different set in every object within one tick. [bang~] and [realtime]
    measure the longest gap between DSP ticks before the opens (BEFORE) and
    from them until every set is in and 100 ms more (GAP)."""
    n = len(paths)
    lines = ["#N canvas 0 0 900 700 12;"]
    conns = []

    def add(text):
        lines.append(text)
        return len(lines) - 2

    for i in range(n):
        b = add("#X obj %d 400 orbabin~;" % (10 + 60 * (i % 12)))
        rb = add("#X obj %d 370 r bin%d;" % (10 + 60 * (i % 12), i))
        sr = add("#X obj %d 430 s reports;" % (10 + 60 * (i % 12)))
        conns += [(rb, 0, b, 0), (b, 2, sr, 0)]
    load = add("#X obj 10 10 loadbang;")
    dsp = add("#X msg 10 40 \\; pd dsp 1;")
    wait = add("#X obj 10 70 delay 300;")
    order = add("#X obj 10 100 t b b b;")
    opens = add("#X msg 10 130 %s;" % " ".join("\\; bin%d open %s" % (i, p) for i, p in enumerate(paths)))
    reset = add("#X msg 200 130 0;")
    tick = add("#X obj 400 10 bang~;")
    tt = add("#X obj 400 40 t b b;")
    clock = add("#X obj 400 70 realtime;")
    most = add("#X obj 400 100 max;")
    held = add("#X obj 400 130 f;")
    before = add("#X obj 300 160 print BEFORE;")
    conns += [(load, 0, dsp, 0), (wait, 0, order, 0), (order, 2, held, 0),
              (order, 1, reset, 0), (reset, 0, most, 1), (reset, 0, held, 1), (order, 0, opens, 0),
              (tick, 0, tt, 0), (tt, 1, clock, 1), (tt, 0, clock, 0), (clock, 0, most, 0),
              (most, 0, most, 1), (most, 0, held, 1), (held, 0, before, 0)]
    # every report of a set at 44.1 kHz counted: once every object has one,
    # the opens; once all are in (one per open as well), 100 ms more, then
    # the gap and quit
    rr = add("#X obj 600 10 r reports;")
    route = add("#X obj 600 40 route loaded;")
    rate = add("#X obj 600 55 unpack f f f f;")
    at = add("#X obj 700 70 sel 44100;")
    tb = add("#X obj 600 70 t b;")
    count = add("#X obj 600 100 f;")
    inc = add("#X obj 640 100 + 1;")
    done = add("#X obj 600 130 sel %d %d;" % (n, 2 * n))
    later = add("#X obj 600 160 delay 100;")
    fin = add("#X obj 600 190 t b b;")
    held2 = add("#X obj 600 220 f;")
    gap = add("#X obj 600 250 print GAP;")
    quit_ = add("#X msg 700 220 \\; pd quit;")
    conns += [(rr, 0, route, 0), (route, 0, rate, 0), (rate, 3, at, 0), (at, 0, tb, 0), (tb, 0, count, 0),
              (count, 0, inc, 0), (inc, 0, count, 1), (inc, 0, done, 0), (done, 0, wait, 0),
              (done, 1, later, 0), (later, 0, fin, 0),
              (fin, 1, held2, 0), (most, 0, held2, 1), (held2, 0, gap, 0), (fin, 0, quit_, 0)]
    return "\n".join(lines + ["#X connect %d %d %d %d;" % c for c in conns]) + "\n"


@live
class RealTime(unittest.TestCase):
    def test_32_sets_opened_in_one_tick_stall_the_scheduler_under_50_ms(self):
        workdir = tempfile.mkdtemp(prefix="orbalib-bin-")
        try:
            paths = set_copies(workdir, 32)
            console = run_live(stall_patch(paths), workdir)
            lines = console.splitlines()
            before = [float(l.split()[-1]) for l in lines if l.startswith("BEFORE:")]
            gap = [float(l.split()[-1]) for l in lines if l.startswith("GAP:")]
            self.assertEqual(len(gap), 1, console[-3000:])
            print("longest gap between DSP ticks: %.1f ms before the opens, %.1f ms while 32 sets load"
                  % (before[0], gap[0]))
            self.assertLess(gap[0], 50, console[-3000:])
            self.assertEqual([l for l in lines if "error" in l], [], console[-3000:])
        finally:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
