#!/usr/bin/env python3
"""Writes close.png: the equipment's "close" sign (a cross in a ring, white on clear), shown while the gaze is
off the panel. Run `python3 content/textures/ui/make_close.py`."""
import math
import os
import struct
import zlib

SIZE = 64


def alpha(x, y):
    cx = cy = (SIZE - 1) / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    ring = max(0.0, 1.0 - abs(r - 27) / 2.5)
    # the two bars of the cross, inside the ring
    d1 = abs(dx - dy) / math.sqrt(2)
    d2 = abs(dx + dy) / math.sqrt(2)
    cross = max(0.0, 1.0 - min(d1, d2) / 3.0) if r < 19 else 0.0
    return min(1.0, max(ring, cross))


def png(path):
    rows = b""
    for y in range(SIZE):
        rows += b"\x00" + b"".join(struct.pack("4B", 255, 255, 255, int(round(alpha(x, y) * 255))) for x in range(SIZE))
    chunk = lambda tag, data: struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    png(os.path.join(os.path.dirname(os.path.abspath(__file__)), "close.png"))
