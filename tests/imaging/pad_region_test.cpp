// The region a pad click marks: its colour, joined to the click, within the radius.
#include "imaging/pad_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// 12 x 7: a red 5 x 5 pad at the left (columns 0-4, rows 1-5), a red trace
// on row 3 to the right edge, a red island at (8, 0) off the trace, black around.
RgbImage pad_and_trace() {
    RgbImage image;
    image.width = 12;
    image.height = 7;
    image.pixels.assign(12 * 7 * 3, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool red = (x <= 4 && y >= 1 && y <= 5) || y == 3 || (x == 8 && y == 0);
            if (red) image.pixels[3 * (y * 12 + x)] = 255;
        }
    return image;
}

TEST(PadRegion, TakesTheClickedColourJoinedToTheClickWithinTheRadius) {
    const RgbImage image = pad_and_trace();
    const struct {
        int x, y;
        double radius;
        std::size_t pixels;
    } cases[] = {
        {2, 3, 0, 1},    // the clicked pixel alone
        {2, 3, 1, 5},    // it and its four neighbours
        {2, 3, 2.9, 25}, // the pad: corners at distance 2.83; the trace starts at distance 3
        {2, 3, 100, 32}, // the whole net, but not the island it does not touch
        {8, 0, 100, 1},  // the island
        {6, 0, 2, 8},    // black: the black pixels within 2 of it, past the island
        {-1, 3, 5, 0},   // outside the image
        {2, 3, -1, 0},   // no radius
        {2, 3, NAN, 0},
    };
    for (const auto& c : cases) {
        const std::vector<std::int32_t> region = pad_region(image, c.x, c.y, c.radius);
        EXPECT_EQ(region.size(), c.pixels) << c.x << "," << c.y << " r " << c.radius;
        for (std::int32_t i : region) {
            const int x = i % image.width, y = i / image.width;
            EXPECT_LE(std::hypot(x - c.x, y - c.y), c.radius);
            EXPECT_TRUE(std::equal(&image.pixels[3 * i], &image.pixels[3 * i] + 3,
                                   &image.pixels[3 * (c.y * image.width + c.x)]));
        }
    }
}

} // namespace
