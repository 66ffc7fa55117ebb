// The frame a layer is rendered in, and the arguments gerbv gets.
#include "gerber/gerbv_render.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(BoardFrame, WholePixelsFromAMicrometreCornerAndTheSameFrameWhenReadBack) {
    // The pixel is 25.4 / dpi mm, and a part of a pixel counts as a whole one. At 1000 dpi it is
    // 0.0254 mm: 9.8 mm make 385.8 pixels, so 386, and 2.5 mm make 98.4, so 99. An extent of a
    // millionth of a millimetre still gets one pixel.
    const struct {
        double min_x, min_y, max_x, max_y, dpi;
        int w, h;
    } cases[] = {
        {-1, -1, 11, 3, 254, 120, 40},
        {0.2, 0.2, 10, 2.7, 1000, 386, 99},
        {-0.8004, 3.25, 11.011, 3.3, 2000, 931, 4},
        {0, 0, 1e-6, 1e-6, 1000, 1, 1},
    };
    for (const auto& c : cases) {
        BoardFrame frame;
        std::string error;
        ASSERT_TRUE(frame_covering(c.min_x, c.min_y, c.max_x, c.max_y, c.dpi, &frame, error)) << error;
        EXPECT_EQ(frame.width_px, c.w) << c.min_x;
        EXPECT_EQ(frame.height_px, c.h) << c.min_x;
        // The corner may move outwards only, or copper at the left edge would be cut off.
        EXPECT_LE(frame.min_x_mm, c.min_x);
        // Short by rounding alone, at most a thousandth of a pixel.
        EXPECT_GE(frame.max_x_mm(), c.max_x - 1e-3 * frame.pixel_mm());
        EXPECT_GE(frame.max_y_mm(), c.max_y - 1e-3 * frame.pixel_mm());

        // The text of --frame, read back, gives the same frame.
        const std::string text = frame_option_text(frame);
        double v[4];
        const char* p = text.c_str();
        // The four numbers have one separator character between them, which end + 1 steps over.
        // After the last number p is not read again.
        for (double& number : v) {
            char* end = nullptr;
            number = std::strtod(p, &end);
            p = end + 1;
        }
        // The upper corner read back is already a whole number of pixels away, so a rounding error
        // must not add another: 12 mm at 0.1 mm has to stay 120 pixels and not become 121.
        BoardFrame again;
        ASSERT_TRUE(frame_covering(v[0], v[1], v[2], v[3], c.dpi, &again, error)) << text;
        EXPECT_EQ(again.width_px, frame.width_px) << text;
        EXPECT_EQ(again.height_px, frame.height_px) << text;
        EXPECT_DOUBLE_EQ(again.min_x_mm, frame.min_x_mm) << text;
    }
    BoardFrame frame;
    std::string error;
    EXPECT_FALSE(frame_covering(0, 0, 0, 5, 1000, &frame, error));
    // 5000 mm at 1000 dpi would be about 196850 pixels wide.
    EXPECT_FALSE(frame_covering(0, 0, 5000, 5, 1000, &frame, error));
    EXPECT_NE(error.find("larger than 65536 pixels"), std::string::npos) << error;
}

TEST(GerbvArguments, FixedFrameNoAntialiasingDrillFirstInTheBackgroundColour) {
    // Numbers stay in the C locale whatever the process uses.
    const char* had = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    GerbvRequest r;
    // The leading dash would make gerbv take the name for an option, so "./" is expected in front
    // of it, behind the "--" that ends the options.
    r.layer_path = "-top.gbr";
    r.drill_path = "board.drl";
    r.png_path = "out.png";
    r.frame = BoardFrame{-1.5, 2, 300, 100, 1000};
    // Red is the top byte: 0xFF000000 is expected as #FF0000FF. The low byte is 00 here, yet the
    // text ends in FF, so the foreground is opaque whatever that byte holds.
    r.copper_colour = 0xFF000000;
    r.background_colour = 0x00000000;
    // The order matters, as gerbv gives the first foreground to the first file: the drill file
    // gets the background colour and the copper layer the second one.
    const std::vector<std::string> expected = {"gerbv",
                                               "--export=png",
                                               "--output=out.png",
                                               "--dpi=1000.000000",
                                               "--border=0",
                                               "--units=mm",
                                               "--origin=-1.500x2.000",
                                               "--window=300x100",
                                               "--background=#000000",
                                               "--foreground=#000000FF",
                                               "--foreground=#FF0000FF",
                                               "--",
                                               "board.drl",
                                               "./-top.gbr"};
    EXPECT_EQ(gerbv_arguments(r), expected);
    // The locale belongs to the whole process, so later tests would inherit it. Where the German
    // locale is not installed, setlocale returned null and there is nothing to undo.
    if (had) std::setlocale(LC_NUMERIC, "C");
}

} // namespace
