// The drawing of the application icon, without the toolkit: filled rectangles
// on a 32 x 32 pixel grid, painted in order. The window's icon, the installed
// SVG and the installed PNGs of every size are all made from this table.
#pragma once

namespace app_icon {

constexpr int grid = 32;

struct Rgb {
    unsigned char r, g, b;
};

// Fills the pixels from (x0, y0) to (x1, y1), both corners included.
struct Fill {
    int x0, y0, x1, y1;
    Rgb colour;
};

constexpr Rgb board = {0x12, 0x5c, 0x2e};
constexpr Rgb board_edge = {0x0a, 0x3d, 0x1d};
constexpr Rgb copper = {0xd8, 0x8a, 0x3c};
constexpr Rgb source_pad = {0xe0, 0x22, 0x22};
constexpr Rgb sink_pad = {0x24, 0x46, 0xe6};
constexpr Rgb current = {0xff, 0xe8, 0x60};

// A copper trace on a green board running from a red source pad to a blue
// sink pad, with the current path drawn along its middle.
constexpr Fill fills[] = {
    {0, 0, grid - 1, grid - 1, board_edge},
    {1, 1, grid - 2, grid - 2, board},
    // The trace: right along the top, down the middle, right to the sink.
    {4, 5, 24, 11, copper},
    {18, 5, 24, 27, copper},
    {18, 21, 28, 27, copper},
    {2, 3, 9, 13, source_pad},
    {23, 19, 30, 29, sink_pad},
    // The current's path through the copper.
    {10, 8, 21, 8, current},
    {21, 8, 21, 24, current},
    {21, 24, 22, 24, current},
};

// Paints the drawing into rgb (size x size pixels, three bytes each, rows top
// first); each grid cell covers size / grid pixels, so size is a multiple of
// grid.
inline void paint(unsigned char* rgb, int size) {
    const int scale = size / grid;
    for (const Fill& f : fills)
        for (int y = f.y0 * scale; y < (f.y1 + 1) * scale; ++y)
            for (int x = f.x0 * scale; x < (f.x1 + 1) * scale; ++x) {
                unsigned char* p = rgb + (y * size + x) * 3;
                p[0] = f.colour.r;
                p[1] = f.colour.g;
                p[2] = f.colour.b;
            }
}

} // namespace app_icon
