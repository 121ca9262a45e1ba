#!/usr/bin/env python3
"""Draws the exit prompt's icons. prompt_ring.png: a ring whose alpha grows with the angle, so a cutout
material with "_Cutoff" = 1 - progress fills it clockwise from the top; cross.png: the soft X shown while the
gaze is on neither answer. Run from the repository root: python3 content/textures/make_prompt_icons.py"""
import math, struct, zlib, os

N = 128

def smooth(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)

def write(name, pixel):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(N)) for y in range(N))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as f:
        f.write(png)

def ring(x, y):
    cx, cy = (x + 0.5) / N * 2 - 1, 1 - (y + 0.5) / N * 2
    r = math.hypot(cx, cy)
    # clockwise from the top: 0 at twelve o'clock, just under 1 all the way round
    frac = (math.atan2(cx, cy) / (2 * math.pi)) % 1.0
    inside = 0.72 < r < 0.95
    a = (1.0 - frac) * 0.98 + 0.01 if inside else 0.0
    return [255, 255, 255, int(a * 255)]

def cross(x, y):
    cx, cy = (x + 0.5) / N * 2 - 1, 1 - (y + 0.5) / N * 2
    d = min(abs(cx - cy), abs(cx + cy)) / math.sqrt(2)
    a = smooth(0.09, 0.06, d) * smooth(0.75, 0.7, max(abs(cx), abs(cy)))
    return [255, 255, 255, int(a * 255)]

write("prompt_ring.png", ring)
write("cross.png", cross)
