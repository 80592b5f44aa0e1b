"""Numbers the help patches and the README state about a message, measured
in real Pd: a source swept round the listener and the direction at which a
feed peaks; and [orbadeg], which turns a direction in degrees (azimuth
anticlockwise from the front, elevation up) into the older objects' units,
against where the objects then put a source, aim a microphone, look or lay
an axis."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdharness import Patch  # noqa: E402

SETTLE = 20000  # samples: every glide at rest to far below a float step
SWEEP = 3600    # samples of the sweep, 0.1 degree each from 0 to 360


def sweep_bformat(p, target):
    """A plane wave going once round the horizon anticlockwise from the
    front (0.1 degree a sample) after SETTLE samples in front, encoded by
    hand into target's four inlets; returns the azimuth of each sample."""
    az = [0.0] * SETTLE + [k * 360.0 / SWEEP for k in range(SWEEP)]
    p.feed(target, 0, [0.707] * len(az))
    p.feed(target, 1, [math.cos(math.radians(a)) for a in az])
    p.feed(target, 2, [math.sin(math.radians(a)) for a in az])
    p.constant(target, 3, 0.0)
    return az


def peak_azimuth(samples, az):
    """The sweep's azimuth (0..360) where the feed is loudest."""
    swept = range(SETTLE, len(az))
    k = max(swept, key=lambda i: samples[i])
    return az[k]


def unit(az, el):
    a, e = math.radians(az), math.radians(el)
    return [math.cos(a) * math.cos(e), math.sin(a) * math.cos(e), math.sin(e)]


def dot(u, v):
    return sum(p * q for p, q in zip(u, v))


def plane_wave(p, target, az, el):
    """A steady plane wave from (az, el), encoded by hand."""
    for k, v in enumerate([0.707] + unit(az, el)):
        p.constant(target, k, v)


def settled(r, table):
    return r.signals[table][-1]


def angle_between(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


class Orba2sAngles(unittest.TestCase):
    def test_the_half_angles_the_help_patch_names(self):
        # orba2s~-help: aFront 0.333333 is 30 degrees, aRear 0.611111 is 55
        # degrees from straight behind; L at +aFront, SL at 180 - aRear.
        cases = [  # message, outlet, where it peaks (degrees anticlockwise)
            ("aFront 0.333333", 0, 30.0), ("aFront 0.333333", 1, 330.0),
            ("aRear 0.611111", 4, 125.0), ("aRear 0.611111", 5, 235.0),
        ]
        p = Patch()
        objs, outs = [], []
        for message, outlet, _ in cases:
            s = p.obj("orba2s~")
            p.send(s, message)
            p.send(s, "patFront 1")  # figures of eight: the sharpest peaks
            p.send(s, "patRear 1")
            az = sweep_bformat(p, s)
            outs.append(p.capture(s, outlet, len(az)))
        r = p.run(len(az))
        self.assertEqual(r.failures(), [], r.console)
        for (message, outlet, expected), out in zip(cases, outs):
            with self.subTest(message=message, outlet=outlet):
                got = peak_azimuth(r.signals[out], az)
                self.assertLess(angle_between(got, expected), 0.5, got)

class OrbapanVolume(unittest.TestCase):
    def test_the_volumes_the_help_patch_names(self):
        # orbapan~-help: voll 1 is 0 dB, 0.5 -20 dB, 0.2 -68 dB, 0 -116 dB,
        # the default (no message) -6.7 dB.
        cases = [(1, 0.0), (0.5, -20.0), (0.2, -68.0), (0, -116.0), (None, -6.7)]
        p, outs = Patch(), []
        for vol, _ in cases:
            pan = p.obj("orbapan~")
            if vol is not None:
                p.send(pan, "voll %r" % vol)
            p.constant(pan, 0, 1.0)
            outs.append(p.capture(pan, 0, SETTLE))
        r = p.run(SETTLE)
        self.assertEqual(r.failures(), [], r.console)
        full = settled(r, outs[0])
        for (vol, db), out in zip(cases, outs):
            with self.subTest(voll=vol):
                self.assertAlmostEqual(20 * math.log10(settled(r, out) / full), db, delta=0.5)


class OrbamicAngle(unittest.TestCase):
    def test_half_a_radian_is_29_degrees_each_side(self):
        # orbamic~-help: angle 0.5 puts each microphone 29 degrees to its side.
        p = Patch()
        m = p.obj("orbamic~")
        for message in ["azimuth 0", "elevation 0.5", "angle 0.5", "pattern 1"]:
            p.send(m, message)
        az = sweep_bformat(p, m)
        left, right = p.capture(m, 0, len(az)), p.capture(m, 1, len(az))
        r = p.run(len(az))
        self.assertEqual(r.failures(), [], r.console)
        for out, expected in [(left, 29.0), (right, 331.0)]:
            got = peak_azimuth(r.signals[out], az)
            self.assertLess(angle_between(got, expected), 0.5, (out, got))

class Degrees(unittest.TestCase):
    """[orbadeg OBJECT] fed "azimuth elevation" in degrees."""

    def through_orbadeg(self, p, kind, target, az, el):
        deg = p.obj("orbadeg " + kind)
        p.connect(deg, 0, target, 0)
        p.send(deg, "%r %r" % (az, el))

    def test_orbapan_puts_each_source_where_the_degrees_say(self):
        cases = [("orbapan~", 60, 30), ("orbapan~ l", -120, -45), ("orbapan~", 200, 10),
                 ("orbapan~ r", 30, 60), ("orbapan~ r", -90, 0)]
        p, outs = Patch(), []
        for kind, az, el in cases:
            pan = p.obj("orbapan~")
            p.constant(pan, 1 if kind.endswith(" r") else 0, 1.0)
            self.through_orbadeg(p, kind, pan, az, el)
            outs.append([p.capture(pan, k, SETTLE) for k in range(4)])
        r = p.run(SETTLE)
        self.assertEqual(r.failures(), [], r.console)
        for (kind, az, el), out in zip(cases, outs):
            with self.subTest(kind=kind, az=az, el=el):
                w, x, y, z = [settled(r, t) for t in out]
                self.assertLess(angle_between(math.degrees(math.atan2(y, x)), az), 0.01)
                self.assertAlmostEqual(math.degrees(math.atan2(z, math.hypot(x, y))), el, delta=0.01)

    def test_orbamic_aims_where_the_degrees_say(self):
        # Both microphones figures of eight on the aim (angle 0): each gives
        # the plane wave's component along the aim, cos of the angle between.
        aim = (60, 40)
        sources = [(60, 40), (60, -40), (150, 0), (-120, -40)]
        p, outs = Patch(), []
        for az, el in sources:
            mic = p.obj("orbamic~")
            for message in ["angle 0", "pattern 1"]:
                p.send(mic, message)
            self.through_orbadeg(p, "orbamic~", mic, *aim)
            plane_wave(p, mic, az, el)
            outs.append(p.capture(mic, 0, SETTLE))
        r = p.run(SETTLE)
        self.assertEqual(r.failures(), [], r.console)
        scale = settled(r, outs[0])  # the source on the aim
        self.assertGreater(scale, 0.1)
        for (az, el), out in zip(sources, outs):
            with self.subTest(az=az, el=el):
                self.assertAlmostEqual(settled(r, out) / scale, dot(unit(*aim), unit(az, el)),
                                       delta=1e-4)

    def test_orbazoom_looks_where_the_degrees_say(self):
        # Zoomed fully towards the look: the source there is the loudest in W.
        look = (60, 40)
        sources = [look, (60, -40), (60, 10), (30, 40), (90, 40), (-120, -40)]
        p, outs = Patch(), []
        for az, el in sources:
            zoom = p.obj("orbazoom~")
            p.send(zoom, "zoom 0")
            self.through_orbadeg(p, "orbazoom~", zoom, *look)
            plane_wave(p, zoom, az, el)
            outs.append(p.capture(zoom, 0, SETTLE))
        r = p.run(SETTLE)
        self.assertEqual(r.failures(), [], r.console)
        levels = [abs(settled(r, out)) for out in outs]
        self.assertEqual(max(range(len(levels)), key=levels.__getitem__), 0, levels)

    def test_orbaplane_lays_its_axis_where_the_degrees_say(self):
        # mirror 0.5 removes the component along the axis: a source on the
        # axis (either way) leaves no X Y Z, one at right angles is untouched.
        axis = (60, 30)
        u = unit(*axis)
        side = unit(150, 0)
        sources = [axis, (240, -30), (150, 0)]
        p, outs = Patch(), []
        for az, el in sources:
            plane = p.obj("orbaplane~")
            p.send(plane, "mirror 0.5")
            self.through_orbadeg(p, "orbaplane~", plane, *axis)
            plane_wave(p, plane, az, el)
            outs.append([p.capture(plane, k, SETTLE) for k in range(1, 4)])
        r = p.run(SETTLE)
        self.assertEqual(r.failures(), [], r.console)
        for (az, el), out in zip(sources, outs):
            with self.subTest(az=az, el=el):
                xyz = [settled(r, t) for t in out]
                d = unit(az, el)
                expected = [d[k] - dot(d, u) * u[k] for k in range(3)]
                for got, want in zip(xyz, expected):
                    self.assertAlmostEqual(got, want, delta=1e-4)
        self.assertAlmostEqual(dot(side, u), 0.0)

    def test_orbaproc_rotate_of_minus_degrees_over_360_turns_anticlockwise(self):
        # The units table: rotate = -deg / 360 (wrapped into 0..1) turns the
        # field deg anticlockwise; a source in front lands at deg.
        cases = [60, -45, 170]
        p, outs = Patch(), []
        for deg in cases:
            proc = p.obj("orbaproc~")
            p.send(proc, "rotate %r" % ((-deg / 360.0) % 1.0))
            plane_wave(p, proc, 0, 0)
            outs.append([p.capture(proc, k, SETTLE) for k in (1, 2)])
        r = p.run(SETTLE)
        self.assertEqual(r.failures(), [], r.console)
        for deg, (x, y) in zip(cases, outs):
            got = math.degrees(math.atan2(settled(r, y), settled(r, x)))
            self.assertLess(angle_between(got, deg), 0.01, (deg, got))

    def test_an_unknown_object_is_said_once(self):
        p = Patch()
        p.obj("orbadeg orbadec~")
        r = p.run(64)
        said = [l for l in r.lines if l.startswith("orbadeg:")]
        self.assertEqual(len(said), 1, r.console)


class StartValues(unittest.TestCase):
    """What a fresh object does before any message, as the README's table of
    start values and the help patches say."""

    def test_fresh_objects(self):
        n = int(0.2 * 44100)
        p = Patch()
        pan = p.obj("orbapan~")
        p.constant(pan, 0, 1.0)
        src = p.obj("orbasrc~")
        p.constant(src, 0, 1.0)
        w_pan, w_src = p.capture(pan, 0, n), p.capture(src, 0, n)
        plane = p.obj("orbaplane~")
        plane_wave(p, plane, 0, 0)
        x_plane = p.capture(plane, 1, n)
        proc = p.obj("orbaproc~")
        for k, v in enumerate([0.707, 0.5, 0.0, 0.0]):
            p.constant(proc, k, v)
        x_proc = p.capture(proc, 1, n)
        r = p.run(n)
        self.assertEqual(r.failures(), [], r.console)
        s = r.signals
        # orbapan~ 6.7 dB below orbasrc~
        self.assertAlmostEqual(20 * math.log10(s[w_pan][-1] / s[w_src][-1]), -6.7, delta=0.05)
        # orbaplane~: a source in front keeps 12.8 dB less X
        self.assertAlmostEqual(20 * math.log10(abs(s[x_plane][-1])), -12.8, delta=0.05)
        # orbaproc~: X 0.5 gives -0.5 at first, within 1e-4 of 0.5 after 0.11 s
        x = s[x_proc]
        self.assertAlmostEqual(x[0], -0.5, delta=1e-3)
        last_off = max(i for i, v in enumerate(x) if abs(v - 0.5) > 1e-4)
        self.assertAlmostEqual((last_off + 1) / 44100.0, 0.11, delta=0.005)

    def test_a_fresh_orbamic_aims_14_degrees_up_and_9_5_to_each_side(self):
        # Azimuth: a source swept round the horizon is loudest in each
        # microphone at 9.5 degrees to its side; elevation: one swept from
        # below to above at the left microphone's azimuth is loudest in it
        # at 14 degrees.
        steps = 3600
        el = [-90.0 + 180.0 * k / steps for k in range(steps)]
        p = Patch()
        up = p.obj("orbamic~")
        p.feed(up, 0, [0.707] * (SETTLE + steps))
        a = math.radians(9.55)
        p.feed(up, 1, [math.cos(a)] * SETTLE + [math.cos(math.radians(e)) * math.cos(a) for e in el])
        p.feed(up, 2, [math.sin(a)] * SETTLE + [math.cos(math.radians(e)) * math.sin(a) for e in el])
        p.feed(up, 3, [0.0] * SETTLE + [math.sin(math.radians(e)) for e in el])
        left = p.capture(up, 0, SETTLE + steps)
        side = p.obj("orbamic~")
        az = sweep_bformat(p, side)
        mics = [p.capture(side, k, len(az)) for k in (0, 1)]
        r = p.run(len(az))
        self.assertEqual(r.failures(), [], r.console)
        heard = r.signals[left][SETTLE:]
        top = max(range(steps), key=heard.__getitem__)
        self.assertLess(abs(el[top] - 14.0), 0.5, el[top])
        for mic, expected in zip(mics, (9.5, 350.5)):
            got = peak_azimuth(r.signals[mic], az)
            self.assertLess(angle_between(got, expected), 0.5, (mic, got))


if __name__ == "__main__":
    unittest.main()
