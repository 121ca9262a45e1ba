#!/usr/bin/env python3
"""Writes the interaction button icons (64 x 64 PNG), their materials and their templates.

Each icon is a word in heavy capitals inside a thin ring, both fully opaque, over a translucent disc. The
button's cutout threshold is 1 while it is unlit, so only the opaque word and ring show; looking at it drops
the threshold to 0 and the disc appears behind the word as its highlight. Run
`python3 content/prefabs/buttons/make_buttons.py` after changing a word or a colour, then
`build/release/bin/jsonformat content` for the files' layout.
"""
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 64
# The icon's size in the button's own units. Callers give a button its world scale (0.5 for the buttons
# made in code, 0.25 in the rooms), and at 0.4 of that an icon is 8 to 20 cm across: readable at arm's
# length in a headset without covering the view. The collider matches the icon, so the gaze hits what it sees.
ICON = 0.4
GLYPH = (242, 230, 196)   # warm paper white: legible in a dark room without glowing
OUTLINE = (34, 24, 14)    # a dark edge round every stroke, so the word reads on a lamp-lit wall as well
DISC = (176, 104, 28)     # brass amber behind the word when highlighted
DISC_ALPHA = 128

# 5 x 7 capitals, one string of five columns per row, '#' set.
FONT = {
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
}

BUTTONS = {"BTN_Use": "USE", "BTN_Open": "OPEN", "BTN_Take": "TAKE", "BTN_On": "ON", "BTN_Off": "OFF",
           "BTN_Show": "SHOW", "BTN_Hide": "HIDE",
           # The tone panel's four, numbered round the ring from the top.
           "BTN_Tone1": "1", "BTN_Tone2": "2", "BTN_Tone3": "3", "BTN_Tone4": "4"}


def word_mask(word):
    """The word's pixels, centred, strokes three pixels wide (a lone digit twice as large)."""
    scale = 4 if len(word) == 1 else 2
    gap = 3
    w = len(word) * 5 * scale + (len(word) - 1) * gap
    h = 7 * scale
    x0 = (SIZE - w) // 2
    y0 = (SIZE - h) // 2
    on = set()
    for i, ch in enumerate(word):
        cx = x0 + i * (5 * scale + gap)
        for row, bits in enumerate(FONT[ch]):
            for col, b in enumerate(bits):
                if b == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            on.add((cx + col * scale + dx, y0 + row * scale + dy))
    # One pixel heavier to the right and down, so a stroke survives the cutout's filtering at a distance.
    return on | {(x + 1, y) for x, y in on} | {(x, y + 1) for x, y in on}


def grow(mask):
    return {(x + dx, y + dy) for x, y in mask for dx in (-1, 0, 1) for dy in (-1, 0, 1)}


def icon(word):
    c = (SIZE - 1) / 2
    ring = {(x, y) for x in range(SIZE) for y in range(SIZE) if 28.0 <= ((x - c) ** 2 + (y - c) ** 2) ** 0.5 <= 30.5}
    glyph = word_mask(word) | ring
    # The outline is opaque too: the cutout's filtering then blends the stroke with its edge, not with the
    # translucent disc, and the strokes keep their width at the unlit threshold.
    edge = grow(glyph) - glyph
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if (x, y) in glyph:
                px = GLYPH + (255,)
            elif (x, y) in edge:
                px = OUTLINE + (255,)
            elif d < 28.0:
                px = DISC + (DISC_ALPHA,)
            else:
                # Transparent, in the disc's colour so filtering at the edge brings in no dark fringe.
                px = DISC + (0,)
            row += bytes(px)
        rows.append(row)
    return rows


def write_png(path, rows):
    # The quad's texture runs along +x, which is the viewer's left once the button turns its +z towards
    # the camera: rows are written mirrored so the word reads from left to right.
    raw = b"".join(b"\x00" + b"".join(bytes(r[i * 4:i * 4 + 4]) for i in reversed(range(SIZE))) for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    for name, word in BUTTONS.items():
        write_png(os.path.join(HERE, name + ".png"), icon(word))
        material = {"shader": "Unlit/Cutout", "mainTexture": "prefabs/buttons/" + name + ".png",
                    "floats": {"_Cutoff": 1}}
        with open(os.path.join(HERE, name + ".material.json"), "w") as f:
            json.dump(material, f, indent=2)
            f.write("\n")
        prefab = {"object": {
            "name": name, "layer": "InteractionButton",
            "components": [
                {"type": "BoxCollider", "fields": {"size": [ICON, ICON, 0.05]}},
                {"type": "InteractionButton", "fields": {}}],
            "children": [
                {"name": "Icon", "layer": "InteractionButton", "transform": {"scale": [ICON, ICON, ICON]},
                 "components": [
                     {"type": "MeshRenderer", "fields": {"mesh": "quad", "material": "prefabs/buttons/" + name}}]}]}}
        with open(os.path.join(HERE, name + ".prefab.json"), "w") as f:
            json.dump(prefab, f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
