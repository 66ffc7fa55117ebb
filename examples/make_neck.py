#!/usr/bin/env python3
"""Writes neck.png, the example layer: a 3 mm copper strip between a source pad
(green, left) and a sink pad (blue, right) that narrows to a quarter of its
width in the middle, on FR-4 (black). 120 x 40 pixels of 25.4 um (1000 dpi).
Plain 24-bit RGB PNG, standard library only."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from rgb_png import write_rgb_png  # noqa: E402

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


rows = (bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))
write_rgb_png("neck.png", WIDTH, HEIGHT, rows)
