#!/usr/bin/env python3
"""Writes alarm/res/VelAlarm.png: VelAlarm's program icon, a golden bell on a
transparent ground, 64x64 RGBA. Plain Python (zlib) so nothing extra is needed."""
import math
import os
import struct
import sys
import zlib

SIZE = 64
SUB = 4  # supersampling per axis for smooth edges
GOLD = (242, 183, 5)
LIGHT = (255, 236, 150)
DARK = (150, 96, 0)


def body_half_width(y):
    """Half width of the bell's skirt at height y (0 top .. 1 bottom), or None."""
    if 0.22 <= y <= 0.74:
        t = (y - 0.22) / 0.52
        return 0.15 + 0.23 * t ** 1.7
    if 0.74 < y <= 0.80:
        return 0.41
    return None


def inside(x, y, grow):
    w = body_half_width(y)
    if w is not None and abs(x - 0.5) <= w + grow and 0.22 - grow <= y <= 0.80 + grow:
        return True
    if 0.74 - grow <= y <= 0.80 + grow and abs(x - 0.5) <= 0.41 + grow:
        return True
    for cx, cy, r in ((0.5, 0.25, 0.15), (0.5, 0.12, 0.05), (0.5, 0.86, 0.08)):
        if math.hypot(x - cx, y - cy) <= r + grow:
            return True
    return False


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SUB):
        for sx in range(SUB):
            x = (px + (sx + 0.5) / SUB) / SIZE
            y = (py + (sy + 0.5) / SUB) / SIZE
            if inside(x, y, 0.0):
                # Light from the upper left: a highlight band on the left of the skirt.
                shine = max(0.0, 1.0 - abs(x - 0.38) / 0.12) * (1.0 if y < 0.74 else 0.3)
                c = [g + (l - g) * shine * 0.8 for g, l in zip(GOLD, LIGHT)]
            elif inside(x, y, 0.035):
                c = DARK
            else:
                continue
            for i in range(3):
                acc[i] += c[i]
            acc[3] += 1
    n = SUB * SUB
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(255 * acc[3] / n)),)


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "alarm", "res", "VelAlarm.png")
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
