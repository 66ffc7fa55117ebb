#!/usr/bin/env python3
"""Writes the benchmarks' copper sheet as an image for tavelin-batch: SIZE x SIZE
pixels of material 1 (red) between a source column (green, left) and a sink
column (blue, right), with three round holes of substrate (black) of different
sizes where multigrid_bench puts them. Plain 24-bit RGB PNG, standard library
only.

    bench/make_sheet.py 2048 sheet-2048.png
    build/release/tavelin-batch sheet-2048.png --json sheet.json
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from rgb_png import write_rgb_png  # noqa: E402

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
    return b"".join(pixels)


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 3:
        sys.exit("usage: make_sheet.py SIZE OUTPUT.png  (SIZE at least 3)")
    size = int(sys.argv[1])
    write_rgb_png(sys.argv[2], size, size, (row(size, y) for y in range(size)), level=6)


if __name__ == "__main__":
    main()
