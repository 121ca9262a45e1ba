#!/usr/bin/env python3
"""Writes the item models of the equipment (content/meshes/items/<name>.mesh).

Each item is a few primitives (boxes, cylinders, rings) with their own transform and colour, joined into one
mesh with flat normals and vertex colours, so the panel draws each item in one call with one white lit
material (unlit: a key light is painted into the colours). Items are about 0.35 across and centred near their origin (the slot centres them anyway).
Run `python3 content/meshes/items/make_items.py` after changing a recipe.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

BRASS = (0.78, 0.6, 0.28)
IRON = (0.42, 0.42, 0.45)
RUST = (0.5, 0.3, 0.18)
DARK = (0.1, 0.1, 0.11)
BLACK = (0.05, 0.05, 0.05)
RED = (0.7, 0.12, 0.08)
CREAM = (0.85, 0.8, 0.65)
GLASS = (0.75, 0.85, 0.8)
COPPER = (0.72, 0.42, 0.25)
WOOD = (0.45, 0.3, 0.17)
LIGHT = (-0.37, 0.74, -0.56)  # from above, left and in front


def rot(v, euler):
    """Turns v by Euler degrees (z, then x, then y, as the engine composes them)."""
    x, y, z = v
    ax, ay, az = (math.radians(a) for a in euler)
    x, y = x * math.cos(az) - y * math.sin(az), x * math.sin(az) + y * math.cos(az)
    y, z = y * math.cos(ax) - z * math.sin(ax), y * math.sin(ax) + z * math.cos(ax)
    x, z = x * math.cos(ay) + z * math.sin(ay), -x * math.sin(ay) + z * math.cos(ay)
    return (x, y, z)


class Model:
    def __init__(self):
        self.tris = []  # ((p0, p1, p2), colour)

    def quad(self, a, b, c, d, col):
        self.tris.append(((a, b, c), col))
        self.tris.append(((a, c, d), col))

    def add(self, tris, at=(0, 0, 0), euler=(0, 0, 0)):
        for (ps, col) in tris:
            self.tris.append((tuple(tuple(r + o for r, o in zip(rot(p, euler), at)) for p in ps), col))

    def box(self, size, col, at=(0, 0, 0), euler=(0, 0, 0)):
        sx, sy, sz = (s / 2 for s in size)
        c = [(x, y, z) for x in (-sx, sx) for y in (-sy, sy) for z in (-sz, sz)]
        m = Model()
        # corners: index = 4 * (x > 0) + 2 * (y > 0) + (z > 0); faces wound counter-clockwise seen from outside
        for f in ((0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)):
            m.quad(*(c[i] for i in f), col)
        self.add(m.tris, at, euler)

    def cylinder(self, radius, height, col, at=(0, 0, 0), euler=(0, 0, 0), segments=16, inner=0.0):
        """Along y; with `inner` > 0 a tube (a ring when short)."""
        m = Model()
        h = height / 2
        for i in range(segments):
            a0, a1 = 2 * math.pi * i / segments, 2 * math.pi * (i + 1) / segments
            p = lambda r, a, y: (r * math.cos(a), y, r * math.sin(a))
            m.quad(p(radius, a0, -h), p(radius, a0, h), p(radius, a1, h), p(radius, a1, -h), col)
            if inner > 0:
                m.quad(p(inner, a1, -h), p(inner, a1, h), p(inner, a0, h), p(inner, a0, -h), col)
                m.quad(p(inner, a0, h), p(inner, a1, h), p(radius, a1, h), p(radius, a0, h), col)
                m.quad(p(radius, a0, -h), p(radius, a1, -h), p(inner, a1, -h), p(inner, a0, -h), col)
            else:
                m.tris.append((((0, h, 0), p(radius, a1, h), p(radius, a0, h)), col))
                m.tris.append((((0, -h, 0), p(radius, a0, -h), p(radius, a1, -h)), col))
        self.add(m.tris, at, euler)

    def write(self, name, comment):
        lines = ["# " + comment + " (written by make_items.py)"]
        verts, norms, cols, faces = [], [], [], []
        for (ps, col) in self.tris:
            a, b, c = ps
            u = [b[i] - a[i] for i in range(3)]
            v = [c[i] - a[i] for i in range(3)]
            n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            l = math.sqrt(sum(x * x for x in n)) or 1
            n = tuple(x / l for x in n)
            # A key light painted into the colours: the panel draws its items unlit, legible in the dark.
            shade = 0.5 + 0.5 * max(0.0, n[0] * LIGHT[0] + n[1] * LIGHT[1] + n[2] * LIGHT[2])
            col = tuple(min(1.0, ch * shade) for ch in col)
            base = len(verts)
            # The engine's front faces are those whose (b - a) x (c - a) points out, as our faces are built.
            for p in (a, b, c):
                verts.append(p)
                norms.append(n)
                cols.append(col)
            faces.append((base, base + 1, base + 2))
        f = lambda x: ("%.4f" % x).rstrip("0").rstrip(".") if abs(x) >= 5e-5 else "0"
        lines += ["v %s %s %s" % tuple(f(x) for x in p) for p in verts]
        lines += ["vn %s %s %s" % tuple(f(x) for x in n) for n in norms]
        lines += ["vc %s %s %s" % tuple(f(x) for x in c) for c in cols]
        lines += ["f %d %d %d" % t for t in faces]
        with open(os.path.join(HERE, name + ".mesh"), "w") as out:
            out.write("\n".join(lines) + "\n")


def key(big):
    m = Model()
    s = 1.6 if big else 1.0
    col = IRON if big else BRASS
    m.cylinder(0.05 * s, 0.02 * s, col, at=(-0.1 * s, 0, 0), euler=(90, 0, 0), inner=0.03 * s)
    m.box((0.2 * s, 0.022 * s, 0.02 * s), col, at=(0.03 * s, 0, 0))
    m.box((0.02 * s, 0.05 * s, 0.02 * s), col, at=(0.1 * s, -0.03 * s, 0))
    m.box((0.02 * s, 0.035 * s, 0.02 * s), col, at=(0.065 * s, -0.025 * s, 0))
    return m


def lid():
    m = Model()
    m.cylinder(0.15, 0.03, COPPER, segments=20)
    m.cylinder(0.12, 0.02, COPPER, at=(0, 0.025, 0), segments=20)
    m.cylinder(0.03, 0.04, BRASS, at=(0, 0.055, 0))
    return m


def picklock():
    m = Model()
    m.box((0.05, 0.03, 0.03), WOOD, at=(-0.12, 0, 0))
    m.box((0.22, 0.008, 0.008), IRON, at=(0.02, 0.002, 0))
    m.box((0.008, 0.03, 0.008), IRON, at=(0.13, 0.012, 0))
    return m


def button_pipe():
    m = Model()
    m.cylinder(0.025, 0.3, IRON, euler=(0, 0, 90))
    m.cylinder(0.045, 0.02, RUST, at=(-0.14, 0, 0), euler=(0, 0, 90))
    m.cylinder(0.045, 0.02, RUST, at=(0.14, 0, 0), euler=(0, 0, 90))
    return m


def disk():
    m = Model()
    m.cylinder(0.16, 0.008, BLACK, euler=(90, 0, 0), segments=24)
    m.cylinder(0.05, 0.012, RED, euler=(90, 0, 0), segments=16)
    m.cylinder(0.008, 0.016, CREAM, euler=(90, 0, 0), segments=8)
    return m


def coal():
    m = Model()
    m.box((0.14, 0.1, 0.12), DARK, euler=(20, 30, 10))
    m.box((0.1, 0.09, 0.1), BLACK, at=(0.05, 0.03, 0.02), euler=(40, 10, 30))
    m.box((0.09, 0.07, 0.08), DARK, at=(-0.05, -0.02, 0.03), euler=(10, 60, 45))
    return m


def lamp():
    m = Model()
    m.cylinder(0.09, 0.06, BRASS, at=(0, -0.12, 0))
    m.cylinder(0.06, 0.14, GLASS, at=(0, -0.02, 0))
    m.cylinder(0.07, 0.03, BRASS, at=(0, 0.065, 0))
    m.cylinder(0.03, 0.04, BRASS, at=(0, 0.1, 0))
    m.cylinder(0.08, 0.01, IRON, at=(0, 0.13, 0), euler=(90, 0, 0), inner=0.07, segments=12)
    return m


def cog():
    m = Model()
    m.cylinder(0.12, 0.04, IRON, euler=(90, 0, 0), segments=24, inner=0.03)
    for i in range(12):
        a = 360 * i / 12
        x, y = 0.135 * math.cos(math.radians(a)), 0.135 * math.sin(math.radians(a))
        m.box((0.04, 0.035, 0.04), IRON, at=(x, y, 0), euler=(0, 0, a))
    return m


def explosives():
    m = Model()
    for x in (-0.045, 0, 0.045):
        m.cylinder(0.022, 0.26, RED, at=(x, 0, 0))
    m.box((0.15, 0.03, 0.05), CREAM, at=(0, 0.06, 0))
    m.box((0.15, 0.03, 0.05), CREAM, at=(0, -0.06, 0))
    m.box((0.004, 0.08, 0.004), DARK, at=(0, 0.16, 0), euler=(0, 0, 20))
    return m


def athanor_pipe():
    m = Model()
    m.cylinder(0.03, 0.2, COPPER, at=(-0.05, -0.05, 0))
    m.cylinder(0.03, 0.2, COPPER, at=(0.05, 0.05, 0), euler=(0, 0, 90))
    m.cylinder(0.04, 0.07, BRASS, at=(-0.05, 0.05, 0), euler=(0, 0, 45))
    return m


ITEMS = [
    ("key", key(False), "the small brass key"),
    ("lid", lid(), "the copper lid"),
    ("picklock", picklock(), "the picklock"),
    ("pipe", button_pipe(), "the pipe of the special button"),
    ("disk", disk(), "the gramophone record"),
    ("coal", coal(), "a lump of coal"),
    ("lamp", lamp(), "the kerosene lamp"),
    ("cog", cog(), "the steam door's cog"),
    ("explosives", explosives(), "the bundle of explosives"),
    ("athanor_pipe", athanor_pipe(), "the athanor's bent pipe"),
    ("large_key", key(True), "the large iron key to the outdoors"),
]

if __name__ == "__main__":
    for name, model, comment in ITEMS:
        model.write(name, comment)
