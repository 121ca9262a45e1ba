#!/usr/bin/env python3
"""Writes the figure rigs (content/prefabs/figures/*.prefab.json) and their clips (content/clips/**.json).

The clips are poses keyed by hand in code: run `python3 content/clips/make_figures.py` after editing.
Bones rest with identity rotations, so every rotation key below is the bone's pose relative to its parent,
as Euler degrees (pitch, yaw, roll): +pitch tips a bone's +z down (a hanging arm swings back),
+yaw turns +z toward +x, +roll lifts the +x side.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.dirname(HERE)

# ---------------------------------------------------------------------------------------------
# Rigs: (path relative to the animated object, rest position, box size or None, box centre)
# ---------------------------------------------------------------------------------------------
CHEST = "Armature/Hips/Spine/Chest"
ARM_L = CHEST + "/Shoulder.L/UpperArm.L"
ARM_R = CHEST + "/Shoulder.R/UpperArm.R"
HUMANOID = [
    ("Armature", (0, 0, 0), None, None),
    ("Armature/Hips", (0, 0.95, 0), (0.32, 0.16, 0.2), (0, 0, 0)),
    ("Armature/Hips/Spine", (0, 0.1, 0), (0.3, 0.2, 0.18), (0, 0.1, 0)),
    (CHEST, (0, 0.2, 0), (0.38, 0.24, 0.22), (0, 0.1, 0)),
    (CHEST + "/Neck", (0, 0.24, 0), (0.08, 0.08, 0.08), (0, 0.04, 0)),
    (CHEST + "/Neck/Head", (0, 0.08, 0), (0.2, 0.24, 0.22), (0, 0.12, 0.01)),
    (CHEST + "/Shoulder.L", (-0.1, 0.2, 0), (0.1, 0.06, 0.08), (-0.05, 0, 0)),
    (ARM_L, (-0.12, 0, 0), (0.08, 0.3, 0.08), (0, -0.15, 0)),
    (ARM_L + "/LowerArm.L", (0, -0.3, 0), (0.07, 0.27, 0.07), (0, -0.135, 0)),
    (ARM_L + "/LowerArm.L/Hand.L", (0, -0.27, 0), (0.06, 0.14, 0.1), (0, -0.07, 0)),
    (CHEST + "/Shoulder.R", (0.1, 0.2, 0), (0.1, 0.06, 0.08), (0.05, 0, 0)),
    (ARM_R, (0.12, 0, 0), (0.08, 0.3, 0.08), (0, -0.15, 0)),
    (ARM_R + "/LowerArm.R", (0, -0.3, 0), (0.07, 0.27, 0.07), (0, -0.135, 0)),
    (ARM_R + "/LowerArm.R/Hand.R", (0, -0.27, 0), (0.06, 0.14, 0.1), (0, -0.07, 0)),
    ("Armature/Hips/UpperLeg.L", (-0.1, -0.05, 0), (0.12, 0.42, 0.12), (0, -0.21, 0)),
    ("Armature/Hips/UpperLeg.L/LowerLeg.L", (0, -0.42, 0), (0.1, 0.42, 0.1), (0, -0.21, 0)),
    ("Armature/Hips/UpperLeg.L/LowerLeg.L/Foot.L", (0, -0.42, 0), (0.1, 0.06, 0.24), (0, -0.03, 0.06)),
    ("Armature/Hips/UpperLeg.R", (0.1, -0.05, 0), (0.12, 0.42, 0.12), (0, -0.21, 0)),
    ("Armature/Hips/UpperLeg.R/LowerLeg.R", (0, -0.42, 0), (0.1, 0.42, 0.1), (0, -0.21, 0)),
    ("Armature/Hips/UpperLeg.R/LowerLeg.R/Foot.R", (0, -0.42, 0), (0.1, 0.06, 0.24), (0, -0.03, 0.06)),
]
H = {p.split("/")[-1]: p for p, *_ in HUMANOID}

RAT = [
    ("Armature", (0, 0, 0), None, None),
    ("Armature/Body", (0, 0.06, 0), (0.08, 0.07, 0.2), (0, 0, 0)),
    ("Armature/Body/Head", (0, 0.01, 0.1), (0.06, 0.05, 0.08), (0, 0, 0.04)),
    ("Armature/Body/Tail", (0, 0, -0.1), (0.015, 0.015, 0.1), (0, 0, -0.05)),
    ("Armature/Body/Tail/Tip", (0, 0, -0.1), (0.01, 0.01, 0.1), (0, 0, -0.05)),
    ("Armature/Body/LegFL", (-0.03, -0.025, 0.06), (0.015, 0.035, 0.015), (0, -0.0175, 0)),
    ("Armature/Body/LegFR", (0.03, -0.025, 0.06), (0.015, 0.035, 0.015), (0, -0.0175, 0)),
    ("Armature/Body/LegBL", (-0.03, -0.025, -0.06), (0.02, 0.035, 0.02), (0, -0.0175, 0)),
    ("Armature/Body/LegBR", (0.03, -0.025, -0.06), (0.02, 0.035, 0.02), (0, -0.0175, 0)),
]
R = {p.split("/")[-1]: p for p, *_ in RAT}


# ---------------------------------------------------------------------------------------------
# Clip building
# ---------------------------------------------------------------------------------------------
def r4(v):
    v = round(float(v), 4)
    return 0.0 if v == 0 else v


class Clip:
    def __init__(self, length, wrap="loop", interpolation="smooth", root=None):
        self.length, self.wrap, self.interpolation, self.root = length, wrap, interpolation, root
        self.tracks = {}
        self.events = []

    def _track(self, path):
        return self.tracks.setdefault(path, {"path": path})

    def rot(self, path, keys, interpolation=None):
        t = self._track(path)
        t["rotation"] = [[r4(k[0])] + [r4(x) for x in k[1]] for k in keys]
        if interpolation:
            t["interpolation"] = interpolation
        return self

    def pos(self, path, keys, interpolation=None):
        t = self._track(path)
        t["position"] = [[r4(k[0])] + [r4(x) for x in k[1]] for k in keys]
        if interpolation:
            t["interpolation"] = interpolation
        return self

    def scl(self, path, keys, interpolation=None):
        t = self._track(path)
        t["scale"] = [[r4(k[0])] + [r4(x) for x in k[1]] for k in keys]
        if interpolation:
            t["interpolation"] = interpolation
        return self

    def event(self, function, normalized=None, time=None, **arg):
        e = {"function": function}
        if time is not None:
            e["time"] = r4(time)
        else:
            e["normalizedTime"] = r4(normalized)
        e.update(arg)
        self.events.append(e)
        return self

    def write(self, name):
        doc = {"length": self.length, "wrap": self.wrap, "interpolation": self.interpolation}
        if self.root:
            doc["rootMotion"] = self.root
        doc["tracks"] = list(self.tracks.values())
        if self.events:
            doc["events"] = sorted(self.events, key=lambda e: e.get("time", e.get("normalizedTime", 0) * self.length))
        path = os.path.join(HERE, name + ".json")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(dumps_clip(doc))


def dumps_clip(doc):
    """One key per line keeps the files readable and their diffs small."""
    out = ["{"]
    head = [k for k in doc if k not in ("tracks", "events")]
    for k in head:
        out.append(f'  "{k}": {json.dumps(doc[k])},')
    out.append('  "tracks": [')
    for ti, t in enumerate(doc["tracks"]):
        out.append("    {" + f'"path": {json.dumps(t["path"])},' + (
            f' "interpolation": "{t["interpolation"]}",' if "interpolation" in t else ""))
        chans = [c for c in ("position", "rotation", "scale") if c in t]
        for ci, c in enumerate(chans):
            keys = ",\n        ".join(json.dumps(k) for k in t[c])
            out.append(f'      "{c}": [\n        {keys}]' + ("," if ci + 1 < len(chans) else ""))
        out.append("    }" + ("," if ti + 1 < len(doc["tracks"]) else ""))
    out.append("  ]" + ("," if "events" in doc else ""))
    if "events" in doc:
        evs = ",\n    ".join(json.dumps(e) for e in doc["events"])
        out.append(f'  "events": [\n    {evs}]')
    out.append("}")
    return "\n".join(out) + "\n"


def wave(length, n, f):
    """n + 1 keys over one loop; f(phase in [0, 1]) -> value; the last key repeats the first exactly."""
    keys = [(length * i / n, f(i / n)) for i in range(n)]
    keys.append((length, f(0.0)))
    return keys


def s(p, k=1.0, ph=0.0):
    return math.sin(2 * math.pi * (k * p + ph))


def c(p, k=1.0, ph=0.0):
    return math.cos(2 * math.pi * (k * p + ph))


def ramp(points, f):
    """Keys at the given times with values f(i)."""
    return [(t, f(i)) for i, t in enumerate(points)]


# Resting postures the clips share.
ZOMBIE_SPINE = 12  # forward hunch
ARMS_FORWARD = -70  # zombie arms raised toward the victim


def humanoid_upper_idle(cl, L, breathe=1.0, arm_pitch=-15.0):
    cl.rot(H["Spine"], wave(L, 8, lambda p: (ZOMBIE_SPINE + 1.5 * breathe * s(p), 0, 0)))
    cl.rot(H["Chest"], wave(L, 8, lambda p: (2 * breathe * s(p, ph=0.1), 2 * s(p, ph=0.3), 0)))
    cl.rot(H["Neck"], wave(L, 8, lambda p: (8, 0, 0)))
    cl.rot(H["Head"], wave(L, 8, lambda p: (-6 + 2 * s(p, ph=0.2), 6 * s(p, ph=0.6), 10 + 3 * s(p))))
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["UpperArm." + side],
               wave(L, 8, lambda p, sg=sign: (arm_pitch + 3 * s(p, ph=0.25 * sg), 0, sg * 8)))
        cl.rot(H["LowerArm." + side], wave(L, 8, lambda p, sg=sign: (-12 + 2 * s(p, ph=0.4 * sg), 0, 0)))
        cl.rot(H["Hand." + side], wave(L, 8, lambda p: (15, 0, 0)))


def make_zombie():
    # Idle: a slow sway on the spot.
    L = 2.5
    cl = Clip(L)
    cl.pos(H["Hips"], wave(L, 8, lambda p: (0, 0.95 - 0.006 * (1 - c(p)), 0)))
    cl.rot(H["Hips"], wave(L, 8, lambda p: (0, 0, 1.5 * s(p))))
    humanoid_upper_idle(cl, L)
    for side in ("L", "R"):
        cl.rot(H["UpperLeg." + side], wave(L, 4, lambda p: (-4, 0, 0)))
        cl.rot(H["LowerLeg." + side], wave(L, 4, lambda p: (8, 0, 0)))
        cl.rot(H["Foot." + side], wave(L, 4, lambda p: (-4, 0, 0)))
    cl.write("zombie/Idle")

    # Walks: two steps per loop. The floor-level "Armature" carries the travel (keyed linearly so the speed
    # is even) and the turns; the hips only bob and sway, so their sway never steers the body.
    def walk(name, L, stride, swing, lift, arm_swing):
        cl = Clip(L, root="Armature")
        cl.pos("Armature", [(L * i / 8, (0, 0, stride * i / 8)) for i in range(9)], interpolation="linear")
        cl.pos(H["Hips"], wave(L, 8, lambda p: (0, 0.94 + 0.025 * (1 - c(p, 2)) / 2, 0)))
        cl.rot(H["Hips"], wave(L, 8, lambda p: (0, 5 * s(p), 3 * s(p))))
        cl.rot(H["Spine"], wave(L, 8, lambda p: (ZOMBIE_SPINE + 2 * s(p, 2), 0, 0)))
        cl.rot(H["Chest"], wave(L, 8, lambda p: (0, -6 * s(p), -2 * s(p))))
        cl.rot(H["Neck"], wave(L, 8, lambda p: (8, 0, 0)))
        cl.rot(H["Head"], wave(L, 8, lambda p: (-4 + 2 * s(p, 2), 3 * s(p), 10)))
        for side, sign in (("L", 1), ("R", -1)):
            # L leads at time 0 (its heel strikes), R half a loop later.
            cl.rot(H["UpperLeg." + side], wave(L, 8, lambda p, sg=sign: (-swing * sg * c(p), 0, 0)))
            cl.rot(H["LowerLeg." + side],
                   wave(L, 8, lambda p, sg=sign: (8 + lift * max(0.0, -sg * s(p)), 0, 0)))
            cl.rot(H["Foot." + side], wave(L, 8, lambda p, sg=sign: (-6 * sg * c(p), 0, 0)))
            cl.rot(H["UpperArm." + side],
                   wave(L, 8, lambda p, sg=sign: (ARMS_FORWARD + arm_swing * sg * c(p), 0, -sg * 6)))
            cl.rot(H["LowerArm." + side], wave(L, 8, lambda p: (-15, 0, 0)))
            cl.rot(H["Hand." + side], wave(L, 8, lambda p, sg=sign: (25 + 6 * s(p, 2, 0.1 * sg), 0, 0)))
        cl.event("SignalEnemyStep", time=0.0)
        cl.event("SignalEnemyStep", time=L / 2)
        cl.write(name)

    walk("zombie/Walk", 1.0, 1.3, 26, 45, 8)       # 1.3 m/s
    walk("zombie/Shamble", 1.4, 0.84, 16, 30, 5)   # 0.6 m/s, the middle of the speed range

    # Turning in place: a quarter turn per loop, with shuffling feet.
    for name, sign in (("zombie/TurnLeft", -1), ("zombie/TurnRight", 1)):
        L = 1.0
        cl = Clip(L, root="Armature")
        cl.rot("Armature", [(L * i / 8, (0, sign * 90 * i / 8, 0)) for i in range(9)], interpolation="linear")
        cl.pos(H["Hips"], wave(L, 8, lambda p: (0, 0.945 - 0.01 * (1 - c(p, 2)) / 2, 0)))
        humanoid_upper_idle(cl, L, breathe=0.5, arm_pitch=-35)
        for side, ph in (("L", 0.0), ("R", 0.5)):
            cl.rot(H["UpperLeg." + side], wave(L, 8, lambda p, q=ph: (-14 * max(0.0, s(p, ph=q)), 0, 0)))
            cl.rot(H["LowerLeg." + side], wave(L, 8, lambda p, q=ph: (6 + 26 * max(0.0, s(p, ph=q)), 0, 0)))
        cl.event("SignalEnemyStep", time=0.25)
        cl.event("SignalEnemyStep", time=0.75)
        cl.write(name)

    # Attacks: wind up, strike, recover. A danger window opens with the wind-up at its height, over the
    # zombie's own head, so the sweep down and out passes through a player pressed against its chest as well
    # as one at arm's length; it shuts as the lunge comes back. The end reports.
    def attack(name, L, hands, windup, strike, spine_yaw):
        cl = Clip(L, wrap="clamp")
        times = [0, 0.35 * L, 0.5 * L, 0.62 * L, 0.85 * L, L]
        # The lunge stays inside the pose (no root motion): the body lurches forward by up to 1.45 m with
        # the strike and comes back, so a hand reaches a player standing 1.95 m off the zombie's root. The
        # lurch waits until the arm has come down past the head, which is where a close player stands.
        hips = [0, 0.35 * L, 0.43 * L, 0.52 * L, 0.62 * L, 0.85 * L, L]
        cl.pos(H["Hips"], ramp(hips, lambda i: (0, [0.94, 0.92, 0.91, 0.9, 0.91, 0.93, 0.94][i],
                                                 [0, -0.1, 0.1, 1.3, 1.45, 0.6, 0][i])))
        cl.rot(H["Spine"], ramp(times, lambda i: ([ZOMBIE_SPINE, 5, 25, 28, 18, ZOMBIE_SPINE][i],
                                                   [0, spine_yaw, -spine_yaw, -spine_yaw * 0.5, 0, 0][i], 0)))
        cl.rot(H["Head"], ramp(times, lambda i: (-6, 0, 10)))
        for side, sign in (("L", -1), ("R", 1)):
            if side in hands:
                cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign: (
                    [ARMS_FORWARD, windup, strike, strike + 15, -60, ARMS_FORWARD][i],
                    [0, sg * 10, -sg * 35 * (len(hands) == 1), -sg * 20 * (len(hands) == 1), 0, 0][i],
                    [sg * -6, sg * 25, 0, 0, 0, sg * -6][i])))
                cl.rot(H["LowerArm." + side], ramp(times, lambda i: ([-15, -60, -5, -10, -20, -15][i], 0, 0)))
                cl.rot(H["Hand." + side], ramp(times, lambda i: ([25, 10, -10, 0, 20, 25][i], 0, 0)))
            else:
                cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign: (
                    [ARMS_FORWARD, -50, -40, -45, -60, ARMS_FORWARD][i], 0, sg * -6)))
                cl.rot(H["LowerArm." + side], ramp(times, lambda i: (-15, 0, 0)))
        for side, hand in (("L", "Left"), ("R", "Right")):
            if side in hands:
                cl.event(f"SignalEnemyAttackDanger{hand}On", normalized=0.35)
                cl.event(f"SignalEnemyAttackDanger{hand}Off", normalized=0.62)
        cl.event("SignalEnemyAttackFinished", normalized=1.0)
        cl.write(name)

    attack("zombie/Attack1", 1.2, "R", -150, -55, 15)
    attack("zombie/Attack2", 1.2, "L", -150, -55, -15)
    attack("zombie/Attack3", 1.4, "LR", -125, -45, 0)

    # Hit reactions from four sides: the body gives way from the blow and comes back.
    for name, push in (("zombie/HitFront", (-22, 0, 0)), ("zombie/HitBack", (22, 0, 0)),
                       ("zombie/HitLeft", (0, 15, -20)), ("zombie/HitRight", (0, -15, 20))):
        L = 0.8
        cl = Clip(L, wrap="clamp")
        times = [0, 0.12, 0.3, 0.55, 0.8]
        amt = [0, 1, 0.7, 0.2, 0]
        cl.pos(H["Hips"], ramp(times, lambda i: (0, 0.94 - 0.03 * amt[i], 0)))
        cl.rot(H["Spine"], ramp(times, lambda i: (ZOMBIE_SPINE + push[0] * amt[i], push[1] * amt[i],
                                                  push[2] * amt[i])))
        cl.rot(H["Head"], ramp(times, lambda i: (-6 + push[0] * amt[i], push[1] * amt[i], 10 + push[2] * amt[i])))
        for side, sign in (("L", -1), ("R", 1)):
            cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign: (
                -40 + 20 * amt[i], 0, sg * (8 + 25 * amt[i]))))
        cl.event("SignalEnemyHurtFinished", normalized=1.0)
        cl.write(name)

    # Death: knees give, the body falls on its back and stays. The killing blow's hurt state ends early.
    L = 1.6
    cl = Clip(L, wrap="clamp")
    times = [0, 0.3, 0.7, 1.1, 1.35, 1.6]
    cl.pos(H["Hips"], ramp(times, lambda i: (0, [0.94, 0.8, 0.5, 0.2, 0.16, 0.15][i], 0)))
    cl.rot(H["Hips"], ramp(times, lambda i: ([0, -10, -35, -75, -88, -86][i], 0, [0, 4, 8, 6, 5, 5][i])))
    cl.rot(H["Spine"], ramp(times, lambda i: ([ZOMBIE_SPINE, 20, 10, 0, -4, -3][i], 0, 0)))
    cl.rot(H["Head"], ramp(times, lambda i: ([-6, 15, -20, -10, 5, 3][i], [0, 0, 10, 20, 30, 30][i], 10)))
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["UpperLeg." + side], ramp(times, lambda i: ([-4, -40, -70, -30, -8, -10][i], 0, 0)))
        cl.rot(H["LowerLeg." + side], ramp(times, lambda i: ([8, 70, 110, 40, 10, 12][i], 0, 0)))
        cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign: (
            [-40, -90, -120, -150, -160, -158][i], 0, sg * (10 + 40 * min(i, 3) / 3))))
        cl.rot(H["LowerArm." + side], ramp(times, lambda i: ([-15, -30, -20, -10, -5, -5][i], 0, 0)))
    cl.event("SignalEnemyHurtFinished", time=0.3)
    cl.write("zombie/Death")

    # Reach: both arms straining forward through bars or over an edge.
    L = 2.0
    cl = Clip(L)
    cl.pos(H["Hips"], wave(L, 8, lambda p: (0, 0.94, 0)))
    cl.rot(H["Spine"], wave(L, 8, lambda p: (22 + 3 * s(p), 0, 0)))
    cl.rot(H["Chest"], wave(L, 8, lambda p: (6, 4 * s(p), 0)))
    cl.rot(H["Head"], wave(L, 8, lambda p: (-18, 0, 5 * s(p, ph=0.3))))
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["UpperArm." + side], wave(L, 8, lambda p, sg=sign: (-95 + 10 * s(p, 2, 0.25 * sg), 0, 0)))
        cl.rot(H["LowerArm." + side], wave(L, 8, lambda p, sg=sign: (-6 + 6 * s(p, 2, 0.25 * sg), 0, 0)))
        cl.rot(H["Hand." + side], wave(L, 8, lambda p, sg=sign: (10 + 20 * s(p, 4, 0.25 * sg), 0, 0)))
    cl.write("zombie/Reach")

    # Seated variant: slumped on a chair, then rising.
    L = 3.0
    sit_hips = 0.52
    cl = Clip(L)
    cl.pos(H["Hips"], wave(L, 4, lambda p: (0, sit_hips, 0)))
    cl.rot(H["Spine"], wave(L, 8, lambda p: (28 + 2 * s(p), 0, 0)))
    cl.rot(H["Head"], wave(L, 8, lambda p: (32 + 3 * s(p), 0, 12)))
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["UpperLeg." + side], wave(L, 4, lambda p: (-90, 0, 0)))
        cl.rot(H["LowerLeg." + side], wave(L, 4, lambda p: (90, 0, 0)))
        cl.rot(H["UpperArm." + side], wave(L, 4, lambda p, sg=sign: (-10, 0, sg * 5)))
    cl.write("zombie/SitIdle")

    L = 1.8
    cl = Clip(L, wrap="clamp")
    times = [0, 0.5, 1.1, 1.8]
    cl.pos(H["Hips"], ramp(times, lambda i: (0, [sit_hips, 0.58, 0.85, 0.94][i], [0, 0.05, 0.08, 0][i])))
    cl.rot(H["Spine"], ramp(times, lambda i: ([28, 45, 25, ZOMBIE_SPINE][i], 0, 0)))
    cl.rot(H["Head"], ramp(times, lambda i: ([32, 10, -10, -6][i], 0, [12, 10, 10, 10][i])))
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["UpperLeg." + side], ramp(times, lambda i: ([-90, -85, -40, -4][i], 0, 0)))
        cl.rot(H["LowerLeg." + side], ramp(times, lambda i: ([90, 95, 50, 8][i], 0, 0)))
        cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign: ([-10, -30, -50, -15][i], 0, sg * 8)))
    cl.event("StandUp", normalized=1.0)
    cl.write("zombie/StandUp")

    # Upper layer: hands and head twitch on top of whatever the body does.
    L = 1.7
    cl = Clip(L, interpolation="linear")
    jerk = [0, 0.9, -0.4, 0.2, 1.0, -0.8, 0.1, 0.6, 0]
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["Hand." + side], [(L * i / 8, (20 + 25 * jerk[(i + (3 if sign > 0 else 0)) % 8], 0,
                                                 sign * 10 * jerk[(i + 5) % 8])) for i in range(8)] +
               [(L, (20 + 25 * jerk[3 if sign > 0 else 0], 0, sign * 10 * jerk[5]))])
    cl.rot(H["Head"], [(L * i / 8, (-6 + 8 * jerk[(i + 2) % 8], 6 * jerk[(i + 6) % 8], 10)) for i in range(8)] +
           [(L, (-6 + 8 * jerk[2], 6 * jerk[6], 10))])
    cl.write("zombie/Twitch")


def make_rat():
    body = R["Body"]

    def gait(name, L, bob, leg, head):
        cl = Clip(L)
        cl.pos(body, wave(L, 8, lambda p: (0, 0.06 + bob * (1 - c(p, 2)) / 2, 0)))
        cl.rot(body, wave(L, 8, lambda p: (2 * s(p, 2), 0, 0)))
        cl.rot(R["Head"], wave(L, 8, lambda p: (head * s(p, 2, 0.2), 4 * s(p), 0)))
        cl.rot(R["Tail"], wave(L, 8, lambda p: (-8, 20 * s(p), 0)))
        cl.rot(R["Tip"], wave(L, 8, lambda p: (6, 25 * s(p, ph=-0.15), 0)))
        for legname, ph in (("LegFL", 0.0), ("LegBR", 0.0), ("LegFR", 0.5), ("LegBL", 0.5)):
            cl.rot(R[legname], wave(L, 8, lambda p, q=ph: (leg * c(p, ph=q), 0, 0)))
        cl.write(name)

    gait("rat/Walk", 0.4, 0.006, 30, 4)
    gait("rat/Run", 0.25, 0.015, 45, 6)

    L = 2.0
    cl = Clip(L)
    cl.pos(body, wave(L, 8, lambda p: (0, 0.058 + 0.002 * s(p, 2), 0)))
    cl.rot(R["Head"], wave(L, 8, lambda p: (5 * s(p, 3), 20 * s(p), 0)))
    cl.rot(R["Tail"], wave(L, 8, lambda p: (-5, 15 * s(p, ph=0.3), 0)))
    cl.write("rat/Idle")

    cl = Clip(1.2)
    cl.pos(body, wave(1.2, 8, lambda p: (0, 0.07, 0)))
    cl.rot(body, wave(1.2, 8, lambda p: (-20, 0, 0)))
    cl.rot(R["Head"], wave(1.2, 8, lambda p: (-15 + 6 * s(p, 4), 10 * s(p), 0)))
    cl.write("rat/Sniff")

    cl = Clip(0.6)
    cl.pos(body, wave(0.6, 8, lambda p: (0, 0.04 + 0.003 * s(p, 3), 0)))
    cl.rot(R["Head"], wave(0.6, 8, lambda p: (20, 8 * s(p, 2), 0)))
    cl.rot(R["Tail"], wave(0.6, 8, lambda p: (10, 35 * s(p, 2), 0)))
    cl.write("rat/Cower")

    cl = Clip(1.0)
    cl.pos(body, wave(1.0, 8, lambda p: (0, 0.09, -0.04)))
    cl.rot(body, wave(1.0, 8, lambda p: (-55 + 3 * s(p), 0, 0)))
    cl.rot(R["Head"], wave(1.0, 8, lambda p: (35, 12 * s(p, 2), 0)))
    for legname in ("LegFL", "LegFR"):
        cl.rot(R[legname], wave(1.0, 8, lambda p: (-40 + 10 * s(p, 3), 0, 0)))
    for legname in ("LegBL", "LegBR"):
        cl.rot(R[legname], wave(1.0, 8, lambda p: (50, 0, 0)))
    cl.write("rat/Rear")


def make_props():
    # Door handle: pressed down and released; the leaf starts moving while the handle is down.
    for name, fn in (("props/HandleOpen", "Open"), ("props/HandleClose", "Close")):
        cl = Clip(0.5, wrap="clamp")
        cl.rot("Lever", [(0, (0, 0, 0)), (0.2, (0, 0, -40)), (0.5, (0, 0, 0))])
        cl.event(fn, time=0.2)
        cl.write(name)

    # Padlocks: the key turns, the shackle springs up; the swing door's padlock then drops away.
    cl = Clip(1.2, wrap="clamp")
    cl.rot("Key", [(0, (0, 0, 0)), (0.6, (0, 0, 90)), (1.2, (0, 0, 90))])
    cl.pos("Shackle", [(0, (0, 0.04, 0)), (0.6, (0, 0.04, 0)), (0.9, (0, 0.065, 0)), (1.2, (0, 0.065, 0))])
    cl.event("Unlock", normalized=1.0)
    cl.write("props/PadlockUnlock")

    cl = Clip(1.6, wrap="clamp")
    cl.rot("Key", [(0, (0, 0, 0)), (0.6, (0, 0, 90)), (1.6, (0, 0, 90))])
    cl.pos("Shackle", [(0, (0, 0.04, 0)), (0.6, (0, 0.04, 0)), (0.9, (0, 0.065, 0)), (1.6, (0, 0.065, 0))])
    cl.pos("Body", [(0, (0, 0, 0)), (0.9, (0, 0, 0)), (1.3, (0, -0.03, 0.01)), (1.6, (0, -0.04, 0.01))])
    cl.rot("Body", [(0, (0, 0, 0)), (0.9, (0, 0, 0)), (1.6, (25, 0, 10))])
    cl.event("OnOpenAnimationEnd", normalized=1.0)
    cl.write("props/PadlockOpen")

    # Lever (legacy component): thrown down and back up.
    cl = Clip(0.5, wrap="clamp")
    cl.rot("Handle", [(0, (-30, 0, 0)), (0.5, (30, 0, 0))])
    cl.write("props/LeverDown")
    cl = Clip(0.8, wrap="clamp")
    cl.rot("Handle", [(0, (30, 0, 0)), (0.8, (-30, 0, 0))])
    cl.write("props/LeverUp")

    # Lift doors: two leaves sliding apart. The moving cabin's "Close" and the static lift's "Close"
    # report the end, which sends the cabin down.
    closed_l, closed_r, open_l, open_r = (-0.45, 0, 0), (0.45, 0, 0), (-1.3, 0, 0), (1.3, 0, 0)
    cl = Clip(1.5, wrap="clamp")
    cl.pos("DoorL", [(0, closed_l), (1.5, open_l)])
    cl.pos("DoorR", [(0, closed_r), (1.5, open_r)])
    cl.write("props/LiftDoorsOpen")
    for name in ("props/LiftDoorsClose", "props/StaticLiftDoorsClose"):
        cl = Clip(1.5, wrap="clamp")
        cl.pos("DoorL", [(0, open_l), (1.5, closed_l)])
        cl.pos("DoorR", [(0, open_r), (1.5, closed_r)])
        cl.event("ElevatorDown", normalized=1.0)
        cl.write(name)
    cl = Clip(1.0, wrap="clamp")
    cl.pos("DoorL", [(0, open_l)])
    cl.pos("DoorR", [(0, open_r)])
    cl.write("props/LiftDoorsOpened")
    # The cabin's pulley wheels, looping while it travels.
    cl = Clip(2.0, interpolation="linear")
    for w in ("WheelL", "WheelR"):
        cl.rot(w, [(0.5 * i, (0, 0, -90 * i)) for i in range(5)])
    cl.write("props/LiftCabinWheels")

    # Furnace doors: two leaves swinging out.
    cl = Clip(1.2, wrap="clamp")
    cl.rot("LeafL", [(0, (0, 0, 0)), (1.2, (0, -100, 0))])
    cl.rot("LeafR", [(0, (0, 0, 0)), (1.2, (0, 100, 0))])
    cl.write("props/FurnaceDoorsOpen")
    cl = Clip(1.0, wrap="clamp")
    cl.rot("LeafL", [(0, (0, -100, 0)), (1.0, (0, 0, 0))])
    cl.rot("LeafR", [(0, (0, 100, 0)), (1.0, (0, 0, 0))])
    cl.write("props/FurnaceDoorsClose")


# ---------------------------------------------------------------------------------------------
# Prefabs: bones as child transforms, each with a box on a "Mesh" child so its size never scales the bones.
# ---------------------------------------------------------------------------------------------
MATERIALS = "prefabs/figures/"


def box_components(material):
    return [{"type": "MeshRenderer", "fields": {"mesh": "box", "material": MATERIALS + material}}]


def humanoid_material(name):
    if name in ("Head", "Neck") or name.startswith("Hand") or name.startswith("LowerArm"):
        return "ZombieSkin"
    if name.startswith(("UpperLeg", "LowerLeg", "Foot", "Hips")):
        return "ZombieTrousers"
    return "ZombieCloth"


def rig_objects(rig, material=lambda name: "Iron"):
    nodes = {}
    roots = []
    for path, p, size, centre in rig:
        name = path.split("/")[-1]
        node = {"name": name, "transform": {"position": [r4(v) for v in p]}, "components": [], "children": []}
        if size:
            node["children"].append({"name": "Mesh", "transform": {"position": [r4(v) for v in centre],
                                                                   "scale": [r4(v) for v in size]},
                                     "components": box_components(material(name))})
        nodes[path] = node
        parent = path.rsplit("/", 1)[0] if "/" in path else None
        (nodes[parent]["children"] if parent else roots).append(node)
    for n in nodes.values():
        if not n["children"]:
            del n["children"]
    return roots


def write_prefab(name, obj):
    path = os.path.join(CONTENT, "prefabs", "figures", name + ".prefab.json")
    with open(path, "w") as f:
        json.dump({"object": obj}, f, indent=1)
        f.write("\n")


def prop_rig(parts, material="Iron"):
    """parts: [(name, position, size, centre)] directly under the animated object."""
    return rig_objects([(n, p, s, c) for n, p, s, c in parts], lambda name: material)


def make_prefabs():
    write_prefab("Humanoid", {
        "name": "Humanoid", "components": [
            {"type": "Animator", "fields": {"controller": "animators/Zombie", "applyRootMotion": True}}],
        "children": rig_objects(HUMANOID, humanoid_material)})
    write_prefab("Rat", {
        "name": "Rat", "components": [{"type": "Animator", "fields": {"controller": "animators/Rat"}}],
        "children": rig_objects(RAT, lambda name: "RatFur")})
    write_prefab("DoorHandle", {
        "name": "DoorHandle", "components": [{"type": "Animator", "fields": {"controller": "animators/DoorHandle"}}],
        "children": prop_rig([("Lever", (0, 0, 0), (0.12, 0.02, 0.025), (-0.05, 0, -0.03))], "Brass")})
    padlock = [("Body", (0, 0, 0), (0.05, 0.045, 0.02), (0, 0, 0)),
               ("Shackle", (0, 0.04, 0), (0.035, 0.03, 0.008), (0, 0, 0)),
               ("Key", (0, -0.005, 0.012), (0.008, 0.03, 0.004), (0, -0.01, 0))]
    write_prefab("Padlock", {
        "name": "Padlock", "components": [{"type": "Animator", "fields": {"controller": "animators/Padlock"}}],
        "children": prop_rig(padlock, "Brass")})
    write_prefab("SwingDoorPadlock", {
        "name": "SwingDoorPadlock",
        "components": [{"type": "Animator", "fields": {"controller": "animators/SwingDoorPadlock"}}],
        "children": prop_rig(padlock, "Brass")})
    write_prefab("Lever", {
        "name": "Lever", "components": [{"type": "Animation", "fields": {
            "clips": ["props/LeverDown", "props/LeverUp"], "playAutomatically": False}}],
        "children": prop_rig([("Handle", (0, 0, 0), (0.04, 0.5, 0.04), (0, 0.25, 0))])})
    doors = [("DoorL", (-0.45, 0, 0), (0.9, 2.2, 0.05), (0, 1.1, 0)),
             ("DoorR", (0.45, 0, 0), (0.9, 2.2, 0.05), (0, 1.1, 0))]
    write_prefab("LiftDoors", {
        "name": "LiftDoors", "components": [{"type": "Animator", "fields": {"controller": "animators/LiftDoors"}}],
        "children": prop_rig(doors)})
    write_prefab("StaticLiftDoors", {
        "name": "StaticLiftDoors",
        "components": [{"type": "Animator", "fields": {"controller": "animators/StaticLiftDoors"}}],
        "children": prop_rig(doors)})
    write_prefab("LiftCabin", {
        "name": "LiftCabin", "components": [{"type": "Animation", "fields": {
            "clips": ["props/LiftCabinWheels"], "playAutomatically": False}}],
        "children": prop_rig([("WheelL", (-0.8, 2.6, 0), (0.05, 0.4, 0.4), (0, 0, 0)),
                              ("WheelR", (0.8, 2.6, 0), (0.05, 0.4, 0.4), (0, 0, 0))])})
    write_prefab("FurnaceDoors", {
        "name": "FurnaceDoors", "components": [{"type": "Animation", "fields": {
            "clips": ["props/FurnaceDoorsOpen", "props/FurnaceDoorsClose"], "playAutomatically": False}}],
        "children": prop_rig([("LeafL", (-0.3, 0, 0), (0.3, 0.5, 0.04), (0.15, 0.25, 0)),
                              ("LeafR", (0.3, 0, 0), (0.3, 0.5, 0.04), (-0.15, 0.25, 0))])})


def make_more_props():
    # Book: the cover swings open on its spine (played at its end on load, or by the trigger "Open").
    cl = Clip(1.0, wrap="clamp")
    cl.rot("Cover", [(0, (0, 0, 0)), (0.3, (0, 0, -40)), (1.0, (0, 0, -175))])
    cl.write("props/BookOpen")

    # Dissection gate: the bars rise into the lintel and come down again.
    cl = Clip(2.5, wrap="clamp")
    cl.pos("Bars", [(0, (0, 0, 0)), (2.5, (0, 2.1, 0))])
    cl.write("props/GateOpen")
    cl = Clip(2.0, wrap="clamp")
    cl.pos("Bars", [(0, (0, 2.1, 0)), (2.0, (0, 0, 0))])
    cl.write("props/GateClose")

    # Cable reel on the moving platform: "Distance" 0..0.1 pays the measuring cable out to the wall.
    for name, arm, length, drum in (("props/ReelNear", 0, 0.05, 0), ("props/ReelFar", 35, 2.6, -170)):
        cl = Clip(1.0, wrap="clamp")
        cl.rot("Arm", [(0, (arm, 0, 0))])
        cl.scl("Arm/Cable", [(0, (1, length, 1))])
        cl.rot("Drum", [(0, (0, 0, drum))])
        cl.write(name)


def make_sister():
    sit_hips = 0.52

    def seated(cl, L, spine, head, arms, hands=(0, 0)):
        cl.pos(H["Hips"], wave(L, 4, lambda p: (0, sit_hips, 0)))
        for side in ("L", "R"):
            cl.rot(H["UpperLeg." + side], wave(L, 4, lambda p: (-90, 0, 0)))
            cl.rot(H["LowerLeg." + side], wave(L, 4, lambda p: (88, 0, 0)))
        cl.rot(H["Spine"], wave(L, 8, spine))
        cl.rot(H["Head"], wave(L, 8, head))
        for side, sign in (("L", -1), ("R", 1)):
            cl.rot(H["UpperArm." + side], wave(L, 8, lambda p, sg=sign: arms(p, sg)))
            cl.rot(H["LowerArm." + side], wave(L, 4, lambda p, h=hands: (-60 + h[0], 0, 0)))

    # Three seated idles chosen by "SitIdleAnimation": hands in the lap, rocking, head in the hands.
    cl = Clip(4.0)
    seated(cl, 4.0, lambda p: (10 + 2 * s(p), 0, 0), lambda p: (15 + 3 * s(p), 8 * s(p, ph=0.3), 0),
           lambda p, sg: (-30, 0, sg * 8))
    cl.write("sister/SitIdle0")
    cl = Clip(2.4)
    seated(cl, 2.4, lambda p: (18 + 12 * s(p), 0, 0), lambda p: (10 - 6 * s(p), 0, 0),
           lambda p, sg: (-45 - 5 * s(p), 0, sg * 15))
    cl.write("sister/SitIdle1")
    cl = Clip(3.0)
    seated(cl, 3.0, lambda p: (35 + 2 * s(p), 0, 0), lambda p: (45 + 4 * s(p, 2), 0, 0),
           lambda p, sg: (-75, sg * 20, sg * 10), hands=(-60, 0))
    cl.write("sister/SitIdle2")

    # Noticing the player: the head comes up and turns toward them, then settles.
    cl = Clip(2.0, wrap="clamp")
    times = [0, 0.4, 1.4, 2.0]
    cl.pos(H["Hips"], ramp(times, lambda i: (0, sit_hips, 0)))
    for side in ("L", "R"):
        cl.rot(H["UpperLeg." + side], ramp(times, lambda i: (-90, 0, 0)))
        cl.rot(H["LowerLeg." + side], ramp(times, lambda i: (88, 0, 0)))
    cl.rot(H["Spine"], ramp(times, lambda i: ([10, 0, -2, 10][i], 0, 0)))
    cl.rot(H["Head"], ramp(times, lambda i: ([15, -10, -12, 15][i], [0, 25, 30, 0][i], 0)))
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign: (-30, 0, sg * 8)))
        cl.rot(H["LowerArm." + side], ramp(times, lambda i: (-60, 0, 0)))
    cl.write("sister/Seen")

    # Recognising the player: she reaches out with her right hand.
    cl = Clip(3.0, wrap="clamp")
    times = [0, 0.8, 2.2, 3.0]
    cl.pos(H["Hips"], ramp(times, lambda i: (0, sit_hips, 0)))
    for side in ("L", "R"):
        cl.rot(H["UpperLeg." + side], ramp(times, lambda i: (-90, 0, 0)))
        cl.rot(H["LowerLeg." + side], ramp(times, lambda i: (88, 0, 0)))
    cl.rot(H["Spine"], ramp(times, lambda i: ([10, 20, 22, 10][i], 0, 0)))
    cl.rot(H["Head"], ramp(times, lambda i: ([15, -5, -8, 15][i], 0, 0)))
    cl.rot(H["UpperArm.R"], ramp(times, lambda i: ([-30, -85, -90, -30][i], 0, [8, 5, 5, 8][i])))
    cl.rot(H["LowerArm.R"], ramp(times, lambda i: ([-60, -10, -5, -60][i], 0, 0)))
    cl.rot(H["UpperArm.L"], ramp(times, lambda i: (-30, 0, -8)))
    cl.rot(H["LowerArm.L"], ramp(times, lambda i: (-60, 0, 0)))
    cl.write("sister/Recognized")


def make_more_prefabs():
    write_prefab("Book", {
        "name": "Book", "components": [{"type": "Animator", "fields": {"controller": "animators/Book"}}],
        "children": prop_rig([("Pages", (0, 0.02, 0), (0.2, 0.035, 0.27), (0.1, 0, 0)),
                              ("Cover", (0, 0.04, 0), (0.21, 0.006, 0.28), (0.105, 0, 0))], "Leather")})
    write_prefab("DissectionGate", {
        "name": "DissectionGate",
        "components": [{"type": "Animator", "fields": {"controller": "animators/DissectionGate"}}],
        "children": prop_rig([("Bars", (0, 0, 0), (1.4, 2.1, 0.06), (0, 1.05, 0))])})
    reel = rig_objects([("Drum", (0, 0.2, 0), (0.06, 0.3, 0.3), (0, 0, 0)),
                        ("Arm", (0.1, 0.2, 0), None, None),
                        ("Arm/Cable", (0, 0, 0), (0.01, 1, 0.01), (0, -0.5, 0))], lambda name: "Iron")
    write_prefab("CableReel", {
        "name": "CableReel",
        "components": [{"type": "Animator", "fields": {"controller": "animators/CableReel"}}],
        "children": reel})
    write_prefab("Sister", {
        "name": "Sister", "components": [{"type": "Animator", "fields": {"controller": "animators/Sister"}}],
        "children": rig_objects(HUMANOID, lambda name: "SisterSkin" if humanoid_material(name) == "ZombieSkin"
                                else "SisterDress")})


if __name__ == "__main__":
    make_zombie()
    make_rat()
    make_props()
    make_prefabs()
    make_more_props()
    make_sister()
    make_more_prefabs()
    # Every content JSON file has the formatter's layout (./test checks it).
    import subprocess
    fmt = os.path.join(CONTENT, "..", "build", "release", "bin", "jsonformat")
    if os.path.exists(fmt):
        subprocess.run([fmt, os.path.join(CONTENT, "clips"), os.path.join(CONTENT, "prefabs")], check=True)
    else:
        print("build jsonformat (cmake --build --preset release --target jsonformat) and run it on content/")
