// A rendered result as a picture to hand on: the rendered pixels, enlarged
// when the image is small, with a title above, the colour bar (or the pair
// map's key) with its unit and tick values beside it, the key figures beside
// that, and optionally the numbered hotspot markers. No toolkit: the window's
// "Save image with legend", tavelin-batch --legend and the report use it.
#pragma once

#include "figures/legend.h"

#include <string>
#include <vector>

struct RgbCanvas {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // R G B, rows top first, packed

    RgbCanvas() = default;
    RgbCanvas(int w, int h, unsigned colour);
    unsigned char* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
    void fill(int x, int y, int w, int h, unsigned colour);
};

struct LegendPicture {
    const unsigned char* pixels = nullptr; // the rendered result, width x height x 3
    int width = 0;
    int height = 0;
    std::string title; // e.g. "Current density — neck.png"
    LegendScale scale;
    std::vector<unsigned char> colours; // the bar (rows, maximum first) or the key (key_size^2)
    int key_size = 0;                   // pair map key size, 0 for a bar
    std::vector<std::string> figures;   // key figures, one line each
    struct Marker {
        int column;
        int row;
    };
    std::vector<Marker> markers; // numbered from 1; none for a plain picture
};

// How many times a picture of this size is enlarged (whole pixels, so the
// cells stay sharp): small images grow to about 360 pixels, at most 8 times.
int legend_enlargement(int width, int height);
// Rows the bar has for a picture of this size (the count of its colours).
int legend_bar_rows(int width, int height);
// Side of the pair map's key in pixels.
int legend_key_size(int width, int height);

// Draws the whole picture. Returns an empty canvas (width 0) and sets
// *error when the text cannot be drawn (no font) or there is no picture.
RgbCanvas compose_legend_picture(const LegendPicture& input, std::string* error);
