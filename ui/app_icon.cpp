// The application icon: a copper trace on a green board running from a red
// source pad to a blue sink pad, with the current path drawn along its middle.
// Drawn in code, so the executable needs no resource files.
#include "ui/startup.h"

#include <FL/Fl_RGB_Image.H>

namespace {

constexpr int icon_size = 32;

struct Rgb {
    unsigned char r, g, b;
};

constexpr Rgb board = {0x12, 0x5c, 0x2e};
constexpr Rgb board_edge = {0x0a, 0x3d, 0x1d};
constexpr Rgb copper = {0xd8, 0x8a, 0x3c};
constexpr Rgb source_pad = {0xe0, 0x22, 0x22};
constexpr Rgb sink_pad = {0x24, 0x46, 0xe6};
constexpr Rgb current = {0xff, 0xe8, 0x60};

unsigned char pixels[icon_size * icon_size * 3];

// Fills the rectangle from (x0, y0) to (x1, y1), both corners included.
void fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            unsigned char* p = pixels + (y * icon_size + x) * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
}

void draw_icon() {
    fill(0, 0, icon_size - 1, icon_size - 1, board_edge);
    fill(1, 1, icon_size - 2, icon_size - 2, board);
    // The trace: right along the top, down the middle, right to the sink.
    fill(4, 5, 24, 11, copper);
    fill(18, 5, 24, 27, copper);
    fill(18, 21, 28, 27, copper);
    fill(2, 3, 9, 13, source_pad);
    fill(23, 19, 30, 29, sink_pad);
    // The current's path through the copper.
    fill(10, 8, 21, 8, current);
    fill(21, 8, 21, 24, current);
    fill(21, 24, 22, 24, current);
}

} // namespace

const Fl_RGB_Image* application_icon() {
    static Fl_RGB_Image* icon = nullptr;
    if (!icon) {
        draw_icon();
        icon = new Fl_RGB_Image(pixels, icon_size, icon_size, 3);
    }
    return icon;
}
