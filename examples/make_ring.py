#!/usr/bin/env python3
"""Writes ring.png, a layer like a real board's: one long ring trace 40 pixels
wide (about 1 mm at 1000 dpi) running almost all the way round, with a small
source pad (green) at one end and a small sink pad (blue) at the other, both
narrower than the trace, on FR-4 (black). The pads' corners carry a current
density far above the trace's. 460 x 440 pixels of 25.4 um (1000 dpi).
Plain 24-bit RGB PNG, standard library only."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from rgb_png import write_rgb_png  # noqa: E402

WIDTH, HEIGHT = 460, 440
CX, CY = 230, 215            # centre of the ring
INNER, OUTER = 160, 200      # radii: the trace is 40 pixels wide
GAP = 20                     # half the width of the cut between the ends
PAD = 10                     # the pads' side
SOURCE, SINK, COPPER, FR4 = (0, 255, 0), (0, 0, 255), (255, 0, 0), (0, 0, 0)


def pixel(x, y):
    dx, dy = x + 0.5 - CX, y + 0.5 - CY
    if not INNER * INNER <= dx * dx + dy * dy <= OUTER * OUTER:
        return FR4
    if dy > 0 and abs(dx) < GAP:
        return FR4  # the cut between the two ends
    top = CY + (INNER + OUTER) // 2 - PAD // 2
    if top <= y < top + PAD:
        if CX - GAP - PAD <= x < CX - GAP:
            return SOURCE
        if CX + GAP <= x < CX + GAP + PAD:
            return SINK
    return COPPER


rows = (bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))
write_rgb_png("ring.png", WIDTH, HEIGHT, rows)
