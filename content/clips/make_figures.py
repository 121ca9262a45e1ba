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

import figure_skin
from figure_skin import smoothstep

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
    # The paws end the legs: where a foot meets the floor (nothing draws on them).
    ("Armature/Body/LegFL/PawFL", (0, -0.035, 0), None, None),
    ("Armature/Body/LegFR/PawFR", (0, -0.035, 0), None, None),
    ("Armature/Body/LegBL/PawBL", (0, -0.035, 0), None, None),
    ("Armature/Body/LegBR/PawBR", (0, -0.035, 0), None, None),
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


# Resting postures the clips share. A corpse does not stand like a mannequin: the back rounds and the neck
# juts, the head lolls to one side (looking up again from under the hunch), and the left arm, the dead one,
# hangs lower than the right from a dropped shoulder.
ZOMBIE_SPINE = 16  # forward hunch
ZOMBIE_NECK = 14  # the neck juts forward off the rounded back
HEAD_PITCH = -10  # the head tips back up to see past the hunch
HEAD_ROLL = 14  # and lolls toward the right shoulder
ARMS_FORWARD = -70  # zombie arms raised toward the victim
SLACK_ARM = 28  # the left arm hangs this much lower than the right (pitch toward hanging)
SLACK_SHOULDER = 7  # the left shoulder drops (roll: +x side up lowers the left end)


def arm_pitch_for(side, pitch):
    """The pose's arm pitch, the slack left arm hanging lower (toward 0, straight down) than the right."""
    return min(0.0, pitch + SLACK_ARM) if side == "L" else pitch


def slack_shoulder(cl, L, n=4):
    cl.rot(H["Shoulder.L"], wave(L, n, lambda p: (0, 0, SLACK_SHOULDER)))


def humanoid_upper_idle(cl, L, breathe=1.0, arm_pitch=-15.0):
    cl.rot(H["Spine"], wave(L, 8, lambda p: (ZOMBIE_SPINE + 1.5 * breathe * s(p), 0, 0)))
    cl.rot(H["Chest"], wave(L, 8, lambda p: (2 * breathe * s(p, ph=0.1), 2 * s(p, ph=0.3), 0)))
    cl.rot(H["Neck"], wave(L, 8, lambda p: (ZOMBIE_NECK, 0, 0)))
    cl.rot(H["Head"], wave(L, 8, lambda p: (HEAD_PITCH + 2 * s(p, ph=0.2), 6 * s(p, ph=0.6), HEAD_ROLL + 3 * s(p))))
    slack_shoulder(cl, L)
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["UpperArm." + side],
               wave(L, 8, lambda p, sg=sign, sd=side: (arm_pitch_for(sd, arm_pitch) + 3 * s(p, ph=0.25 * sg), 0,
                                                       sg * 8)))
        cl.rot(H["LowerArm." + side], wave(L, 8, lambda p, sg=sign: (-12 + 2 * s(p, ph=0.4 * sg), 0, 0)))
        cl.rot(H["Hand." + side], wave(L, 8, lambda p: (15, 0, 0)))


# ---------------------------------------------------------------------------------------------
# Planted feet: the walks put each foot where it must be and solve the leg to reach it, so the foot on the
# ground stays where it landed while the body travels over it at the clip's root speed.
# ---------------------------------------------------------------------------------------------
THIGH = 0.42  # hip to knee and knee to ankle of the humanoid rig
SHIN = 0.42
HIP_DROP = 0.05  # the hip joints sit this far below the Hips bone
ANKLE_HEIGHT = 0.06  # the ankle above the floor when the sole is flat on it


def foot_path(phase, duty, travel, lift):
    """A foot's place relative to the walking body over one stride: (forward, height above its ground).

    Stance for the first `duty` of the stride: the foot goes back under the body by `travel` at an even
    speed (the body's speed, so on the ground it stands still). Swing for the rest: forward again in an
    arc `lift` high, easing in and out.
    """
    if phase < duty:
        s = phase / duty
        return travel / 2 - travel * s, 0.0
    u = (phase - duty) / (1 - duty)
    e = 0.5 - 0.5 * math.cos(math.pi * u)
    return -travel / 2 + travel * e, lift * math.sin(math.pi * u)


def leg_pitches(dy, dz):
    """Upper leg, knee and foot pitches (degrees) putting the ankle at (dy, dz) from the hip, sole flat.

    +pitch swings a hanging bone back (its end toward -z); the knee bends forward.
    """
    d = min(math.hypot(dy, dz), 0.999 * (THIGH + SHIN))
    toward = math.atan2(-dz, -dy)  # the pitch that points a straight leg at the ankle
    bend = math.acos(max(-1.0, min(1.0, (THIGH * THIGH + d * d - SHIN * SHIN) / (2 * THIGH * d))))
    thigh = toward - bend
    shin_abs = toward + math.acos(max(-1.0, min(1.0, (SHIN * SHIN + d * d - THIGH * THIGH) / (2 * SHIN * d))))
    return math.degrees(thigh), math.degrees(shin_abs - thigh), -math.degrees(shin_abs)


def planted_walk(name, L, speed, duty, lift, hips_top, arm_swing, keys=48):
    """A two-step walk loop at `speed` m/s whose stance foot does not slide."""
    cl = Clip(L, root="Armature")
    cl.pos("Armature", [(L * i / 8, (0, 0, speed * L * i / 8)) for i in range(9)], interpolation="linear")
    travel = speed * L * duty
    reach = 0.975 * (THIGH + SHIN)
    hips, legs = [], {"L": [], "R": [], "kL": [], "kR": [], "fL": [], "fR": []}
    for i in range(keys + 1):
        p = (i % keys) / keys
        feet = {}
        for side, ph in (("L", 0.0), ("R", 0.5)):
            fp = (p - ph) % 1.0
            feet[side] = foot_path(fp, duty, travel, lift) + (fp,)
        # The hips as high as both legs reach (a tired, bent-kneed gait when the steps are long).
        h = hips_top
        for z, y, _ in feet.values():
            h = min(h, HIP_DROP + ANKLE_HEIGHT + y + math.sqrt(max(0.0, reach * reach - z * z)))
        hips.append((L * i / keys, (0, h, 0)))
        for side, (z, y, fp) in feet.items():
            thigh, knee, foot = leg_pitches(ANKLE_HEIGHT + y - (h - HIP_DROP), z)
            if fp >= duty:
                # The toes lift through the swing.
                foot -= 12 * math.sin(math.pi * (fp - duty) / (1 - duty))
            legs[side].append((L * i / keys, (thigh, 0, 0)))
            legs["k" + side].append((L * i / keys, (knee, 0, 0)))
            legs["f" + side].append((L * i / keys, (foot, 0, 0)))
    cl.pos(H["Hips"], hips)
    # The hips stay square over the legs (their turn would swing the planted feet); the sway is the spine's.
    cl.rot(H["Hips"], wave(L, 8, lambda p: (0, 0, 0)))
    cl.rot(H["Spine"], wave(L, 16, lambda p: (ZOMBIE_SPINE + 2 * s(p, 2), 5 * s(p), 3 * s(p))))
    cl.rot(H["Chest"], wave(L, 8, lambda p: (0, -6 * s(p), -2 * s(p))))
    cl.rot(H["Neck"], wave(L, 8, lambda p: (ZOMBIE_NECK, 0, 0)))
    cl.rot(H["Head"], wave(L, 8, lambda p: (HEAD_PITCH + 2 + 2 * s(p, 2), 3 * s(p), HEAD_ROLL)))
    slack_shoulder(cl, L)
    for side, sign in (("L", 1), ("R", -1)):
        cl.rot(H["UpperLeg." + side], legs[side])
        cl.rot(H["LowerLeg." + side], legs["k" + side])
        cl.rot(H["Foot." + side], legs["f" + side])
        cl.rot(H["UpperArm." + side],
               wave(L, 8, lambda p, sg=sign, sd=side: (arm_pitch_for(sd, ARMS_FORWARD) + arm_swing * sg * c(p), 0,
                                                       -sg * 6)))
        cl.rot(H["LowerArm." + side], wave(L, 8, lambda p: (-15, 0, 0)))
        cl.rot(H["Hand." + side], wave(L, 8, lambda p, sg=sign: (25 + 6 * s(p, 2, 0.1 * sg), 0, 0)))
    # Each foot's strike: the left lands at the start of the loop, the right half a loop later.
    cl.event("SignalEnemyStep", time=0.0)
    cl.event("SignalEnemyStep", time=L / 2)
    cl.write(name)


RAT_LEG = 0.035  # hip to paw
RAT_HIP_DROP = 0.025  # the legs hang from this far below the body's centre


def planted_rat_walk(name, L, speed, keys=32):
    """The rat's trot at `speed` m/s: diagonal pairs on the ground in turn, their paws still while down."""
    cl = Clip(L)
    body = R["Body"]
    travel = speed * L * 0.5
    bodyk, legk, scalek = [], {}, {}
    for i in range(keys + 1):
        p = (i % keys) / keys
        t = L * i / keys
        angles, scales = {}, {}
        stance_cos = None
        for legname, ph in (("LegFL", 0.0), ("LegBR", 0.0), ("LegFR", 0.5), ("LegBL", 0.5)):
            fp = (p - ph) % 1.0
            z, y = foot_path(fp, 0.5, travel, 0.0)
            a = math.asin(max(-1.0, min(1.0, -z / RAT_LEG)))
            angles[legname] = math.degrees(a)
            if fp < 0.5:
                stance_cos = math.cos(a)
                scales[legname] = 1.0
            else:
                # A swinging leg draws up so the paw clears the floor as it passes under the hip.
                scales[legname] = 1.0 - 0.3 * math.sin(math.pi * (fp - 0.5) / 0.5)
        # The body rides as high as the paws on the ground hold it.
        bodyk.append((t, (0, RAT_HIP_DROP + RAT_LEG * stance_cos, 0)))
        for legname in angles:
            legk.setdefault(legname, []).append((t, (angles[legname], 0, 0)))
            scalek.setdefault(legname, []).append((t, (1, scales[legname], 1)))
    cl.pos(body, bodyk)
    cl.rot(body, wave(L, 8, lambda p: (1.5 * s(p, 2), 0, 0)))
    cl.rot(R["Head"], wave(L, 8, lambda p: (4 * s(p, 2, 0.2), 4 * s(p), 0)))
    cl.rot(R["Tail"], wave(L, 8, lambda p: (-8, 20 * s(p), 0)))
    cl.rot(R["Tip"], wave(L, 8, lambda p: (6, 25 * s(p, ph=-0.15), 0)))
    for legname in legk:
        cl.rot(R[legname], legk[legname])
        cl.scl(R[legname], scalek[legname])
    cl.write(name)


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

    # Walks: two steps per loop, the feet planted (see planted_walk). The floor-level "Armature" carries the
    # travel, keyed linearly so the speed is even.
    planted_walk("zombie/Walk", 1.0, 1.3, 0.56, 0.1, 0.88, 8)      # 1.3 m/s
    planted_walk("zombie/Shamble", 1.4, 0.6, 0.64, 0.07, 0.9, 5)   # 0.6 m/s, the middle of the speed range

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
        cl.rot(H["Neck"], ramp(times, lambda i: (ZOMBIE_NECK, 0, 0)))
        cl.rot(H["Head"], ramp(times, lambda i: (HEAD_PITCH, 0, HEAD_ROLL)))
        # The slack shoulder squares up for the swing and drops again after it.
        cl.rot(H["Shoulder.L"], ramp(times, lambda i: (0, 0, [SLACK_SHOULDER, 0, 0, 0, 0, SLACK_SHOULDER][i])))
        for side, sign in (("L", -1), ("R", 1)):
            rest = arm_pitch_for(side, ARMS_FORWARD)
            if side in hands:
                # The striking arm comes up from where it hung and goes back there; only the swing is straight.
                cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign, r=rest: (
                    [r, windup, strike, strike + 15, -60, r][i],
                    [0, sg * 10, -sg * 35 * (len(hands) == 1), -sg * 20 * (len(hands) == 1), 0, 0][i],
                    [sg * -6, sg * (25 if len(hands) == 1 else 8), 0, 0, 0, sg * -6][i])))
                cl.rot(H["LowerArm." + side], ramp(times, lambda i: ([-15, -60, -5, -10, -20, -15][i], 0, 0)))
                cl.rot(H["Hand." + side], ramp(times, lambda i: ([25, 10, -10, 0, 20, 25][i], 0, 0)))
            else:
                cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign, sd=side: (
                    arm_pitch_for(sd, [ARMS_FORWARD, -50, -40, -45, -60, ARMS_FORWARD][i]), 0, sg * -6)))
                cl.rot(H["LowerArm." + side], ramp(times, lambda i: (-15, 0, 0)))
        for side, hand in (("L", "Left"), ("R", "Right")):
            if side in hands:
                cl.event(f"SignalEnemyAttackDanger{hand}On", normalized=0.35)
                cl.event(f"SignalEnemyAttackDanger{hand}Off", normalized=0.62)
        cl.event("SignalEnemyAttackFinished", normalized=1.0)
        cl.write(name)

    attack("zombie/Attack1", 1.2, "R", -150, -55, 15)
    attack("zombie/Attack2", 1.2, "L", -150, -55, -15)
    attack("zombie/Attack3", 1.4, "LR", -120, -45, 0)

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
        cl.rot(H["Neck"], ramp(times, lambda i: (ZOMBIE_NECK, 0, 0)))
        cl.rot(H["Head"], ramp(times, lambda i: (HEAD_PITCH + push[0] * amt[i], push[1] * amt[i],
                                                 HEAD_ROLL + push[2] * amt[i])))
        slack_shoulder(cl, L)
        for side, sign in (("L", -1), ("R", 1)):
            cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign, sd=side: (
                arm_pitch_for(sd, -40) + 20 * amt[i], 0, sg * (8 + 25 * amt[i]))))
        cl.event("SignalEnemyHurtFinished", normalized=1.0)
        cl.write(name)

    # Death: knees give, the body falls on its back and stays. The killing blow's hurt state ends early.
    L = 1.6
    cl = Clip(L, wrap="clamp")
    times = [0, 0.3, 0.7, 1.1, 1.35, 1.6]
    cl.pos(H["Hips"], ramp(times, lambda i: (0, [0.94, 0.8, 0.5, 0.2, 0.16, 0.15][i], 0)))
    cl.rot(H["Hips"], ramp(times, lambda i: ([0, -10, -35, -75, -88, -86][i], 0, [0, 4, 8, 6, 5, 5][i])))
    cl.rot(H["Spine"], ramp(times, lambda i: ([ZOMBIE_SPINE, 20, 10, 0, -4, -3][i], 0, 0)))
    cl.rot(H["Head"], ramp(times, lambda i: ([HEAD_PITCH, 15, -20, -10, 5, 3][i], [0, 0, 10, 20, 30, 30][i],
                                             HEAD_ROLL)))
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
    cl.rot(H["Neck"], wave(L, 8, lambda p: (ZOMBIE_NECK, 0, 0)))
    cl.rot(H["Head"], wave(L, 8, lambda p: (-18, 0, HEAD_ROLL / 2 + 5 * s(p, ph=0.3))))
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
    cl.rot(H["Neck"], ramp(times, lambda i: (ZOMBIE_NECK * i / 3, 0, 0)))
    cl.rot(H["Head"], ramp(times, lambda i: ([32, 10, -10, HEAD_PITCH][i], 0, [12, 10, HEAD_ROLL, HEAD_ROLL][i])))
    cl.rot(H["Shoulder.L"], ramp(times, lambda i: (0, 0, SLACK_SHOULDER * i / 3)))
    for side, sign in (("L", -1), ("R", 1)):
        cl.rot(H["UpperLeg." + side], ramp(times, lambda i: ([-90, -85, -40, -4][i], 0, 0)))
        cl.rot(H["LowerLeg." + side], ramp(times, lambda i: ([90, 95, 50, 8][i], 0, 0)))
        cl.rot(H["UpperArm." + side], ramp(times, lambda i, sg=sign, sd=side: (
            [-10, -30, -50, arm_pitch_for(sd, -15)][i], 0, sg * 8)))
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
    cl.rot(H["Head"], [(L * i / 8, (HEAD_PITCH + 8 * jerk[(i + 2) % 8], 6 * jerk[(i + 6) % 8], HEAD_ROLL))
                       for i in range(8)] + [(L, (HEAD_PITCH + 8 * jerk[2], 6 * jerk[6], HEAD_ROLL))])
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

    # Walking at the 0.4 m/s its controller plays the walk at, paws planted; the run is a blur of legs.
    planted_rat_walk("rat/Walk", 0.25, 0.4)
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


def bones_only(rig):
    """A figure's rig without its boxes: the skin draws it."""
    return [(path, p, None, None) for path, p, *_ in rig]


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


# ---------------------------------------------------------------------------------------------
# Skins: one smooth mesh per figure (content/meshes/figures/*.mesh), bent by the rig's bones.
# ---------------------------------------------------------------------------------------------
def rest_positions(rig):
    """Rest position of every bone in the figure object's space (the rigs rest with identity rotations)."""
    world = {}
    for path, p, *_ in rig:
        parent = path.rsplit("/", 1)[0] if "/" in path else None
        base = world[parent] if parent else (0.0, 0.0, 0.0)
        world[path] = (base[0] + p[0], base[1] + p[1], base[2] + p[2])
    return world


def skin_bones(rig):
    """Bone paths below "Armature", in rig order: the renderer's `bones` and the mesh's palette order."""
    return [p for p, *_ in rig if p != "Armature"]


def below_armature(path):
    return path[len("Armature/"):]


def value_noise(p, cell, seed):
    """Smooth noise in [0, 1] over space: blotches about `cell` metres across, the same on every run."""
    g = [x / cell for x in p]
    i = [math.floor(x) for x in g]
    f = [x - k for x, k in zip(g, i)]
    f = [x * x * (3 - 2 * x) for x in f]
    total = 0.0
    for dx in (0, 1):
        for dy in (0, 1):
            for dz in (0, 1):
                w = (f[0] if dx else 1 - f[0]) * (f[1] if dy else 1 - f[1]) * (f[2] if dz else 1 - f[2])
                total += w * figure_skin.hash01(seed, i[0] + dx, i[1] + dy, i[2] + dz)
    return total


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def scaled(c, s):
    return tuple(x * s for x in c)


class Look:
    """The colours of one figure: what its skin, clothes and face look like, per vertex."""

    def __init__(self, rest, skin, shirt, trousers, boots, seed, corpse=False, hair=None, dress=False):
        self.rest, self.skin, self.shirt, self.trousers, self.boots = rest, skin, shirt, trousers, boots
        self.seed, self.corpse, self.hair, self.dress = seed, corpse, hair, dress

    def world(self, bone, p):
        o = self.rest[bone]
        return (o[0] + p[0], o[1] + p[1], o[2] + p[2])

    def flesh(self, bone, p, n):
        w = self.world(bone, p)
        c = scaled(self.skin, 0.86 + 0.22 * value_noise(w, 0.05, self.seed))
        if self.corpse:
            # Bruised, mottled dead skin; dark veins of pooled blood.
            bruise = value_noise(w, 0.09, self.seed + 1)
            c = mix(c, (0.30, 0.28, 0.33), smoothstep(0.62, 0.8, bruise))
        return c

    def cloth(self, bone, p, n, base):
        w = self.world(bone, p)
        c = scaled(base, 0.8 + 0.3 * value_noise(w, 0.04, self.seed + 2))
        if self.corpse:
            # Torn: skin shows through the holes; stained dark with old blood down the front.
            tear = value_noise(w, 0.06, self.seed + 3)
            if base is self.shirt and tear > 0.72:
                c = self.flesh(bone, p, n)
            stain = value_noise(w, 0.07, self.seed + 4) * max(0.0, n[2])
            c = mix(c, (0.22, 0.05, 0.04), 0.85 * smoothstep(0.45, 0.7, stain))
        return c

    def colour(self, bone, part):
        """The colour function of a segment: part is skin, shirt, trousers, boots, hand or head."""

        def f(p, n, t):
            if part == "head":
                return self.face(bone, p, n, t)
            if part == "hand":
                c = self.flesh(bone, p, n)
                if self.corpse:
                    c = mix(c, (0.25, 0.05, 0.04), 0.15 + 0.45 * value_noise(self.world(bone, p), 0.03, self.seed + 5))
                return c
            if part == "skin":
                return self.flesh(bone, p, n)
            if part == "boots":
                return scaled(self.boots, 0.85 + 0.2 * value_noise(self.world(bone, p), 0.05, self.seed + 6))
            return self.cloth(bone, p, n, self.shirt if part == "shirt" else self.trousers)

        return f

    def face(self, bone, p, n, t):
        c = self.flesh(bone, p, n)
        x, y, z = p
        if self.hair and (n[1] > 0.35 or (n[2] < -0.1 and t > 0.35) or (abs(n[0]) > 0.6 and t > 0.55)):
            return scaled(self.hair, 0.85 + 0.25 * value_noise(self.world(bone, p), 0.03, self.seed + 7))
        if n[2] > 0.45:
            # Eyes: two sockets a little above the middle of the head; a mouth lower down.
            for side in (-1, 1):
                d = math.hypot(x - side * 0.036, (y - 0.135) * 1.3)
                if d < 0.03:
                    dark = (0.05, 0.04, 0.04) if self.corpse else (0.2, 0.16, 0.14)
                    c = mix(c, dark, smoothstep(0.03, 0.012, d) * (1.0 if self.corpse else 0.7))
            m = math.hypot(x * 0.8, (y - 0.055) * (1.6 if self.corpse else 2.4))
            if m < 0.035:
                mouth = (0.07, 0.02, 0.02) if self.corpse else (0.45, 0.25, 0.24)
                c = mix(c, mouth, smoothstep(0.035, 0.015, m))
        return c


def humanoid_skin(look, thin=1.0, title="figure"):
    """The humanoid rig wrapped limb by limb; `thin` narrows the limbs (a corpse's wasted arms and legs)."""
    rest = rest_positions(HUMANOID)
    skin = figure_skin.Skin([below_armature(b) for b in skin_bones(HUMANOID)],
                            {below_armature(k): v for k, v in rest.items() if k != "Armature"})
    look.rest = skin.rest
    S = figure_skin.Segment
    b = lambda name: below_armature(H[name])  # noqa: E731
    col = look.colour
    dress = look.dress
    segs = [
        S(b("Hips"), (0, -0.1, 0), (0, 0.15, 0), (0.155, 0.1), (0.145, 0.094), col(b("Hips"), "shirt" if dress else "trousers"),
          child=b("Spine"), blend=0.45, rings=8, roundness=4),
        S(b("Spine"), (0, -0.07, 0), (0, 0.25, 0), (0.14, 0.09 * thin), (0.155, 0.095), col(b("Spine"), "shirt"),
          parent=b("Hips"), child=b("Chest"), blend=0.45, rings=8, roundness=4),
        S(b("Chest"), (0, -0.08, 0), (0, 0.27, 0), (0.155, 0.095 * thin), (0.19, 0.105), col(b("Chest"), "shirt"),
          parent=b("Spine"), blend=0.45, rings=10, around=14, roundness=3),
        S(b("Neck"), (0, -0.03, 0), (0, 0.11, 0), (0.045 * thin, 0.047 * thin), (0.042 * thin, 0.045 * thin),
          col(b("Neck"), "skin"), parent=b("Chest"), child=b("Head"), blend=0.4, rings=6, around=10),
        S(b("Head"), (0, -0.01, 0.012), (0, 0.235, 0.0), (0.064, 0.078), (0.084, 0.094), col(b("Head"), "head"),
          parent=b("Neck"), blend=0.15, parent_share=0.4, rings=16, around=20, roundness=2.2),
    ]
    for side, sx in (("L", -1), ("R", 1)):
        segs += [
            S(b("Shoulder." + side), (sx * 0.01, 0, 0), (sx * 0.13, -0.005, 0), (0.05, 0.055), (0.05, 0.05),
              col(b("Shoulder." + side), "shirt"), parent=b("Chest"), child=b("UpperArm." + side), blend=0.45,
              rings=6, around=10),
            S(b("UpperArm." + side), (0, 0.02, 0), (0, -0.31, 0), (0.047 * thin, 0.047 * thin),
              (0.038 * thin, 0.04 * thin), col(b("UpperArm." + side), "shirt"), parent=b("Shoulder." + side),
              child=b("LowerArm." + side), blend=0.25, rings=10, around=10),
            S(b("LowerArm." + side), (0, 0.01, 0), (0, -0.28, 0), (0.037 * thin, 0.039 * thin),
              (0.027 * thin, 0.03 * thin), col(b("LowerArm." + side), "skin"), parent=b("UpperArm." + side),
              child=b("Hand." + side), blend=0.25, rings=10, around=10),
            S(b("Hand." + side), (0, 0.01, 0), (0, -0.15, 0.005), (0.022, 0.045), (0.014, 0.036),
              col(b("Hand." + side), "hand"), parent=b("LowerArm." + side), blend=0.3, rings=8, around=10,
              side=(1, 0, 0)),
            S(b("UpperLeg." + side), (0, 0.03, 0), (0, -0.43, 0), (0.075, 0.08), (0.05 * thin + 0.005, 0.053 * thin + 0.005),
              col(b("UpperLeg." + side), "shirt" if dress else "trousers"), parent=b("Hips"),
              child=b("LowerLeg." + side), blend=0.25, parent_share=0.4, rings=10, around=12),
            S(b("LowerLeg." + side), (0, 0.01, 0), (0, -0.43, 0), (0.05 * thin + 0.004, 0.052 * thin + 0.004),
              (0.034, 0.036), col(b("LowerLeg." + side), "trousers"), parent=b("UpperLeg." + side),
              child=b("Foot." + side), blend=0.25, rings=10, around=12),
            S(b("Foot." + side), (0, -0.02, -0.055), (0, -0.035, 0.185), (0.045, 0.04), (0.042, 0.026),
              col(b("Foot." + side), "boots"), parent=b("LowerLeg." + side), blend=0.3, rings=8, around=10,
              side=(1, 0, 0)),
        ]
    for s in segs:
        skin.add(s)
    return skin


def rat_skin():
    rest = rest_positions(RAT)
    skin = figure_skin.Skin([below_armature(b) for b in skin_bones(RAT)],
                            {below_armature(k): v for k, v in rest.items() if k != "Armature"})
    S = figure_skin.Segment
    b = lambda name: below_armature(R[name])  # noqa: E731
    fur, belly, pink = (0.36, 0.31, 0.27), (0.52, 0.47, 0.42), (0.68, 0.5, 0.48)

    def furry(bone, under=True):
        def f(p, n, t):
            o = skin.rest[bone]
            w = (o[0] + p[0], o[1] + p[1], o[2] + p[2])
            c = scaled(fur, 0.8 + 0.35 * value_noise(w, 0.012, 31))
            if under and n[1] < -0.4:
                c = mix(c, belly, 0.7)
            return c
        return f

    def head(p, n, t):
        c = furry(b("Head"))(p, n, t)
        x, y, z = p
        for side in (-1, 1):
            d = math.hypot(x - side * 0.019, (y - 0.012), (z - 0.035))
            if d < 0.008:
                c = mix(c, (0.02, 0.02, 0.02), smoothstep(0.008, 0.004, d))
        if t > 0.9:
            c = pink  # the nose
        return c

    def plain(colour):
        return lambda p, n, t: colour

    segs = [
        S(b("Body"), (0, 0.005, -0.11), (0, 0.0, 0.1), (0.038, 0.034), (0.03, 0.03), furry(b("Body")),
          rings=12, around=14, roundness=2.2, side=(1, 0, 0)),
        S(b("Head"), (0, 0, -0.02), (0, -0.008, 0.085), (0.028, 0.026), (0.007, 0.007), head, parent=b("Body"),
          blend=0.3, rings=10, around=12, roundness=1.8, side=(1, 0, 0)),
        S(b("Tail"), (0, 0, 0.01), (0, 0, -0.105), (0.008, 0.008), (0.006, 0.006), plain(pink), parent=b("Body"),
          child=b("Tip"), blend=0.3, rings=6, around=6, side=(1, 0, 0)),
        S(b("Tip"), (0, 0, 0.005), (0, 0, -0.105), (0.006, 0.006), (0.002, 0.002), plain(pink), parent=b("Tail"),
          blend=0.3, rings=6, around=6, side=(1, 0, 0)),
    ]
    for leg in ("LegFL", "LegFR", "LegBL", "LegBR"):
        r = 0.009 if leg.startswith("LegB") else 0.007
        segs.append(S(b(leg), (0, 0.012, 0), (0, -0.036, 0.004), (r, r * 1.2), (0.004, 0.006), plain(pink),
                      parent=b("Body"), blend=0.4, parent_share=0.45, rings=6, around=8))
    for s in segs:
        skin.add(s)
    return skin


def write_mesh(name, skin, title):
    path = os.path.join(CONTENT, "meshes", "figures", name + ".mesh")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(skin.text(title))


def make_skins():
    rest = None
    write_mesh("Humanoid", humanoid_skin(Look(rest, (0.78, 0.62, 0.52), (0.42, 0.4, 0.36), (0.27, 0.27, 0.3),
                                              (0.16, 0.13, 0.11), seed=3)), "A person: shirt, trousers, boots.")
    # The dead: grey-green mottled skin over wasted limbs, the shirt torn and stained, blood on the hands
    # and down the chest, sunken dark eyes and a slack dark mouth.
    write_mesh("Zombie", humanoid_skin(Look(rest, (0.5, 0.56, 0.43), (0.4, 0.37, 0.31), (0.24, 0.24, 0.26),
                                            (0.13, 0.11, 0.1), seed=11, corpse=True), thin=0.82),
               "A walking corpse.")
    write_mesh("Sister", humanoid_skin(Look(rest, (0.86, 0.76, 0.7), (0.3, 0.31, 0.4), (0.3, 0.31, 0.4),
                                            (0.12, 0.1, 0.1), seed=5, hair=(0.22, 0.15, 0.1), dress=True),
                                       thin=0.9), "The sister: a long dark dress, dark hair.")
    write_mesh("Rat", rat_skin(), "A rat.")


def skinned_renderer(mesh, material, rig):
    return {"type": "SkinnedMeshRenderer", "fields": {
        "mesh": "meshes/figures/" + mesh, "material": MATERIALS + material, "rootBone": "Armature",
        "bones": [below_armature(b) for b in skin_bones(rig)]}}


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
            {"type": "Animator", "fields": {"controller": "animators/Zombie", "applyRootMotion": True}},
            skinned_renderer("Humanoid", "Figure", HUMANOID)],
        "children": rig_objects(bones_only(HUMANOID))})
    write_prefab("Rat", {
        "name": "Rat", "components": [{"type": "Animator", "fields": {"controller": "animators/Rat"}},
                                      skinned_renderer("Rat", "Figure", RAT)],
        "children": rig_objects(bones_only(RAT))})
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
        "name": "Sister", "components": [{"type": "Animator", "fields": {"controller": "animators/Sister"}},
                                         skinned_renderer("Sister", "Figure", HUMANOID)],
        "children": rig_objects(bones_only(HUMANOID))})


if __name__ == "__main__":
    make_skins()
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
