#!/usr/bin/env python3
"""Writes content/scenes/DevEquipment.scene.json: the development room of the equipment, far west of the
building and entered by teleport (or opened alone: `./play --scene DevEquipment`).

A long room along +x: the entry, a checkpoint, then a gust that knocks the torch away; along the north wall a
table with every item and the torch; at the east end a receptacle that takes the key (and closes), takes the
coal (and stays open) and refuses the rest. Run `python3 content/scenes/make_dev_equipment.py`.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
X0 = -420.0  # the room's west wall

ITEMS = ["Key", "Lid", "Picklock", "ButtonPipe", "GramophoneDisk", "Coal", "KeroseneLamp", "SteamDoorCog",
         "Explosives", "AthanorPipe", "KeyToOutdoors"]


def P(x, y, z):
    return [round(X0 + x, 3), y, z]


def scene():
    objects = [
        {"name": "Render Settings", "components": [{"type": "SceneRenderSettings", "fields": {
            "fog": True, "fogColor": [0.04, 0.04, 0.05, 1], "fogDensity": 0.04,
            "ambientLight": [0.25, 0.24, 0.24, 1]}}]},
        {"name": "SceneChecker", "components": [{"type": "SceneChecker"}]},
        {"name": "PlayerPlacer", "comment": "the entry, when the room is opened on its own",
         "transform": {"position": P(2, 0.9, 0), "euler": [0, 90, 0]},
         "components": [{"type": "PlayerPlacer"}]},
        {"name": "Lamp", "transform": {"position": P(9, 2.7, 0)},
         "components": [{"type": "StaticLamp", "fields": {"color": [1, 0.8, 0.55, 1], "range": 10, "intensity": 6}}]},
        {"name": "Lamp East", "transform": {"position": P(14, 2.7, 0)},
         "components": [{"type": "StaticLamp", "fields": {"color": [1, 0.8, 0.55, 1], "range": 8, "intensity": 5}}]},
        {"id": "cp", "name": "CP_Equip", "comment": "five steps from the entry, facing east",
         "transform": {"position": P(5, 0.9, 0), "euler": [0, 90, 0]},
         "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "size": [1, 2, 2]}},
                        {"type": "CheckpointTrigger", "fields": {"UniqueID": "DevEquipment/CP_Equip"}}]},
        {"name": "Gust", "comment": "knocks the burning torch out of the hand",
         "transform": {"position": P(8, 0.9, 0)},
         "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "size": [1, 2, 2]}},
                        {"type": "TorchOffTrigger"}]},
    ]
    for i, name in enumerate(ITEMS):
        objects.append({"prefab": "items/" + name, "name": name,
                        "transform": {"position": P(3.3 + 0.6 * i, 0.95, 2.5)}})
    objects.append({
        "name": "DevTorch", "transform": {"position": P(10.6, 0.93, 2.5), "euler": [0, 0, 80]},
        "components": [
            {"type": "TorchPickable", "fields": {"_buttonTakeItem": {"asset": "buttons/BTN_Take"}}}],
        "children": [
            {"name": "Stick", "transform": {"position": [0, -0.12, 0], "scale": [0.035, 0.14, 0.035]},
             "components": [{"type": "MeshRenderer", "fields": {"mesh": "cylinder", "material": "materials/wood_crate"}}]},
            {"name": "Head", "transform": {"position": [0, 0.04, 0], "scale": [0.055, 0.04, 0.055]},
             "components": [{"type": "MeshRenderer", "fields": {"mesh": "cylinder", "material": "materials/rust_panel"}}]},
            {"name": "Point", "transform": {"position": [0, 0, 0]}, "components": [{"type": "InteractionPoint"}]},
        ]})
    objects.append({
        "name": "Receptacle", "comment": "takes the key and closes, takes the coal and stays open, refuses the rest",
        "transform": {"position": P(14.5, 0.45, 0), "scale": [0.8, 0.9, 0.8]},
        "components": [
            {"type": "MeshRenderer", "fields": {"mesh": "box", "material": "materials/rust_panel"}},
            {"type": "BoxCollider"},
            {"type": "DevReceptacle", "fields": {
                "_buttonUse": {"asset": "buttons/BTN_Use"}, "_target": {"ref": "receptacle_target"},
                "_takesAndCloses": "EID_Key", "_takesAndStaysOpen": "EID_Coal"}}],
        "children": [
            {"name": "Point", "transform": {"position": [-0.45, 0.45, 0]}, "components": [{"type": "InteractionPoint"}]},
            {"id": "receptacle_target", "name": "Slot", "transform": {"position": [0, 0.5, 0]}},
        ]})
    building = {
        "comment": "one long room; the table along its north wall",
        "materials": {
            "floor": {"material": "materials/wood_floor", "tile": [4, 6]},
            "wall": {"material": "materials/brick_wall", "tile": [1.2, 0.4]},
            "ceiling": {"material": "materials/plaster_ceiling", "tile": [6, 8]},
            "trim": {"material": "materials/wood_crate", "tile": [1, 1]},
        },
        "height": 3,
        "rooms": [{
            "name": "Workshop", "min": [X0, -3], "max": [X0 + 16, 3], "floor": 0,
            "blocks": [{"name": "Table", "min": [X0 + 3, 2.1], "max": [X0 + 11.2, 2.9], "top": 0.9}],
            "trim": {"height": 0.12, "depth": 0.03}}],
        "volume": {"grow": [4, 2, 4]},
    }
    return {"scene": "DevEquipment", "building": building, "objects": objects}


if __name__ == "__main__":
    with open(os.path.join(HERE, "DevEquipment.scene.json"), "w") as f:
        json.dump(scene(), f, indent=2)
        f.write("\n")
