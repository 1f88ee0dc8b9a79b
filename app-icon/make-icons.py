#!/usr/bin/env python3
"""Draws the program's own icon (a white "K" on a rounded blue tile) and
writes 128x128.png (the GTK window's icon) and icon.ico (16 to 256 px, the
Windows executable's) beside this script. Run it again after changing the
drawing; the outputs are committed."""
import struct
import zlib
from pathlib import Path

TOP, BOTTOM = (0x1E, 0x6F, 0xFF), (0x12, 0x3F, 0xB8)
WHITE = (255, 255, 255)

# The mark, in a 0..1 square: polygons filled white.
K_STEM = [(0.30, 0.24), (0.42, 0.24), (0.42, 0.76), (0.30, 0.76)]
K_ARM = [(0.42, 0.52), (0.62, 0.24), (0.76, 0.24), (0.52, 0.56), (0.42, 0.60)]
K_LEG = [(0.48, 0.52), (0.58, 0.46), (0.78, 0.76), (0.64, 0.76)]
SHAPES = [K_STEM, K_ARM, K_LEG]


def inside(poly, x, y):
    hit = False
    for (x1, y1), (x2, y2) in zip(poly, poly[1:] + poly[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def in_tile(x, y, radius=0.18, margin=0.04):
    lo, hi = margin, 1 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pixel(size, px, py, samples=4):
    cover, mark = 0, 0
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) / size
            y = (py + (sy + 0.5) / samples) / size
            if in_tile(x, y):
                cover += 1
                if any(inside(s, x, y) for s in SHAPES):
                    mark += 1
    n = samples * samples
    if cover == 0:
        return (0, 0, 0, 0)
    t = py / size
    base = [round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)]
    f = mark / cover
    rgb = [round(c + (w - c) * f) for c, w in zip(base, WHITE)]
    return (*rgb, round(255 * cover / n))


def png(size):
    rows = b"".join(b"\0" + bytes(v for px in range(size) for v in pixel(size, px, py)) for py in range(size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    return head + entries + blobs


def main():
    here = Path(__file__).parent
    sizes = {s: png(s) for s in (16, 32, 48, 128, 256)}
    (here / "128x128.png").write_bytes(sizes[128])
    (here / "icon.ico").write_bytes(ico([(s, sizes[s]) for s in (16, 32, 48, 256)]))


if __name__ == "__main__":
    main()
