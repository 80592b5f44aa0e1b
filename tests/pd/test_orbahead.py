"""orbahead in real Pd, fed as a head tracker feeds it: OSC packets built
here (floats and ints) sent over UDP to [netreceive -u -b] -> [oscparse] ->
[orbahead 1] -> [orbaproc~ 1] -> [orbabin~], a noise in front.

Pd runs in real time (no -batch: there logical time would race past the
packets), and the patch paces itself by what happens: it says READY once
orbabin~ reports its set loaded; each pose orbahead sends starts a capture
of both ears 0.4 s later (orbaproc~ glides 3 ms), written to capN.wav and
then announced as "DONE: N"; only then does the next packet go. After the
third capture the patch sends orbahead `recentre` itself."""

import os
import queue
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import HANG, BUILD, level_db, pd_program, read_wav  # noqa: E402

SET = "/usr/share/libmysofa/default.sofa"


def osc_string(s):
    b = s.encode() + b"\0"
    return b + b"\0" * (-len(b) % 4)


def osc_message(address, args):
    """An OSC message: floats as 'f', ints as 'i' (big-endian, as OSC has them)."""
    tags = "," + "".join("i" if isinstance(a, int) else "f" for a in args)
    body = b"".join(struct.pack(">i", a) if isinstance(a, int) else struct.pack(">f", a) for a in args)
    return osc_string(address) + osc_string(tags) + body


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def patch_text(port, captures):
    objs = [
        "obj 10 10 noise~",                                    # 0
        "obj 10 40 orbapan~",                                  # 1
        "obj 10 80 orbaproc~ 1",                               # 2
        "obj 10 120 orbabin~",                                 # 3
        "obj 10 160 tabwrite~ left",                           # 4
        "obj 200 160 tabwrite~ right",                         # 5
        "obj 10 200 table left 11025",                         # 6
        "obj 200 200 table right 11025",                       # 7
        "obj 400 10 netreceive -u -b %d" % port,               # 8
        "obj 400 40 oscparse",                                 # 9
        "obj 400 70 orbahead 1",                               # 10
        "obj 400 100 t b a",                                   # 11 each turn, then on to orbaproc~
        "obj 400 130 delay 400",                               # 12
        "obj 400 160 t b b",                                   # 13
        "obj 400 190 delay 300",                               # 14
        "obj 400 220 f",                                       # 15 captures so far
        "obj 440 220 + 1",                                     # 16
        "obj 400 250 t f f",                                   # 17
        "obj 500 280 makefilename cap%d.wav",                  # 18
        "msg 500 310 write -bytes 4 -wave \\$1 left right",    # 19
        "obj 500 340 soundfiler",                              # 20
        "obj 400 280 print DONE",                              # 21
        "obj 400 310 sel 3 %d" % captures,                     # 22
        "msg 400 340 recentre",                                # 23
        "msg 440 370 \\; pd quit",                             # 24
        "obj 600 10 loadbang",                                 # 25
        "msg 600 40 azl 0 \\, \\; pd dsp 1",                   # 26
        "obj 600 100 route loaded",                            # 27
        "obj 600 130 route 1",                                 # 28
        "msg 600 160 READY",                                   # 29
        "obj 600 190 print STATE",                             # 30
        "obj 700 100 print REPORT",                            # 31
        "msg 700 40 glide 3",                                  # 32
    ]
    conns = [(0, 0, 1, 0), (1, 0, 2, 0), (1, 1, 2, 1), (1, 2, 2, 2), (1, 3, 2, 3),
             (2, 0, 3, 0), (2, 1, 3, 1), (2, 2, 3, 2), (2, 3, 3, 3), (3, 0, 4, 0), (3, 1, 5, 0),
             (8, 0, 9, 0), (9, 0, 10, 0), (10, 0, 11, 0), (11, 1, 2, 0), (11, 0, 12, 0),
             (12, 0, 13, 0), (13, 1, 4, 0), (13, 1, 5, 0), (13, 0, 14, 0), (14, 0, 15, 0),
             (15, 0, 16, 0), (16, 0, 15, 1), (16, 0, 17, 0), (17, 1, 18, 0), (18, 0, 19, 0),
             (19, 0, 20, 0), (17, 0, 21, 0), (17, 0, 22, 0), (22, 0, 23, 0), (23, 0, 10, 0),
             (22, 1, 24, 0), (25, 0, 26, 0), (26, 0, 1, 0), (25, 0, 32, 0), (32, 0, 2, 0), (3, 2, 27, 0),
             (3, 2, 31, 0), (27, 0, 28, 0), (28, 0, 29, 0), (29, 0, 30, 0)]
    lines = ["#N canvas 0 0 900 600 12;"] + ["#X %s;" % o for o in objs]
    lines += ["#X connect %d %d %d %d;" % c for c in conns]
    return "\n".join(lines) + "\n"


def ild(path):
    left, right = read_wav(path)
    return level_db(left) - level_db(right), level_db(left), level_db(right)


# What is sent, and where the noise in front must then be heard. After the
# third capture the patch recentres on the quaternion's pose (turned left by
# 90 degrees), so the last two poses, facing the room's front, are 90
# degrees to the right of the new front.
STEPS = [
    ("/SceneRotator/ypr", [0, 0, 0], "front"),
    ("/head/ypr", [90.0, 0.0, 0.0], "right"),
    ("/SceneRotator/quaternions", [0.70710677, 0.0, 0.0, 0.70710677], "right"),
    (None, None, "front"),  # recentre, sent by the patch
    ("/ypr", [0, 0, 0], "left"),
    ("/head/quaternion", [1.0, 0.0, 0.0, 0.0], "left"),
]


@unittest.skipUnless(os.path.exists(SET), SET + " is not installed")
class TrackerOverOsc(unittest.TestCase):
    def test_yaw_and_quaternions_over_udp_turn_the_field_and_recentre_restores_it(self):
        workdir = tempfile.mkdtemp(prefix="orbalib-head-")
        port = free_udp_port()
        patch = os.path.join(workdir, "head.pd")
        with open(patch, "w") as f:
            f.write(patch_text(port, len(STEPS)))
        cmd = pd_program("-nogui", "-stderr", "-nrt", "-noprefs", "-nosound",
                         "-path", os.path.abspath(BUILD), "-lib", "orbalib~", "-open", patch)
        proc = subprocess.Popen(cmd, cwd=workdir, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        lines, console = queue.Queue(), []

        def reader():
            for line in proc.stderr:
                console.append(line)
                lines.put(line.strip())
        threading.Thread(target=reader, daemon=True).start()

        def wait_for(text, seconds=HANG):
            end = time.time() + seconds
            while time.time() < end:
                try:
                    if lines.get(timeout=0.2) == text:
                        return
                except queue.Empty:
                    pass
            self.fail("no '%s' from Pd:\n%s" % (text, "".join(console)))

        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            wait_for("STATE: READY")
            for k, (address, args, where) in enumerate(STEPS, 1):
                if address:
                    out.sendto(osc_message(address, args), ("127.0.0.1", port))
                wait_for("DONE: %d" % k)
            proc.wait(timeout=HANG)
            self.assertNotIn("error", "".join(console), "".join(console))
            for k, (address, args, where) in enumerate(STEPS, 1):
                d, left, right = ild(os.path.join(workdir, "cap%d.wav" % k))
                what = "capture %d (%s %s): left %.1f dB, right %.1f dB" % (k, address, args, left, right)
                print("    %s, ILD %.1f dB" % (what, d))
                self.assertGreater(left, -40, what)
                if where == "front":
                    self.assertLess(abs(d), 1.5, what)
                elif where == "right":
                    self.assertLessEqual(d, -6, what)
                else:
                    self.assertGreaterEqual(d, 6, what)
            # The quaternion of the pose turns the field as its yaw does.
            self.assertAlmostEqual(ild(os.path.join(workdir, "cap2.wav"))[0],
                                   ild(os.path.join(workdir, "cap3.wav"))[0], delta=0.5)
        finally:
            out.close()
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            proc.stderr.close()
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
