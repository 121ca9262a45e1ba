#!/usr/bin/env python3
"""Writes content/prefabs/Zombie.prefab.json and ZombieSeated.prefab.json from the humanoid figure.

The zombie's model is the figure rig (content/prefabs/figures/Humanoid.prefab.json, made by
content/clips/make_figures.py) with hand hit volumes added; run `python3 content/prefabs/make_zombie.py`
after the figure changes.
"""
import copy
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def find(obj, name):
    if obj.get("name") == name:
        return obj
    for c in obj.get("children", []):
        r = find(c, name)
        if r:
            return r
    return None


def danger_point(side):
    return {
        "id": "danger_" + side, "name": "DangerPoint." + side, "layer": "Zombie",
        "transform": {"position": [0, -0.08, 0]},
        "components": [
            {"type": "SphereCollider", "enabled": False, "fields": {"isTrigger": True, "radius": 0.14}},
            {"type": "EnemyDangerPoint", "fields": {
                "_transform": {"ref": "danger_" + side}, "_collider": {"ref": "danger_" + side},
                "_enemyController": {"ref": "zombie"}}},
        ],
    }


def zombie():
    figure = json.load(open(os.path.join(HERE, "figures", "Humanoid.prefab.json")))["object"]
    model = copy.deepcopy(figure)
    model["id"] = "model"
    model["name"] = "zombie modded"
    model["components"] = [
        {"type": "Animator", "fields": {"controller": "animators/Zombie", "applyRootMotion": True}},
        {"type": "EnemyAnimatorController", "fields": {
            "_animator": {"ref": "model"}, "_enemyController": {"ref": "zombie"}}},
        # No AnimatorSpeedSetter: the engine's animators already run on the game's scaled time, and the
        # setter would slow the zombie a second time in slow motion (its root motion then lags its path).
    ]
    # The figure's skin, in the corpse's colours (content/meshes/figures/Zombie.mesh, same bones).
    skin = copy.deepcopy(next(c for c in figure["components"] if c["type"] == "SkinnedMeshRenderer"))
    skin["fields"]["mesh"] = "meshes/figures/Zombie"
    model["components"].append(skin)
    armature = model["children"][0]
    assert armature["name"] == "Armature"
    armature["id"] = "armature"
    find(armature, "Spine")["id"] = "spine"
    for side in ("L", "R"):
        hand = find(armature, "Hand." + side)
        hand.setdefault("components", []).append({"type": "EnemyHandDangerPoint"})
        hand.setdefault("children", []).append(danger_point(side))
    return {
        "id": "zombie", "name": "Zombie", "layer": "Zombie",
        "components": [
            {"type": "NavMeshAgent", "fields": {
                "speed": 1.3, "angularSpeed": 180, "acceleration": 8, "radius": 0.3, "height": 1.8,
                "updateRotation": False, "separation": True}},
            {"type": "CapsuleCollider", "fields": {"center": [0, 0.9, 0], "radius": 0.3, "height": 1.8}},
            {"type": "EnemyController", "fields": {
                "_transform": {"ref": "zombie"},
                "_raycastPivot": {"ref": "pivot"},
                "_navigationAgent": {"ref": "zombie"},
                "_enemyAnimatorController": {"ref": "model"},
                "_collider": {"ref": "zombie"},
                "_enemyMeshTransform": {"ref": "model"},
                "_enemyArmatureTransform": {"ref": "armature"},
                "_enemyDangerPointsRight": [{"ref": "danger_R"}],
                "_enemyDangerPointRightCount": 1,
                "_enemyDangerPointsLeft": [{"ref": "danger_L"}],
                "_enemyDangerPointLeftCount": 1,
                "_initialHealth": 1,
                "_hitBloodParticle": {"ref": "blood"},
                "_resetEnemyToStateNone": False,
                "_boneThatSpearShouldAttachTo": {"ref": "spine"}}},
        ],
        "children": [
            model,
            {"id": "pivot", "name": "RaycastPivot", "transform": {"position": [0, 1.3, 0.1]}},
            {"id": "blood", "name": "HitBlood", "active": False,
             "transform": {"position": [0, 1.2, 0], "scale": [0.12, 0.12, 0.12]},
             "components": [
                 {"type": "MeshRenderer", "fields": {"mesh": "sphere", "material": "prefabs/ZombieBlood"}},
                 {"type": "DestroyInTime", "fields": {"Time": 2.0}}]},
        ],
    }


def write(name, obj):
    with open(os.path.join(HERE, name + ".prefab.json"), "w") as f:
        json.dump({"object": obj}, f, indent=1)
        f.write("\n")


def main():
    z = zombie()
    write("Zombie", z)
    seated = copy.deepcopy(z)
    seated["name"] = "ZombieSeated"
    ctrl = next(c for c in seated["components"] if c["type"] == "EnemyController")
    ctrl["enabled"] = False
    # Switched on by the stand-up clip's end, it goes straight to its idle state and from there hunts.
    ctrl["fields"]["_resetEnemyToStateNone"] = False
    seated["components"].append({"type": "SittingController", "fields": {"_enemy": {"ref": "zombie"}}})
    seated["children"].append({
        "id": "sight", "name": "Sight",
        "transform": {"position": [0, 1.0, 4]},
        "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": True, "size": [6, 2, 8]}},
            {"type": "EnemySeesPlayerTrigger", "fields": {"_sittingController": {"ref": "zombie"}}}]})
    write("ZombieSeated", seated)
    # Every content JSON file has the formatter's layout (./test checks it).
    import subprocess
    fmt = os.path.join(HERE, "..", "..", "build", "release", "bin", "jsonformat")
    files = [os.path.join(HERE, n + ".prefab.json") for n in ("Zombie", "ZombieSeated")]
    if os.path.exists(fmt):
        subprocess.run([fmt] + files, check=True)
    else:
        print("build jsonformat (cmake --build --preset release --target jsonformat) and run it on", files)


if __name__ == "__main__":
    main()
