#!/usr/bin/env python3
"""Draws the intro's emblem: a brass cog ring around a keyhole, soft-edged on a transparent ground.
Run from the repository root: python3 content/textures/make_logo.py (writes content/textures/logo.png)."""
import math, struct, zlib, os

N = 256

def smooth(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)

def pixel(x, y):
    cx, cy = (x + 0.5) / N * 2 - 1, 1 - (y + 0.5) / N * 2
    r = math.hypot(cx, cy)
    a = math.atan2(cy, cx)
    teeth = 0.86 + 0.06 * (1 if math.cos(a * 12) > 0.2 else 0)
    ring = smooth(teeth + 0.012, teeth - 0.012, r) * smooth(0.58, 0.61, r)
    inner = smooth(0.47, 0.45, r) * smooth(0.40, 0.42, r)
    # the keyhole: a round head and a tapering foot
    head = smooth(0.17, 0.15, math.hypot(cx, cy - 0.06))
    foot = 1.0 if (-0.30 < cy < 0.02 and abs(cx) < 0.05 + (0.02 - cy) * 0.18) else 0.0
    hole = max(head, foot)
    alpha = max(ring, inner, hole)
    # brass, darker toward the rim, a highlight up and left
    light = 0.75 + 0.25 * max(0.0, (-cx + cy) * 0.7)
    shade = 1.0 - 0.35 * r
    rgb = (0.95 * light * shade, 0.78 * light * shade, 0.45 * light * shade)
    if hole > 0.5 and r < 0.4:
        rgb = (0.85, 0.8, 0.7)
    return [int(max(0, min(255, c * 255))) for c in rgb] + [int(alpha * 255)]

rows = []
for y in range(N):
    row = bytearray([0])
    for x in range(N):
        row += bytes(pixel(x, y))
    rows.append(bytes(row))
raw = b"".join(rows)

def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "logo.png")
with open(out, "wb") as f:
    f.write(png)
