/*
 * Finds the pads under two board points, recolours their copper in the rendered picture and checks
 * that copper connects them. mark_pads drives the steps: both points are resolved to flashes
 * before paint_flash touches a pixel, and colours_joined runs last because it searches for the
 * colours just painted. The image is changed in place, so a failure after painting has begun
 * leaves the painted pixels in it.
 */
#include "gerber/pad_marking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Packs a pixel as 0xRRGGBB00: bytes 12, 34, 56 (hex) give 0x12345600. A colour compared with the
// result must have a zero low byte too, or it never matches.
std::uint32_t pixel_colour(const RgbImage& image, std::size_t index) {
    const unsigned char* p = image.pixels.data() + 3 * index;
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8;
}

void set_colour(RgbImage& image, std::size_t index, std::uint32_t colour) {
    unsigned char* p = image.pixels.data() + 3 * index;
    p[0] = static_cast<unsigned char>(colour >> 24);
    p[1] = static_cast<unsigned char>(colour >> 16);
    p[2] = static_cast<unsigned char>(colour >> 8);
}

std::string point_text(const PadRequest& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %.4f,%.4f mm", r.option, r.x_mm, r.y_mm);
    return text;
}

} // namespace

long long paint_flash(RgbImage& image, const BoardFrame& frame, const GerberLayer& layer,
                      const GerberFlash& flash, std::uint32_t copper, std::uint32_t colour) {
    const auto found = layer.apertures.find(flash.aperture);
    // An unknown aperture counts as nothing painted, which mark_pads reports as a pad without
    // copper pixels.
    if (found == layer.apertures.end()) return 0;
    // Only the pixels of the flash's bounding box can lie in it.
    const double hw = found->second.width_mm / 2, hh = found->second.height_mm / 2;
    const double mm = frame.pixel_mm();
    // Clamped while still a double: a flash far outside the frame gives no pixel, and no overflow.
    const auto column = [&](double v) { return static_cast<int>(std::clamp(v, -1.0, double(image.width))); };
    const auto row = [&](double v) { return static_cast<int>(std::clamp(v, -1.0, double(image.height))); };
    // With the frame's left edge at 0 and pixels of 0.1 mm, a pad 0.4 mm wide at x = 1 spans
    // columns 8 to 12. The box may be a pixel too wide, since flash_contains decides below.
    const int c0 = std::max(0, column(std::floor((flash.x_mm - hw - frame.min_x_mm) / mm)));
    const int c1 = std::min(image.width - 1, column(std::ceil((flash.x_mm + hw - frame.min_x_mm) / mm)));
    // Rows run downwards, so the pad's upper edge, flash.y_mm + hh, gives the first row.
    const int r0 = std::max(0, row(std::floor((frame.max_y_mm() - flash.y_mm - hh) / mm)));
    const int r1 = std::min(image.height - 1, row(std::ceil((frame.max_y_mm() - flash.y_mm + hh) / mm)));
    long long painted = 0;
    // A flash left of the frame ends with c1 = -1 and one right of it starts at c0 = image.width,
    // so the column loop is empty; rows behave alike.
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            double x = 0, y = 0;
            pixel_centre(frame, c, r, &x, &y);
            const std::size_t index = static_cast<std::size_t>(r) * image.width + c;
            // Pixels of another colour are left alone, so where two pads overlap the source,
            // painted first, keeps the shared pixels.
            if (pixel_colour(image, index) != copper || !flash_contains(layer, flash, x, y)) continue;
            set_colour(image, index, colour);
            ++painted;
        }
    }
    return painted;
}

// Flood fill from all `from` pixels at once, with an explicit stack instead of recursion, so a
// large copper area cannot exhaust the call stack. Without a `from` pixel the result is false.
bool colours_joined(const RgbImage& image, std::uint32_t from, std::uint32_t to, std::uint32_t copper) {
    const std::size_t w = image.width, h = image.height, n = w * h;
    std::vector<unsigned char> seen(n, 0);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < n; ++i) {
        if (pixel_colour(image, i) == from) {
            seen[i] = 1;
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const std::size_t x = i % w, y = i / w;
        // n stands for no neighbour. The tests on x stop a step from wrapping into another row:
        // with w = 4, pixel 4 starts row 1, and 4 - 1 would be the end of row 0.
        const std::size_t next[4] = {x > 0 ? i - 1 : n, x + 1 < w ? i + 1 : n, y > 0 ? i - w : n,
                                     y + 1 < h ? i + w : n};
        for (std::size_t j : next) {
            if (j >= n || seen[j]) continue;
            const std::uint32_t c = pixel_colour(image, j);
            // Tested before the filter below, which would discard `to` as neither copper nor
            // `from`.
            if (c == to) return true;
            if (c != copper && c != from) continue;
            // Marked when pushed, not when popped, so a pixel enters the stack only once.
            seen[j] = 1;
            stack.push_back(j);
        }
    }
    return false;
}

bool mark_pads(RgbImage& image, const BoardFrame& frame, const GerberLayer& layer, const PadRequest& source,
               const PadRequest& sink, std::uint32_t copper, std::uint32_t source_colour,
               std::uint32_t sink_colour, std::string& error) {
    const PadRequest* requests[2] = {&source, &sink};
    const std::uint32_t colours[2] = {source_colour, sink_colour};
    int flash[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        const PadRequest& r = *requests[k];
        flash[k] = flash_at(layer, r.x_mm, r.y_mm);
        if (flash[k] >= 0) continue;
        // A macro pad under the point cannot be told from a trace: say so.
        for (const GerberFlash& f : layer.flashes) {
            // Only a point within 0.01 mm of the macro flash's centre gets this message; elsewhere
            // on such a pad the general one below applies.
            const auto a = layer.apertures.find(f.aperture);
            if (a != layer.apertures.end() && a->second.shape == ApertureShape::Macro &&
                std::hypot(f.x_mm - r.x_mm, f.y_mm - r.y_mm) < 0.01) {
                error = "Error! " + point_text(r) + " lies on a pad drawn with an aperture macro (D" +
                        std::to_string(f.aperture) + "), whose shape is not read: mark it in the window";
                return false;
            }
        }
        error = "Error! " + point_text(r) + " lies on no pad (flash) of the layer";
        return false;
    }
    // Compares flash indices, so two different points inside one pad are caught as well.
    if (flash[0] == flash[1]) {
        error = "Error! " + point_text(source) + " and " + point_text(sink) + " lie on the same pad";
        return false;
    }
    for (int k = 0; k < 2; ++k) {
        if (paint_flash(image, frame, layer, layer.flashes[flash[k]], copper, colours[k]) == 0) {
            error = "Error! The pad under " + point_text(*requests[k]) +
                    " has no copper pixel in the picture (drilled away, or outside the frame)";
            return false;
        }
    }
    if (!colours_joined(image, source_colour, sink_colour, copper)) {
        error = "Error! The pads under " + point_text(source) + " and " + point_text(sink) +
                " are on different nets: no copper joins them";
        return false;
    }
    return true;
}
