"""Smooth skins for the figure rigs: each limb, the torso and the head wrapped in a rounded, tapered segment
that its bone moves, blended with the neighbouring bone where two segments meet, so a bent knee or elbow
stays one surface instead of two boxes crossing.

Imported by make_figures.py, which writes content/meshes/figures/<Name>.mesh. The output is plain text with
fixed rounding: the same rig gives the same bytes.
"""
import math


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def _mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _norm(a):
    n = math.sqrt(_dot(a, a))
    return _mul(a, 1.0 / n) if n > 1e-12 else (0.0, 1.0, 0.0)


def smoothstep(e0, e1, x):
    if e0 == e1:
        return 0.0 if x < e0 else 1.0
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def hash01(*ints):
    """A stable pseudo-random number in [0, 1) from integers (no library state, same on every machine)."""
    h = 2166136261
    for i in ints:
        h = ((h ^ (int(i) & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0x5BD1E995) & 0xFFFFFFFF
        h ^= h >> 15
    return h / 4294967296.0


class Segment:
    """A rounded tube from a to b (in the bone's rest frame, relative to the bone's origin).

    r0, r1: (side, front) radii at a and at b; the ends close in round caps. `parent` and `child` are bones
    the ends blend into (half and half at the very end, the segment's own bone from `blend` of the length
    inward). colour(p, n, t) gives the vertex colour from the rest position, the outward direction and t.
    """

    def __init__(self, bone, a, b, r0, r1, colour, parent=None, child=None, blend=0.3, rings=10, around=12,
                 side=None, roundness=3.0, parent_share=0.5, child_share=0.5):
        self.bone, self.a, self.b, self.r0, self.r1 = bone, a, b, r0, r1
        self.colour, self.parent, self.child, self.blend = colour, parent, child, blend
        self.rings, self.around, self.side, self.roundness = rings, around, side, roundness
        self.parent_share, self.child_share = parent_share, child_share


class Skin:
    def __init__(self, bones, rest):
        """bones: bone paths in palette order; rest: path -> rest position in the mesh's space."""
        self.bones = list(bones)
        self.index = {b: i for i, b in enumerate(self.bones)}
        self.rest = rest
        self.v, self.c, self.w, self.f = [], [], [], []

    def add(self, s):
        origin = self.rest[s.bone]
        a, b = _add(origin, s.a), _add(origin, s.b)
        axis = _sub(b, a)
        length = math.sqrt(_dot(axis, axis))
        d = _norm(axis)
        ref = s.side or ((1.0, 0.0, 0.0) if abs(d[0]) < 0.9 else (0.0, 0.0, 1.0))
        side = _norm(_sub(ref, _mul(d, _dot(ref, d))))
        front = _cross(d, side)
        if _dot(front, (0, 0, 1)) < 0 and abs(d[2]) < 0.9:
            front = _mul(front, -1)
        base = len(self.v)
        n_r, n_a = s.rings, s.around
        # The profile rounds both ends: full width over the middle, closing like a superellipse at the caps.
        p = s.roundness

        def profile(t):
            x = abs(2 * t - 1)
            return (max(0.0, 1 - x ** p)) ** (1 / p)

        def weights(t):
            own = 1.0
            out = []
            if s.parent is not None:
                share = s.parent_share * (1 - smoothstep(0, s.blend, t))
                if share > 1e-4:
                    out.append((s.parent, share))
                    own -= share
            if s.child is not None:
                share = s.child_share * smoothstep(1 - s.blend, 1, t)
                if share > 1e-4:
                    out.append((s.child, share))
                    own -= share
            out.insert(0, (s.bone, own))
            return out

        def emit(pos, outward, t):
            self.v.append(pos)
            self.c.append(s.colour(_sub(pos, origin), outward, t))
            self.w.append(weights(t))

        # Pole at a, rings, pole at b.
        emit(a, _mul(d, -1), 0.0)
        for i in range(1, n_r + 1):
            t = i / (n_r + 1)
            # Rings bunch toward the caps, where the surface turns fastest.
            t = 0.5 - 0.5 * math.cos(math.pi * t)
            centre = _add(a, _mul(axis, t))
            f = profile(t)
            rs = (s.r0[0] + (s.r1[0] - s.r0[0]) * t) * f
            rf = (s.r0[1] + (s.r1[1] - s.r0[1]) * t) * f
            for j in range(n_a):
                ang = 2 * math.pi * j / n_a
                off = _add(_mul(side, math.cos(ang) * rs), _mul(front, math.sin(ang) * rf))
                emit(_add(centre, off), _norm(off), t)
        emit(b, d, 1.0)
        top = base + 1 + n_r * n_a
        tris = []
        for j in range(n_a):
            j2 = (j + 1) % n_a
            tris.append((base, base + 1 + j, base + 1 + j2))
            last = base + 1 + (n_r - 1) * n_a
            tris.append((top, last + j2, last + j))
        for i in range(n_r - 1):
            r0, r1 = base + 1 + i * n_a, base + 1 + (i + 1) * n_a
            for j in range(n_a):
                j2 = (j + 1) % n_a
                tris.append((r0 + j, r1 + j, r1 + j2))
                tris.append((r0 + j, r1 + j2, r0 + j2))
        # Front faces: the engine's normal of (a, b, c) is (b - a) x (c - a); it must point out of the tube.
        for tri in tris:
            pa, pb, pc = (self.v[k] for k in tri)
            nrm = _cross(_sub(pb, pa), _sub(pc, pa))
            centroid = _mul(_add(_add(pa, pb), pc), 1 / 3)
            rel = _sub(centroid, a)
            radial = _sub(rel, _mul(d, _dot(rel, d)))
            if _dot(radial, radial) < 1e-12:
                radial = _sub(centroid, _add(a, _mul(axis, 0.5)))
            if _dot(nrm, radial) < 0:
                tri = (tri[0], tri[2], tri[1])
            self.f.append(tri)
        del length

    def text(self, title):
        def num(x):
            s = "%.4f" % x
            s = s.rstrip("0").rstrip(".") if "." in s else s
            return "0" if s in ("-0", "") else s

        out = ["# " + title, "# Written by content/clips/make_figures.py; bones: " + " ".join(self.bones)]
        for p in self.v:
            out.append("v %s %s %s" % tuple(num(x) for x in p))
        for c in self.c:
            out.append("vc %s %s %s 1" % tuple(num(max(0.0, min(1.0, x))) for x in c))
        for ws in self.w:
            merged = {}
            for bone, share in ws:
                merged[self.index[bone]] = merged.get(self.index[bone], 0.0) + share
            items = sorted(merged.items(), key=lambda kv: (-kv[1], kv[0]))[:4]
            while len(items) < 4:
                items.append((0, 0.0))
            out.append("vw %d %d %d %d %s %s %s %s" % (items[0][0], items[1][0], items[2][0], items[3][0],
                                                      num(items[0][1]), num(items[1][1]), num(items[2][1]),
                                                      num(items[3][1])))
        for b in self.bones:
            x, y, z = self.rest[b]
            # Rest poses are translations only (the rigs rest with identity rotations): the inverse moves back.
            out.append("bp 1 0 0 %s 0 1 0 %s 0 0 1 %s 0 0 0 1" % (num(-x), num(-y), num(-z)))
        for tri in self.f:
            out.append("f %d %d %d" % tri)
        return "\n".join(out) + "\n"
