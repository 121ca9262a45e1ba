#!/usr/bin/env python3
"""Writes the item templates (content/prefabs/items/<Name>.prefab.json): the item lying in the world (its
model, lit), its take button on an interaction point above it, and how the equipment shows it (model,
material, turn, scale, outline colour, id). Run `python3 content/prefabs/items/make_item_prefabs.py`."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# name, mesh, id, turn in the panel, scale in the panel, outline colour
ITEMS = [
    ("Key", "key", "EID_Key", [0, 0, 30], 1.2, [1, 0.85, 0.4, 1]),
    ("Lid", "lid", "EID_Lid", [-55, 0, 0], 1.0, [1, 0.7, 0.45, 1]),
    ("Picklock", "picklock", "EID_Picklock", [0, 0, 20], 1.2, [0.85, 0.85, 0.9, 1]),
    ("ButtonPipe", "pipe", "EID_ButtonPipe", [0, 0, 15], 1.0, [0.85, 0.85, 0.9, 1]),
    ("GramophoneDisk", "disk", "EID_GramophoneDisk", [-20, 0, 0], 1.0, [1, 0.9, 0.75, 1]),
    ("Coal", "coal", "EID_Coal", [0, 0, 0], 1.3, [1, 0.55, 0.3, 1]),
    ("KeroseneLamp", "lamp", "EID_KeroseneLamp", [0, 0, 0], 1.0, [1, 0.85, 0.5, 1]),
    ("SteamDoorCog", "cog", "EID_SteamDoorCog", [-15, 0, 0], 1.0, [0.85, 0.85, 0.9, 1]),
    ("Explosives", "explosives", "EID_Explosives", [0, 0, 10], 1.0, [1, 0.5, 0.4, 1]),
    ("AthanorPipe", "athanor_pipe", "EID_AthanorPipe", [0, 0, 0], 1.0, [1, 0.7, 0.45, 1]),
    ("KeyToOutdoors", "large_key", "EID_KeyToOutdoors", [0, 0, 30], 0.8, [0.85, 0.85, 0.9, 1]),
]


def prefab(name, mesh, eid, turn, scale, contour):
    return {
        "object": {
            "name": name,
            "comment": "written by make_item_prefabs.py",
            "components": [
                {"type": "MeshRenderer", "fields": {"mesh": "meshes/items/" + mesh, "material": "materials/item_world"}},
                {"type": "EquippableObject", "fields": {
                    "_equipmentObject": {
                        "Mesh": "meshes/items/" + mesh,
                        "Material": "materials/equipment_item",
                        "Rotation": turn,
                        "Scale": [scale, scale, scale],
                        "ContourColor": contour,
                        "ID": eid},
                    "_buttonTakeItem": {"asset": "buttons/BTN_Take"}}},
            ],
            "children": [
                {"name": "Point", "transform": {"position": [0, 0.2, 0]},
                 "components": [{"type": "InteractionPoint"}]},
            ],
        }
    }


if __name__ == "__main__":
    for item in ITEMS:
        with open(os.path.join(HERE, item[0] + ".prefab.json"), "w") as f:
            json.dump(prefab(*item), f, indent=2)
            f.write("\n")
