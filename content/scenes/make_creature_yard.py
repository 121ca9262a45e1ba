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


def block(name, x, y, z, sx, sy, sz, material, nav=True):
    """A solid box drawn, collided with and (when `nav`) baked: a floor's top is walkable, walls block."""
    comps = [{"type": "MeshRenderer", "fields": {"mesh": "box", "material": material}},
             {"type": "BoxCollider", "fields": {"size": [sx, sy, sz]}}]
    if nav:
        comps.append({"type": "NavMeshSource", "fields": {"size": [sx, sy, sz]}})
    o = {"name": name, "static": True, "transform": {"position": P(x, y, z)}, "components": comps}
    # The drawn box is a scaled child, so the collider and the bake keep their own sizes.
    o["components"] = comps[1:]
    o["children"] = [{"name": "Mesh", "static": True, "transform": {"scale": [sx, sy, sz]},
                      "components": [comps[0]]}]
    return add(o)


def floor(name, x, z, sx, sz):
    return block(name, x, -0.1, z, sx, 0.2, sz, "materials/wood_floor")


def wall(name, x, z, sx, sz, h=3.0):
    return block(name, x, h / 2, z, sx, h, sz, "materials/brick_wall")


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

    # The yard: x -7..7, z -7..7, open to the east at z -1..1.
    floor("YardFloor", 0, 0, 14, 14)
    wall("YardWallSouth", 0, -7.1, 14.4, 0.2)
    wall("YardWallNorth", 0, 7.1, 14.4, 0.2)
    wall("YardWallWest", -7.1, 0, 0.2, 14)
    wall("YardWallEastA", 7.1, -4.1, 0.2, 5.8)
    wall("YardWallEastB", 7.1, 4.1, 0.2, 5.8)
    room_light("YardLamp", 0, -2, (0, 1.5, 0), [14, 3, 14])
    light("YardLampWest", -4, 3, 12)

    # The L corridor: east along z 0 to x 17, then north to z 13.
    floor("CorridorEastFloor", 12, 0, 10, 2)
    floor("CorridorNorthFloor", 16, 7, 2, 12)
    wall("CorridorEastSouth", 12, -1.1, 10, 0.2)
    wall("CorridorEastNorth", 11, 1.1, 8.2, 0.2)
    wall("CorridorEnd", 17.1, 2.9, 0.2, 8.2)
    wall("CorridorNorthWest", 14.9, 7.1, 0.2, 11.8)
    wall("CorridorNorthEast", 17.1, 10, 0.2, 6)
    wall("CorridorTop", 16, 13.1, 2.4, 0.2)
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

    # The ledge: two metres up, out of reach, with two reach points at its foot facing it.
    block("Ledge", -5.5, 1.0, 4.5, 3, 2, 4, "materials/rust_panel")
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
        json.dump({"scene": "CreatureYard", "objects": objects}, f, indent=2)
        f.write("\n")
    fmt = os.path.join(HERE, "..", "..", "build", "release", "bin", "jsonformat")
    if os.path.exists(fmt):
        subprocess.run([fmt, path], check=True)


if __name__ == "__main__":
    main()
