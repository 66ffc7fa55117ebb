// The region a click marks as a pad: the pixels of the clicked pixel's colour
// connected to it (through their four neighbours) within a radius of it. Pad
// and trace have the same colour and touch, so the radius bounds the region
// where a bucket fill would take the whole net.
#pragma once

#include "imaging/image_file.h"

#include <cstdint>
#include <vector>

// Indices (row * width + column) of the region around pixel (x, y): pixels of
// its exact colour whose centres lie within radius pixels of its centre and
// that a path of such pixels joins to it. Empty when (x, y) lies outside the
// image or the radius is not a number of at least 0.
std::vector<std::int32_t> pad_region(const RgbImage& image, int x, int y, double radius);
