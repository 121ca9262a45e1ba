#!/usr/bin/env python3
"""Writes content/scenes/CreatureYard.scene.json: the zombies' test zone, far east of the building.

A lit yard with a slumped zombie facing the entry, an L corridor east of it with a hunter behind a closed
door, a ledge too high to climb with two reach points at its foot, a checkpoint at the entry, teleport points
and a behaviour-tree controller. Run `python3 content/scenes/make_creature_yard.py` after editing.
"""
import json
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OX = 300.0  # the yard's origin on x; it stands alone, far from every zone of the building


def P(x, y, z):
    return [round(OX + x, 3), y, z]


objects = []


def add(o):
    objects.append(o)
    return o


def rect(x0, z0, x1, z1):
    """A rectangle of the zone builder, [x, z] corners, from yard-relative x."""
    return [round(OX + x0, 3), z0], [round(OX + x1, 3), z1]


def room(name, x0, z0, x1, z1, walls, blocks=()):
    mn, mx = rect(x0, z0, x1, z1)
    r = {"name": name, "min": mn, "max": mx, "floor": 0, "ceilingMaterial": None, "walls": walls}
    if blocks:
        r["blocks"] = list(blocks)
    return r


def building():
    """The yard and its L corridor, built by the zone builder: open above, 3 m walls, 0.2 m thick."""
    doorway = lambda at, width: {"openings": [{"at": at, "width": width, "height": 3}]}
    ledge_min, ledge_max = rect(-7, 2.5, -4, 6.5)
    return {
        "comment": "a walled yard, open to the sky, with an L corridor leaving it east then turning north",
        "materials": {
            "floor": {"material": "materials/wood_floor", "tile": [4, 6]},
            "wall": {"material": "materials/brick_wall", "tile": [1.2, 0.4]},
            "iron": {"material": "materials/rust_panel", "tile": [1, 1]},
        },
        "height": 3,
        "wall": 0.2,
        "rooms": [
            # The yard: x -7..7, z -7..7, its east wall open at z -1..1. The ledge: two metres up, out of
            # reach, against the west wall.
            room("Yard", -7, -7, 7, 7, {"east": doorway(6, 2)},
                 [{"name": "Ledge", "min": ledge_min, "max": ledge_max, "top": 2, "material": "iron",
                   "sideMaterial": "iron"}]),
            # The corridor's east leg runs from the yard's wall to the north leg's west wall.
            room("CorridorEast", 7.2, -1, 14.8, 1, {"west": "none", "east": "none"}),
            # The north leg takes the corner; its west wall opens onto the east leg.
            room("CorridorNorth", 15, -1, 17, 13, {"west": doorway(0, 2)}),
        ],
        "volume": {"min": [291, -2, -9], "max": [321, 6, 15]},
    }


def light(name, x, z, intensity=18, rng=16):
    """A fixed lamp: lights the surfaces around it, casts no shadow."""
    add({"name": name, "transform": {"position": P(x, 2.8, z)},
         "components": [{"type": "StaticLamp", "fields": {"color": [1, 0.82, 0.6, 1], "range": rng,
                                                           "intensity": intensity}}]})


def room_light(name, x, z, box_center, box_size, intensity=18, rng=16):
    """The room's custom light, on while the player stands in its box: it casts the zombies' shadows."""
    lid = name.lower() + "_light"
    add({"id": lid, "name": name, "transform": {"position": P(x, 2.8, z)},
         "components": [{"type": "CustomLight", "enabled": False,
                         "fields": {"_LightColor": [1, 0.82, 0.6, 1], "_LightRadius": rng,
                                    "_LightIntensity": intensity}}]})
    add({"name": name + " Switch", "layer": "Ignore Raycast", "transform": {"position": P(*box_center)},
         "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "size": box_size}},
                        {"type": "RoomLightSwitch", "fields": {"_light": {"ref": lid}}}]})


def teleport(name, x, y, z):
    add({"name": name, "transform": {"position": P(x, y, z)},
         "components": [{"type": "TeleportPoint", "fields": {"_name": name}}]})


def reach_point(name, x, z, yaw):
    add({"name": name, "layer": "EnemyInteraction", "transform": {"position": P(x, 0.5, z), "euler": [0, yaw, 0]},
         "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "size": [0.4, 1, 0.4]}},
                        {"type": "Waypoint"}]})


def main():
    add({"name": "Render Settings", "components": [{"type": "SceneRenderSettings", "fields": {
        "fog": True, "fogColor": [0.04, 0.04, 0.05, 1], "fogDensity": 0.05, "ambientLight": [0.22, 0.22, 0.24, 1]}}]})
    add({"name": "SceneChecker", "components": [{"type": "SceneChecker"}]})

    room_light("YardLamp", 0, -2, (0, 1.5, 0), [14, 3, 14])
    light("YardLampWest", -4, 3, 12)
    light("CorridorLamp", 12, 0, 5, 9)
    light("CorridorLampNorth", 16, 9, 5, 9)

    # A closed door across the north leg; the mesh runs through it, so the hunter's probe finds it.
    add({"id": "hunter_door", "name": "Door_Hunter", "transform": {"position": P(16, 0, 6)},
         "components": [{"type": "Doors", "fields": {"_leaf": {"ref": "hunter_door_leaf"}, "_center": [0, 1, 0],
                                                      "_hitsToBreak": 1}}],
         "children": [{"id": "hunter_door_leaf", "name": "Leaf", "layer": "Door", "transform": {"position": [0, 1, 0]},
                       # a kinematic body, as a leaf that swings has: hand volumes report touching it
                       "components": [{"type": "BoxCollider", "fields": {"size": [1.9, 2, 0.12]}},
                                      {"type": "Rigidbody", "fields": {"isKinematic": True, "useGravity": False}}],
                       "children": [{"name": "Mesh", "transform": {"scale": [1.9, 2, 0.12]},
                                     "components": [{"type": "MeshRenderer", "fields": {
                                         "mesh": "box", "material": "materials/wood_crate"}}]}]}]})

    # Two reach points at the ledge's foot, facing it.
    reach_point("ReachPoint_South", -3.7, 3.3, 270)
    reach_point("ReachPoint_North", -3.7, 5.7, 270)

    # The zombies.
    add({"prefab": "ZombieSeated", "name": "Zombie_Seated", "transform": {"position": P(0, 0, 4), "euler": [0, 180, 0]}})
    add({"prefab": "Zombie", "name": "Zombie_Hunter", "transform": {"position": P(16, 0, 11), "euler": [0, 180, 0]},
         "overrides": {"EnemyController": {"_resetEnemyToStateNone": True}}})

    # The entry: checkpoint and the points the tests teleport to.
    add({"name": "CP_Yard", "transform": {"position": P(-5, 0.9, -3), "euler": [0, 90, 0]},
         "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "size": [2, 2, 2]}},
                        {"type": "CheckpointTrigger", "fields": {"UniqueID": "CreatureYard/CP_Yard"}}]})
    teleport("Yard_Ledge", -5.5, 2.9, 5.5)
    teleport("Yard_Corridor", 12, 0.9, 0)
    teleport("Yard_CorridorNorth", 16, 0.9, 3)

    add({"name": "Brain", "components": [{"type": "AIController", "fields": {"BehaviorTreeAsset": "TestTree",
                                                                              "TickDelay": 0.5}}]})

    path = os.path.join(HERE, "CreatureYard.scene.json")
    with open(path, "w") as f:
        json.dump({"scene": "CreatureYard", "building": building(), "objects": objects}, f, indent=2)
        f.write("\n")
    fmt = os.path.join(HERE, "..", "..", "build", "release", "bin", "jsonformat")
    if os.path.exists(fmt):
        subprocess.run([fmt, path], check=True)


if __name__ == "__main__":
    main()
