#!/usr/bin/env python3
"""Draws the brightness calibration strip for the options board: eight squares from black to a dark grey on
black. At the right brightness the first square vanishes into the ground and the second is barely seen.
Run from the repository root: python3 content/textures/make_calibration.py (writes calibration.png)."""
import os, struct, zlib

W, H = 256, 32
LEVELS = [0, 3, 6, 10, 16, 24, 36, 54]  # display values out of 255, as authored colours are

def pixel(x, y):
    cell = x * len(LEVELS) // W
    inner = (x % (W // len(LEVELS))) in range(3, W // len(LEVELS) - 3) and 3 <= y < H - 3
    v = LEVELS[cell] if inner else 0
    return [v, v, v, 255]

raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))

def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "calibration.png"), "wb") as f:
    f.write(png)
