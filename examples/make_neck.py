#!/usr/bin/env python3
"""Writes neck.png, the example layer: a 3 mm copper strip between a source pad
(green, left) and a sink pad (blue, right) that narrows to a quarter of its
width in the middle, on FR-4 (black). 120 x 40 pixels of 25.4 um (1000 dpi).
Plain 24-bit RGB PNG, standard library only."""
import struct
import zlib

WIDTH, HEIGHT = 120, 40
SOURCE, SINK, COPPER, FR4 = (0, 255, 0), (0, 0, 255), (255, 0, 0), (0, 0, 0)


def pixel(x, y):
    if 4 <= y < 36:
        if x < 6:
            return SOURCE
        if x >= WIDTH - 6:
            return SINK
        if 50 <= x < 70 and not 16 <= y < 24:  # the neck
            return FR4
        return COPPER
    return FR4


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


rows = b"".join(b"\0" + bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))
png = (b"\x89PNG\r\n\x1a\n"
       + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9))
       + chunk(b"IEND", b""))
with open("neck.png", "wb") as f:
    f.write(png)
