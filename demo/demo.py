"""The demo: a source circling the listener, encoded by hand as B-format,
decoded by orbadec~ to a square and a cube in real Pd (headless). Writes each
layout's feeds to out/ as 32-bit float WAV and prints the level of every feed."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pd"))
from pdharness import Patch, RATE, level_db, write_wav  # noqa: E402

OUT = os.path.join(HERE, "..", "out")
SECONDS = 2.0


def circling_source(n):
    """A 440 Hz tone going once round the listener, front, left, back, right."""
    w, x, y = [], [], []
    for i in range(n):
        s = 0.5 * math.sin(2 * math.pi * 440 * i / RATE)
        a = 2 * math.pi * i / n
        w.append(0.707 * s)
        x.append(math.cos(a) * s)
        y.append(math.sin(a) * s)
    return [w, x, y, [0.0] * n]


def main():
    os.makedirs(OUT, exist_ok=True)
    n = int(SECONDS * RATE)
    bformat = circling_source(n)
    layouts = [("square", "orbadec~ 1", ["front left", "front right", "back right", "back left"]),
               ("cube", "orbadec~ 0", ["lower front left", "lower front right", "lower back right",
                                       "lower back left", "upper front left", "upper front right",
                                       "upper back right", "upper back left"])]
    p = Patch()
    captures = []
    for name, text, feeds in layouts:
        d = p.obj(text)
        for k in range(4):
            p.feed(d, k, bformat[k])
        captures.append([p.capture(d, k, n) for k in range(len(feeds))])
    result = p.run(n)
    if result.failures() or result.returncode != 0:
        print(result.console, file=sys.stderr)
        sys.exit(1)
    print("orbalib~ demo: a source circling once in %.1f s, decoded in real Pd" % SECONDS)
    for (name, text, feeds), names in zip(layouts, captures):
        signals = [result.signals[t] for t in names]
        path = os.path.join(OUT, "%s.wav" % name)
        write_wav(path, signals)
        print("\n[%s] %s -> %s" % (text, name, os.path.relpath(path)))
        print("  %-20s %9s  %s" % ("feed", "level dB", "loudest when the source is at"))
        for feed, sig in zip(feeds, signals):
            peak = max(range(0, n, 441), key=lambda i: sum(v * v for v in sig[i:i + 441]))
            print("  %-20s %9.2f  %5.0f degrees" % (feed, level_db(sig), 360.0 * peak / n))


if __name__ == "__main__":
    main()
