// The whole road through the real executable, driven by keyboard and mouse:
// open an image through the file dialog, check it, analyse it, show the
// result with every colour scale, read the report from a quick-saved log, and
// end with status 0, also in the middle of a long solve.
#include "support/program_driver.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using driver::Capture;
using driver::exited_with_zero;
using driver::pause;
using test_images::copper_rgb, test_images::fr4_rgb, test_images::sink_rgb, test_images::source_rgb;
using test_images::Rgb;
using test_images::write_bmp;

// The number after prefix on its log line (either decimal separator), or -1.
double logged_number(const std::string& log, const std::string& prefix) {
    const std::size_t at = log.find(prefix);
    if (at == std::string::npos) return -1;
    std::string number = log.substr(at + prefix.size(), 40);
    std::replace(number.begin(), number.end(), ',', '.');
    return std::strtod(number.c_str(), nullptr);
}

// Window coordinates of the two choosers of the Output page and of the
// switch of the hotspot markers (the tests find the picture by its colours,
// so they switch the markers off).
constexpr int colormap_x = 800, colormap_y = 107, kind_x = 800, kind_y = 147;
constexpr int markers_x = 628, markers_y = 590;

// ---- the runs ---------------------------------------------------------------

TEST(WholeRoad, AStripAnalysedThroughTheWindowHasItsExactResistance) {
    // Source column, N copper pixels, sink column, 3 rows, inside an FR-4 border.
    constexpr int n = 20, rows = 3, width = n + 4, height = rows + 2;
    const std::string dir = driver::make_temp_dir();
    write_bmp(dir + "/strip.bmp", width, height, test_images::bordered_strip(width, height));

    driver::Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.open_and_analyse("strip.bmp"));
    const std::string log = session.quick_save_until("Finished in", 60);
    ASSERT_NE(log.find("Finished in"), std::string::npos) << log;

    EXPECT_NE(log.find("Reading image:\r\n" + dir + "/strip.bmp\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Image pixel dimensions: 24 wide x 5 high"), std::string::npos);
    EXPECT_NE(log.find("  Material 1 pixel count = 60"), std::string::npos);
    EXPECT_EQ(log.find("Simulation failed/aborted"), std::string::npos);
    // N + 1 links of sigma t in series in each row (square pixels), the rows
    // side by side: Copper Foil at 20 deg C, 1 oz copper.
    const double sigma = 100 / 1.724 * 1e6;
    const double thickness = 34.057102904199995e-6;
    const double expected = (n + 1) / (rows * sigma * thickness);
    EXPECT_NEAR(logged_number(log, "  Effective DC resistance   = "), expected, expected * 1e-6);

    // The result on the Output page, then the end of the program.
    ASSERT_TRUE(session.key("ctrl+w"));
    ASSERT_TRUE(session.click(markers_x, markers_y));
    EXPECT_TRUE(driver::eventually(
        [&] {
            Capture capture(session.window);
            int left, top, w, h;
            return capture.ok() && capture.find_picture(&left, &top, &w, &h) && w == width && h == height;
        },
        10))
        << "the strip's picture is not shown";
    EXPECT_TRUE(exited_with_zero(session.close(20)));
}

TEST(WholeRoad, TheOutputPageRendersEveryColourScaleAndThePairMap) {
    // A plate fed along part of its left edge and drained at part of its
    // right edge, with a round hole: currents of every direction and size.
    constexpr int width = 160, height = 100;
    const std::string dir = driver::make_temp_dir();
    write_bmp(dir + "/plate.bmp", width, height, [](int x, int y) {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return fr4_rgb;
        if (x == 1 && y > 20 && y < 80) return source_rgb;
        if (x == width - 2 && y > 30 && y < 50) return sink_rgb;
        if ((x - 80) * (x - 80) + (y - 50) * (y - 50) < 400) return fr4_rgb;
        return copper_rgb;
    });

    driver::Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.open_and_analyse("plate.bmp"));
    const std::string log = session.quick_save_until("Finished in", 120);
    ASSERT_NE(log.find("  Effective DC resistance"), std::string::npos) << log;
    ASSERT_TRUE(session.key("ctrl+w"));
    ASSERT_TRUE(session.click(markers_x, markers_y));

    // Each step: the chooser, how far down (up, if negative) from its current item, a name.
    struct Step {
        int x, y, steps;
        const char* name;
    };
    const Step steps[] = {
        {colormap_x, colormap_y, 0, "default"}, {colormap_x, colormap_y, 1, "gray"},
        {colormap_x, colormap_y, 1, "jet"},     {colormap_x, colormap_y, 1, "hot"},
        {colormap_x, colormap_y, 1, "cold"},    {kind_x, kind_y, 3, "pair-map"},
        {kind_x, kind_y, 1, "voltage-cold"},    {colormap_x, colormap_y, -4, "voltage-default"},
    };
    // A copper pixel above the hole and a source and a sink pixel.
    const int copper_x = 40, copper_y = 20, source_x = 1, source_y = 50, sink_x = width - 2, sink_y = 40;
    std::vector<Rgb> copper;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(session.choose(s.x, s.y, s.steps));
        pause(0.5);
        const std::string shot = dir + "/output-" + s.name + ".png";
        EXPECT_TRUE(driver::screenshot(shot));
        std::cout << "screenshot: " << shot << "\n";

        Capture capture(session.window);
        ASSERT_TRUE(capture.ok());
        int left = 0, top = 0, w = 0, h = 0;
        ASSERT_TRUE(capture.find_picture(&left, &top, &w, &h));
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        const Rgb c = capture.at(left + copper_x, top + copper_y);
        copper.push_back(c);
        const std::string name = s.name;
        if (name == "gray") {
            EXPECT_TRUE(c.r == c.g && c.g == c.b) << c;
        } else if (name == "pair-map") {
            EXPECT_EQ(c.b, 0) << c;
        } else if (name == "voltage-default") {
            EXPECT_EQ(capture.at(left + source_x, top + source_y), (Rgb{255, 255, 255}));
            EXPECT_EQ(capture.at(left + sink_x, top + sink_y), (Rgb{0, 0, 0}));
        }
    }
    // Every colour scale gives the copper pixel a colour of its own.
    for (std::size_t i = 0; i < 7; ++i)
        for (std::size_t j = i + 1; j < 7; ++j) EXPECT_NE(copper[i], copper[j]) << steps[i].name << " " << steps[j].name;
    EXPECT_TRUE(exited_with_zero(session.close(20)));
}

TEST(WholeRoad, ClosingDuringALongSolveEndsWithStatusZero) {
    constexpr int side = 1600; // a solve of several seconds even on a fast machine
    const std::string dir = driver::make_temp_dir();
    write_bmp(dir + "/sheet.bmp", side, side, [](int x, int) {
        return x == 0 ? source_rgb : x == side - 1 ? sink_rgb : copper_rgb;
    });

    driver::Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.open_and_analyse("sheet.bmp"));
    const std::string log = session.quick_save_until("Simulation parameters:", 60);
    ASSERT_NE(log.find("Simulation parameters:"), std::string::npos) << log;
    pause(1.0);
    ASSERT_EQ(session.quick_saved_log().find("Total iteration count"), std::string::npos)
        << "the solve ended before the window was closed";

    EXPECT_TRUE(exited_with_zero(session.close(60)));
}

} // namespace
