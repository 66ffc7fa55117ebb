/*
 * Paints a result picture with its legend in two passes. Widths and heights are measured first,
 * because the canvas is made at its final size, and then the parts are painted at the offsets
 * found. Columns run left to right: the picture, the bar or key with its texts, the key figures.
 * The composer takes the bar's height from the number of colours it is given and the key's side
 * from key_size, so those sizes must be settled before it is called.
 */
#include "figures/legend_picture.h"

#include "figures/text_drawing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int pad = 12;
constexpr int title_size = 16;
constexpr int text_size = 12;
constexpr int line_height = 17;
constexpr int bar_width = 20;
constexpr unsigned white = 0xFFFFFF;
constexpr unsigned black = 0x000000;

// Pixels outside the canvas are dropped, so frames and marker rings may run over an edge. The
// colour is 0xRRGGBB: 0xFF8000 is stored as 255, 128, 0.
void set_pixel(RgbCanvas& c, int x, int y, unsigned colour) {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    unsigned char* p = c.at(x, y);
    p[0] = static_cast<unsigned char>(colour >> 16);
    p[1] = static_cast<unsigned char>(colour >> 8);
    p[2] = static_cast<unsigned char>(colour);
}

// The border lies one pixel outside the w x h area, so it covers none of the pixels it surrounds.
void frame(RgbCanvas& c, int x, int y, int w, int h) {
    for (int i = x - 1; i <= x + w; ++i) {
        set_pixel(c, i, y - 1, black);
        set_pixel(c, i, y + h, black);
    }
    for (int j = y - 1; j <= y + h; ++j) {
        set_pixel(c, x - 1, j, black);
        set_pixel(c, x + w, j, black);
    }
}

// A ring of the given radius and thickness around (cx, cy).
void ring(RgbCanvas& c, int cx, int cy, double radius, double thickness, unsigned colour) {
    const int r = static_cast<int>(std::ceil(radius + thickness));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            if (std::fabs(d - radius) <= thickness / 2) set_pixel(c, cx + dx, cy + dy, colour);
        }
}

} // namespace

RgbCanvas::RgbCanvas(int w, int h, unsigned colour)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
    fill(0, 0, w, h, colour);
}

void RgbCanvas::fill(int x, int y, int w, int h, unsigned colour) {
    for (int j = std::max(y, 0); j < std::min(y + h, height); ++j)
        for (int i = std::max(x, 0); i < std::min(x + w, width); ++i)
            set_pixel(*this, i, j, colour);
}

// Whole division, then limits: a longest side of 100 gives 360 / 100 = 3, 40 gives 9 cut to 8, 500
// gives 0 raised to 1. Taking the side as at least 1 keeps the divisor from being zero.
int legend_enlargement(int width, int height) {
    const int side = std::max(std::max(width, height), 1);
    return std::clamp(360 / side, 1, 8);
}

// A 100 x 50 picture is enlarged 3 times to 150 rows, but its bar still gets 240.
int legend_bar_rows(int width, int height) {
    return std::max(height * legend_enlargement(width, height), 240);
}

int legend_key_size(int width, int height) {
    return std::clamp(height * legend_enlargement(width, height), 120, 240);
}

RgbCanvas compose_legend_picture(const LegendPicture& in, std::string* error) {
    if (!in.pixels || in.width <= 0 || in.height <= 0) {
        if (error) *error = "no rendered result";
        return {};
    }
    TextPainter text;
    if (!text.ok()) {
        if (error) *error = text.error();
        return {};
    }
    const LegendScale& s = in.scale;
    const int k = legend_enlargement(in.width, in.height);
    const int pw = in.width * k, ph = in.height * k;
    const int x0 = pad, y0 = pad + title_size + 10;

    // The column of the bar or key and its texts.
    const int bx = x0 + pw + 24, by = y0 + line_height;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < s.ticks.size(); ++i)
        labels.push_back(legend_tick_text(s, i));
    int label_width = 0;
    for (const std::string& l : labels)
        label_width = std::max(label_width, text.width(l, text_size));
    const int key = in.key_size;
    const int rows = s.pair ? key : static_cast<int>(in.colours.size() / 3);
    const int legend_right = s.pair ? bx + key + 8 + std::max(label_width, text.width("Y (red)", text_size))
                                    : bx + bar_width + 8 + label_width;
    const int legend_bottom = s.pair ? by + key + 2 * line_height : by + rows + text_size;

    // The unit stands above the bar and can be wider than the bar with its tick texts, so the
    // figures start to the right of whichever reaches further.
    const int fx = std::max(legend_right, bx + text.width(s.unit, text_size)) + 28;
    int figures_width = 0;
    for (const std::string& f : in.figures)
        figures_width = std::max(figures_width, text.width(f, text_size));
    const int title_width = text.width(in.title, title_size, true);

    const int width = std::max(fx + figures_width, x0 + title_width) + pad;
    const int height =
        std::max({y0 + ph, legend_bottom, y0 + static_cast<int>(in.figures.size()) * line_height}) + pad;
    RgbCanvas c(width, height, white);

    text.draw(c, in.title, x0, pad + title_size, title_size, black, true);

    // The picture, each cell k x k pixels.
    for (int y = 0; y < ph; ++y) {
        // Dividing by k repeats source pixels without blending: with k = 3, output rows 0 to 2 all
        // read source row 0.
        const unsigned char* row = in.pixels + static_cast<std::size_t>(y / k) * in.width * 3;
        unsigned char* out = c.at(x0, y0 + y);
        for (int x = 0; x < pw; ++x)
            std::copy_n(row + (x / k) * 3, 3, out + x * 3);
    }
    frame(c, x0, y0, pw, ph);

    // Numbered hotspot markers, the first on top.
    for (int m = static_cast<int>(in.markers.size()) - 1; m >= 0; --m) {
        // The half step aims at the centre of the enlarged cell: column 4 with k = 3 gives 13
        // pixels from the picture's left edge.
        const int cx = x0 + static_cast<int>((in.markers[m].column + 0.5) * k);
        const int cy = y0 + static_cast<int>((in.markers[m].row + 0.5) * k);
        // The black ring spans distances 5.5 to 8.5 and the white one 6.5 to 7.5 within it, so the
        // marker shows on light and dark colours alike.
        ring(c, cx, cy, 7, 3, black);
        ring(c, cx, cy, 7, 1, white);
        const std::string number = std::to_string(m + 1);
        const int tw = text.width(number, 11, true) + 4;
        c.fill(cx + 9, cy - 17, tw, 14, black);
        text.draw(c, number, cx + 11, cy - 6, 11, white, true);
    }

    text.draw(c, s.unit, bx, y0 + text_size, text_size, black);
    if (s.pair) {
        // Colours are copied only when they fill the key exactly; otherwise the key stays an empty
        // frame and nothing is read past the end of the vector.
        if (key > 0 && in.colours.size() == static_cast<std::size_t>(key) * key * 3)
            for (int y = 0; y < key; ++y)
                std::copy_n(&in.colours[static_cast<std::size_t>(y) * key * 3], key * 3, c.at(bx, by + y));
        frame(c, bx, by, key, key);
        const std::string low = legend_label(s.minimum, s.ticks), high = legend_label(s.maximum, s.ticks);
        text.draw(c, "Y (red)", bx + key + 8, by + text_size, text_size, black);
        text.draw(c, high, bx + key + 8, by + 2 * text_size + 4, text_size, black);
        text.draw(c, low, bx + key + 8, by + key, text_size, black);
        text.draw(c, low, bx, by + key + line_height, text_size, black);
        text.draw(c, high, bx + key - text.width(high, text_size), by + key + line_height, text_size, black);
        text.draw(c, "X (green)", bx, by + key + 2 * line_height, text_size, black);
    } else {
        for (int y = 0; y < rows; ++y) {
            const unsigned char* colour = &in.colours[static_cast<std::size_t>(y) * 3];
            for (int x = 0; x < bar_width; ++x)
                std::copy_n(colour, 3, c.at(bx + x, by + y));
        }
        frame(c, bx, by, bar_width, rows);
        int last = 1 << 30;
        const int top_row = by;
        for (std::size_t i = 0; i < s.ticks.size(); ++i) {
            const double t = legend_fraction(s, s.ticks[i]);
            // The minimum lands on the bottom row and the maximum on the top one: with 240 rows,
            // fractions 0, 0.5 and 1 give offsets 239, 120 and 0.
            const int yy = by + static_cast<int>((1 - t) * (rows - 1) + 0.5);
            for (int x = 0; x < 5; ++x)
                set_pixel(c, bx + bar_width + x, yy, black);
            const bool end = i == 0 || i + 1 == s.ticks.size();
            // Ticks come from the bottom up. Each keeps its dash, but one between the ends loses
            // its text when it is fewer than 14 pixels from the last text drawn or from the top,
            // where the maximum's text goes.
            if (!end && (last - yy < text_size + 2 || yy - top_row < text_size + 2)) continue;
            text.draw(c, labels[i], bx + bar_width + 8, yy + text_size / 2 - 1, text_size, black);
            last = yy;
        }
    }

    for (std::size_t i = 0; i < in.figures.size(); ++i)
        text.draw(c, in.figures[i], fx, y0 + text_size + static_cast<int>(i) * line_height, text_size, black);
    return c;
}
