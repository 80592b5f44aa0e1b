"""Runs a patch of examples/ as a user opens it, in real Pd, and records what
it sends to the sound card.

The patch is copied with each [dac~ ...] replaced by a subpatch that sends
each of its inlets to the channel that inlet feeds (dac~'s own arguments:
[dac~ 1 2 3 5 6 4] sends its fourth inlet to channel 5; dac~s on one
channel add up), so a wrong wiring shows as a wrong channel. A driver patch
opened after it switches DSP on, lets the objects' fade-ins settle, then records
`seconds` of every channel and writes them to one WAV file. Nothing else in
the patch is changed but the words the caller replaces (a port, say)."""

import os
import re
import subprocess
import tempfile

from pdharness import BUILD, PD, RATE, read_wav
from test_layout import top_level

TABLE = "orbalib-dac-%d"      # one table and bus a channel


def dac_subpatch(x, y, channels):
    """A [pd dac~ ...] that stands where the dac~ was: inlets in dac~'s order,
    each thrown to its channel's bus (the driver's catch~), so that two dac~
    on one channel add up there as they do in dac~."""
    lines = ["#N canvas 0 0 450 300 dac~ 0;"]
    for k, ch in enumerate(channels):
        lines.append("#X obj %d 10 inlet~;" % (10 + 60 * k))
        lines.append("#X obj %d 60 throw~ %s;" % (10 + 60 * k, TABLE % ch))
    cons = ["#X connect %d 0 %d 0;" % (2 * k, 2 * k + 1) for k in range(len(channels))]
    return "\n".join(lines + cons) + "\n#X restore %d %d pd dac~ %s;" % (
        x, y, " ".join(str(c) for c in channels))


def top_level_objects(text):
    """The patch's top-level records that Pd numbers, in order."""
    return [r for r in top_level(text)
            if re.match(r"#X (obj|msg|text|floatatom|symbolatom|listbox|restore) ", r)]


def clickable(text, clicks):
    """Each message box whose text is one of `clicks` gets a receiver,
    orbalib-click-K, that clicks it (K its place in `clicks`)."""
    objs = top_level_objects(text)
    extra = []
    for k, label in enumerate(clicks):
        found = [i for i, o in enumerate(objs)
                 if re.match(r"#X msg \d+ \d+ %s$" % re.escape(label.replace(",", " \\,")), o)]
        assert len(found) == 1, (label, found)
        extra.append("#X obj 0 0 r orbalib-click-%d;" % k)
        extra.append("#X connect %d 0 %d 0;" % (len(objs) + k, found[0]))
    return text.rstrip("\n") + "\n" + "\n".join(extra) + ("\n" if extra else "")


def rewritten(text):
    """The patch with its dac~s captured; returns (text, channels)."""
    channels = set()

    def one(m):
        args = m.group(3).split()
        chans = [int(a) for a in args] if args else [1, 2]
        channels.update(chans)
        return dac_subpatch(int(m.group(1)), int(m.group(2)), chans)
    out = re.sub(r"#X obj (\d+) (\d+) dac~((?: \d+)*)(?:, f \d+)?;", one, text)
    return out, sorted(channels)


def driver(channels, length, settle_ms, messages, trigger_port=None, last=()):
    """loadbang: DSP on and `messages` (each "receiver message"); then, at
    once or when a packet comes to `trigger_port`, the settings settled,
    record `length` samples of every channel, send `last`, write the
    channels and quit."""
    objs = ["obj 10 10 loadbang", "msg 10 40 \\; pd dsp 1", "obj 10 70 delay %d" % settle_ms,
            "msg 10 100 recording",
            "obj 10 130 delay %d" % (1000.0 * length / RATE + 50),
            "msg 10 160 write -bytes 4 -wave capture.wav %s" % " ".join(TABLE % c for c in channels),
            "obj 10 190 soundfiler", "msg 10 220 \\; pd quit", "obj 10 250 t b b",
            "msg 200 10 orbalib-ready", "obj 200 40 print recipe",
            # writesf~'s thread has no report of its own: wall-clock time
            # for it to close the file after its stop
            "obj 100 145 delay %d" % (400 if last else 0)]
    # (a message that starts with ";" sends nothing out of its outlet)
    cons = [(0, 0, 8, 0), (8, 1, 1, 0), (2, 0, 3, 0), (2, 0, 4, 0), (4, 0, 11, 0), (11, 0, 5, 0),
            (5, 0, 6, 0), (6, 0, 7, 0), (9, 0, 10, 0)]
    if trigger_port is None:
        cons += [(8, 0, 2, 0), (8, 0, 9, 0)]
    else:
        objs += ["obj 400 10 netreceive -u -b %d" % trigger_port, "obj 400 40 t b"]
        n = len(objs)
        cons += [(n - 2, 0, n - 1, 0), (n - 1, 0, 2, 0), (8, 0, 9, 0)]
    for c in channels:
        objs.append("obj 300 %d table %s %d" % (10 + 25 * len(objs), TABLE % c, length))
        objs.append("obj 300 %d catch~ %s" % (10 + 25 * len(objs), TABLE % c))
        objs.append("obj 300 %d tabwrite~ %s" % (10 + 25 * len(objs), TABLE % c))
        cons += [(len(objs) - 2, 0, len(objs) - 1, 0), (2, 0, len(objs) - 1, 0)]
    for m in messages:
        objs.append("msg 200 %d \\; %s" % (10 + 25 * len(objs), m))
        cons.append((8, 1, len(objs) - 1, 0))
    for m in last:
        objs.append("msg 200 %d \\; %s" % (10 + 25 * len(objs), m))
        cons.append((4, 0, len(objs) - 1, 0))
    lines = ["#N canvas 0 0 600 400 12;"] + ["#X %s;" % o for o in objs]
    lines += ["#X connect %d %d %d %d;" % c for c in cons]
    return "\n".join(lines) + "\n"


class Run:
    def __init__(self, console, channels):
        self.console, self.channels = console, channels

    def failures(self):
        bad = ("couldn't create", "error", "bad arguments", "no method", "connection failed")
        return [l for l in self.console.splitlines() if any(b in l for b in bad)]


def play(patch, seconds=0.5, settle_ms=500, messages=(), replace=(), batch=True, env=None,
         started=None, trigger_port=None, clicks=(), last=()):
    """Plays an example patch and returns its sound-card channels.

    `replace`: (old, new) text replacements in the patch (a port number).
    `clicks`: message boxes (by their text) clicked once the patch is loaded.
    `last`: messages sent once the recording is over (a writer's stop).
    `batch`: Pd's batch mode, as fast as it goes; without it Pd runs on the
    clock, for what comes from outside (UDP) or needs a writer thread, and
    `started(proc)` is called once Pd runs: it reads the console up to
    "recipe: orbalib-ready", sends its packets, the last to `trigger_port`,
    and returns the console it read."""
    with open(patch) as f:
        text = f.read()
    for old, new in replace:
        assert old in text, old
        text = text.replace(old, new)
    text = clickable(text, clicks)
    text, channels = rewritten(text)
    messages = list(messages) + ["orbalib-click-%d bang" % k for k in range(len(clicks))]
    length = int(seconds * RATE)
    with tempfile.TemporaryDirectory(prefix="orbalib-recipe-") as work:
        # the library and orbadeg come from the build folder (-path)
        copy = os.path.join(work, os.path.basename(patch))
        with open(copy, "w") as f:
            f.write(text)
        drive = os.path.join(work, "driver.pd")
        with open(drive, "w") as f:
            f.write(driver(channels, length, settle_ms, messages, trigger_port, last))
        cmd = ["timeout", "120"] + PD + (["-batch"] if batch else ["-nogui"]) + [
            "-nrt", "-noprefs", "-nosound", "-stderr", "-path", os.path.abspath(BUILD),
            "-open", copy, "-open", drive]
        proc = subprocess.Popen(cmd, cwd=work, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                text=True, env=env)
        console = started(proc) if started else ""
        console += proc.stderr.read()
        proc.wait()
        proc.stderr.close()
        out = os.path.join(work, "capture.wav")
        signals = dict(zip(channels, read_wav(out))) if os.path.exists(out) else {}
    return Run(console, signals)
