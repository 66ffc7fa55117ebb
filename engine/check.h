// Pixel classification and the image check: the seven material colours must
// differ, every image pixel gets the class of the material whose colour it
// has, and an image without sink, source or conductor pixels is refused.
#pragma once

#include <cstdint>

// Material colours in table order, packed 0xRRGGBB00.
enum MaterialColourSlot {
    SinkColour = 0,
    SourceColour = 1,
    SubstrateColour = 2,
    Material1Colour = 3,
    Material2Colour = 4,
    Material3Colour = 5,
    Material4Colour = 6,
};

// Stores the seven colours (order sink, source, substrate, material 1..4; the
// low byte is ignored) into material_table, zeroes all eight counts, and
// reports every equal pair. Returns 0 when all differ, 1 otherwise.
int check_material_colours(const std::uint32_t colours[7]);

// Classifies simulation.input_pixels into `classes` (cell_count bytes, the
// grid already sized for the image) and counts the pixels of every entry.
// Returns 0, or -1 when the array is missing or sink, source or conductor
// pixels are absent (the first failing condition is reported).
int classify_pixels(std::uint8_t* classes);

// The whole check as both front ends run it: colours, grid, classification and
// the pixel-count lines. Returns 0 when the image may be analysed, else -1.
int run_image_check(const std::uint32_t colours[7]);
