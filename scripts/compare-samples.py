#!/usr/bin/env python3
"""Compares the long runs of tests/samples made here (DUMPS/native) with
those of another build (DUMPS/OTHER), digest by digest, and for each run
that differs says in how many values and by how much. Fails where an
object's run differs; the system's libm lines ("libm.") are reported only.
The values of the runs that agree (or are left out) are deleted once
compared, about 2 GB a side: only those that differ stay, for a closer look.

Usage: compare-samples.py DUMPS OTHER [--report] [--skip PREFIX ...]
  --report       report every difference, fail on none
  --skip PREFIX  leave out the runs whose names begin with PREFIX"""
import argparse
import math
import os
import struct
import sys

ap = argparse.ArgumentParser()
ap.add_argument("dumps")
ap.add_argument("other")
ap.add_argument("--report", action="store_true")
ap.add_argument("--skip", action="append", default=[])
a = ap.parse_args()


def digests(name):
    with open(os.path.join(a.dumps, name + ".txt")) as f:
        rows = [l.split() for l in f if l.strip()]
    return {r[0]: r[1] for r in rows if not any(r[0].startswith(p) for p in a.skip)}


here, there = digests("native"), digests(a.other)
if here.keys() != there.keys():
    sys.exit("samples: the runs differ in name: %s" % sorted(here.keys() ^ there.keys()))
differ = [n for n in here if here[n] != there[n]]
print("samples: %d runs, %d the same bit for bit on %s and here%s" % (
    len(here), len(here) - len(differ), a.other,
    "" if not a.skip else " (%s left out)" % ", ".join(p + "*" for p in a.skip)))
for n in differ:
    ext, fmt = (".f64", "d") if n.startswith("libm.") else (".f32", "f")

    def load(side):
        with open(os.path.join(a.dumps, side, n + ext), "rb") as f:
            data = f.read()
        return struct.unpack("<%d%s" % (len(data) // struct.calcsize(fmt), fmt), data)

    x, y = load("native"), load(a.other)
    pairs = [(p, q) for p, q in zip(x, y) if p != q]
    most = max((abs(p - q) for p, q in pairs), default=0)
    ulps = max((abs(p - q) / math.ulp(p) for p, q in pairs if fmt == "d"), default=0)
    print("  %s: %d of %d values differ, by at most %.3g%s" % (n, len(pairs), len(x), most,
          " (%g ulp)" % ulps if ulps else ""))
keep = {n + ext for n in differ for ext in (".f32", ".f64")}
for side in ("native", a.other):
    for f in os.listdir(os.path.join(a.dumps, side)):
        if f not in keep:
            os.remove(os.path.join(a.dumps, side, f))
sys.exit(1 if not a.report and [n for n in differ if not n.startswith("libm.")] else 0)
