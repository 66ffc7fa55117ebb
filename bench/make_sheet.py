#!/usr/bin/env python3
"""Writes the benchmarks' copper sheet as an image for tavelin-batch: SIZE x SIZE
pixels of material 1 (red) between a source column (green, left) and a sink
column (blue, right), with three round holes of substrate (black) of different
sizes where multigrid_bench puts them. Plain 24-bit RGB PNG, standard library
only.

    bench/make_sheet.py 2048 sheet-2048.png
    build/release/tavelin-batch sheet-2048.png --json sheet.json
"""
import struct
import sys
import zlib

SOURCE, SINK, COPPER, SUBSTRATE = b"\0\xff\0", b"\0\0\xff", b"\xff\0\0", b"\0\0\0"
# Centre and radius as fractions of the side, as in bench/multigrid_bench.cpp.
HOLES = ((0.25, 0.25, 0.15), (0.6, 0.7, 0.2), (0.8, 0.3, 0.1))


def row(size, y):
    pixels = [SOURCE] + [COPPER] * (size - 2) + [SINK]
    for fx, fy, fr in HOLES:
        cx, cy, r = fx * size, fy * size, fr * size
        for x in range(1, size - 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                pixels[x] = SUBSTRATE
    return b"\0" + b"".join(pixels)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 3:
        sys.exit("usage: make_sheet.py SIZE OUTPUT.png  (SIZE at least 3)")
    size = int(sys.argv[1])
    rows = b"".join(row(size, y) for y in range(size))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
    with open(sys.argv[2], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
