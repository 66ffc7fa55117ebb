// tavelin-batch as a script runs it: without a display, on images written
// here, checked by its exit status, its standard output and error and the
// files it writes.
#include "batch/batch_options.h"
#include "engine/analysis.h"
#include "engine/check.h"
#include "engine/messages.h"
#include "engine/run.h"
#include "engine/simulation_state.h"
#include "imaging/image_file.h"
#include "io/files.h"
#include "render/rendering.h"
#include "settings/presets.h"
#include "settings/run_settings.h"
#include "settings/startup_defaults.h"
#include "support/child_process.h"
#include "support/config_fixtures.h"
#include "support/program_driver.h"
#include "support/test_images.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

using test_images::Rgb;
using test_images::write_bmp;
// The start-up colours of the sink, the source, FR-4, material 1 and material 2.
using test_images::sink_rgb, test_images::source_rgb, test_images::fr4_rgb, test_images::copper_rgb,
    test_images::silver_rgb;

// An 8-bit greyscale PNG: decodes to one byte per pixel.
void write_grey_png(const std::string& path, int w, int h) {
    // The grey value plays no part: the failure table expects this file to be refused for its
    // colour depth before pixels matter.
    test_images::write_png(path, w, h, PNG_COLOR_TYPE_GRAY, [](int, int) -> unsigned char { return 128; });
}

// Source column, `length` copper pixels, sink column; `rows` rows high.
std::string write_strip(const std::string& dir, int length, int rows) {
    // The file name is fixed, so a second strip in the same folder replaces the first.
    const std::string path = dir + "/strip.bmp";
    // The two pad columns come on top of `length`: length 6 gives 8 columns, with source at x = 0,
    // copper at 1 to 6 and sink at 7.
    write_bmp(path, length + 2, rows, [length](int x, int) {
        return x == 0 ? source_rgb : x == length + 1 ? sink_rgb : copper_rgb;
    });
    return path;
}

// A square copper sheet between a source column and a sink column.
std::string write_sheet(const std::string& dir, int size) {
    const std::string path = dir + "/sheet.bmp";
    // Here `size` includes both pad columns, unlike `length` in write_strip: size 40 leaves 38
    // copper columns.
    write_bmp(path, size, size, [size](int x, int) {
        return x == 0 ? source_rgb : x == size - 1 ? sink_rgb : copper_rgb;
    });
    return path;
}

// ------------------------------------------------------------ the child

using Result = driver::ChildProcess::Ended;

// tavelin-batch started without DISPLAY, in the C locale, with interrupts at
// their default; standard output and error go to files in `dir`.
class BatchTool : public driver::ChildProcess {
  public:
    // err_path: where standard error goes (default: a file in dir).
    BatchTool(const std::vector<std::string>& args, const std::string& dir, const std::string& err_path = "")
        : ChildProcess(with_executable(args), dir, {"LC_ALL=C"}, "batch", err_path) {}

  private:
    // The arguments are taken by value, so putting the program's path in front leaves the caller's
    // list as it was.
    static std::vector<std::string> with_executable(std::vector<std::string> args) {
        args.insert(args.begin(), driver::executable_path("tavelin-batch"));
        return args;
    }
};

Result run_tool(const std::vector<std::string>& args, const std::string& dir) {
    // The start is checked with EXPECT because ASSERT returns without a value and so cannot be
    // used in a function that returns a Result. The caller gets exit status, output and error text
    // together and judges them itself.
    BatchTool tool(args, dir);
    EXPECT_GT(tool.pid(), 0);
    return tool.wait(120);
}

// Matches a whole line, not a part of one. The newline put before the text lets its first line
// match too, while the last line counts only if it ends in a newline. Leading spaces are part of
// the comparison, so expected lines carry the log's indentation.
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Formats a figure for comparison with the log: seven significant digits, right-aligned in 14
// characters. 2.5 becomes eleven spaces and "2.5", so a change of the column width in the log
// breaks the whole-line checks as well.
std::string g14(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%14.7g", value);
    return text;
}

// Tests for presence alone, not for readability or content. An empty file counts as existing, so a
// test that needs content has to read the file.
bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Default material 1 (Copper Foil) at 20 degrees C in S/m, and the 1 oz layer.
const double sigma1 = 100 / 1.724 * 1e6;
// In metres. With sigma1 at about 5.80e7 S/m, sigma t is about 1975 S, which for square pixels is
// the conductance of one link between neighbours, whatever the pixel size.
const double thickness = 34.057102904199995e-6;

// ---------------------------------------------------------------- tests

// One row of a strip is N + 1 links of sigma t in series (source and sink
// conduct like material 1); the rows are in parallel.
TEST(BatchTool, StripHasItsExactResistanceInTheLogAndTheSummary) {
    const std::string dir = driver::make_temp_dir();
    const int length = 6, rows = 3;
    const std::string image = write_strip(dir, length, rows);
    const Result r = run_tool({image, "--json", dir + "/summary.json"}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, ""); // no terminal: no progress

    // For length 6 and 3 rows this is 7 links / (3 x 1975 S), about 1.181 milliohm, and 0.1 V then
    // drives about 84.7 A. The expected values rest on this closed form and not on figures
    // recorded from an earlier run.
    const double resistance = (length + 1) / (rows * sigma1 * thickness);
    const double current = 0.1 / resistance;
    for (const char* line :
         {"Tavelin Program", "Reading image:", "Image pixel dimensions: 8 wide x 3 high",
          "  Source pixel count  = 3", "  Material 1 pixel count = 18",
          "Simulation parameters:", "  Layer thickness           = 34.0571 \xC2\xB5m (1.34083 mil)",
          "  Material 1 conductivity   =    58.0046 MS/m   Copper Foil (Cu)"})
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    // The log can be held to seven digits only; the summary below repeats the check to one part in
    // 1e9.
    EXPECT_TRUE(has_line(r.out, "  Effective DC resistance   = " + g14(resistance) + "  Ohms")) << r.out;
    EXPECT_TRUE(contains(r.out, "Finished in ")) << r.out;

    const Json j = Json::parse(driver::read_file(dir + "/summary.json"));
    EXPECT_EQ(j["schema_version"], 1);
    EXPECT_EQ(j["image"], image);
    EXPECT_EQ(j["pixel_counts"]["source"], rows);
    EXPECT_EQ(j["pixel_counts"]["sink"], rows);
    EXPECT_EQ(j["pixel_counts"]["material1"], length * rows);
    EXPECT_EQ(j["pixel_counts"]["substrate"], 0);
    EXPECT_EQ(j["pixel_counts"]["unknown"], 0);
    EXPECT_EQ(j["converged"], true);
    EXPECT_EQ(j["interrupted"], false);
    EXPECT_GE(j["iterations"].get<int>(), 1);
    EXPECT_GE(j["elapsed_s"].get<double>(), 0.0);
    // One process, with its peak resident memory (more than the program's code).
    EXPECT_EQ(j["ranks"], 1);
    // The size is asserted before element 0 is read, so a summary without the figure ends the test
    // here.
    ASSERT_EQ(j["peak_memory_bytes_per_rank"].size(), 1u);
    EXPECT_GT(j["peak_memory_bytes_per_rank"][0].get<double>(), 1e6);
    EXPECT_NEAR(j["resistance_ohm"].get<double>(), resistance, resistance * 1e-9);
    EXPECT_NEAR(j["supply_current_A"].get<double>(), current, current * 1e-9);
    // Resistance times sigma t, which leaves pure geometry: 7 links over 3 rows, about 2.333
    // squares.
    EXPECT_NEAR(j["effective_squares"].get<double>(), (length + 1.0) / rows, 1e-8);
    EXPECT_NEAR(j["total_power_W"].get<double>(), 0.1 * current, 0.1 * current * 1e-9);
    // Every copper pixel carries one row's current; the peak density is that
    // over one pixel column's cross-section (10 um x t), in A/m^2.
    EXPECT_NEAR(j["max_pixel_current_A"].get<double>(), current / rows, current * 1e-9);
    // The strip is uniform, so the smallest and the largest pixel current coincide at a third of
    // the supply current. The tolerance is relative to the whole current, hence 3e-9 of one row's.
    EXPECT_NEAR(j["min_pixel_current_A"].get<double>(), current / rows, current * 1e-9);
    EXPECT_NEAR(j["peak_current_density_A_per_m2"].get<double>(), current / rows / (10e-6 * thickness),
                current / rows / (10e-6 * thickness) * 1e-9);
    const Json& settings = j["settings"];
    // EXPECT_EQ wants the summary to give back exactly 0.1. EXPECT_DOUBLE_EQ further down leaves
    // four units in the last place for values that may have gone through a unit conversion.
    EXPECT_EQ(settings["source_voltage_V"], 0.1);
    EXPECT_EQ(settings["temperature_C"], 20.0);
    EXPECT_DOUBLE_EQ(settings["pixel_width_m"].get<double>(), 10e-6);
    EXPECT_DOUBLE_EQ(settings["pixel_height_m"].get<double>(), 10e-6);
    EXPECT_DOUBLE_EQ(settings["layer_thickness_m"].get<double>(), thickness);
    EXPECT_EQ(settings["materials"][0]["name"], "Copper Foil (Cu)");
    EXPECT_DOUBLE_EQ(settings["materials"][0]["conductivity_S_per_m"].get<double>(), sigma1);
}

// The network is linear: a supply current scales voltages, currents and power
// from the solve at the set voltage and leaves the resistance as it is.
TEST(BatchTool, CurrentDriveDeliversTheRequestedCurrentAtTheSameResistance) {
    const std::string dir = driver::make_temp_dir();
    const int length = 6, rows = 3;
    const std::string image = write_strip(dir, length, rows);
    // About 1.181 milliohm, as for the voltage-driven strip. At 2.5 A the source must then sit at
    // about 2.95 mV and the board must dissipate about 7.4 mW.
    const double resistance = (length + 1) / (rows * sigma1 * thickness);
    const double current = 2.5;
    const Result r = run_tool({image, "--current", "2.5", "--json", dir + "/summary.json"}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "  Supply current            = 2.5 A")) << r.out;
    EXPECT_TRUE(contains(r.out, "  Drive                     = supply current 2.5 A (source voltage "))
        << r.out;
    EXPECT_TRUE(has_line(r.out, "  Total supply current      = " + g14(current) + "  A")) << r.out;
    EXPECT_TRUE(has_line(r.out, "  Effective DC resistance   = " + g14(resistance) + "  Ohms")) << r.out;

    const Json j = Json::parse(driver::read_file(dir + "/summary.json"));
    EXPECT_EQ(j["settings"]["drive"], "current");
    EXPECT_EQ(j["settings"]["supply_current_A"], 2.5);
    // The current is the requested quantity and is held to 1e-12. Resistance, source voltage and
    // power carry the solver's own error and get 1e-9.
    EXPECT_NEAR(j["supply_current_A"].get<double>(), current, current * 1e-12);
    EXPECT_NEAR(j["resistance_ohm"].get<double>(), resistance, resistance * 1e-9);
    EXPECT_NEAR(j["source_voltage_V"].get<double>(), current * resistance, current * resistance * 1e-9);
    EXPECT_NEAR(j["total_power_W"].get<double>(), current * current * resistance,
                current * current * resistance * 1e-9);
    EXPECT_NEAR(j["max_pixel_current_A"].get<double>(), current / rows, current * 1e-9);
    EXPECT_NEAR(j["peak_current_density_A_per_m2"].get<double>(), current / rows / (10e-6 * thickness),
                current / rows / (10e-6 * thickness) * 1e-9);

    // The data file holds the scaled voltages: the source at I R.
    const Result v =
        run_tool({image, "--current", "2.5", "--show", "Voltage", "--data", dir + "/v.txt"}, dir);
    ASSERT_EQ(v.status, 0) << v.out << v.err;
    // The first number in the file belongs to a pixel of column 0. That column is source in each
    // row of the strip, so the order in which rows are written does not matter.
    std::istringstream first_row(driver::read_file(dir + "/v.txt"));
    double source_volts = 0;
    ASSERT_TRUE(first_row >> source_volts);
    // The expected 0.002953 V has few digits left at six decimals. Rounding costs up to 5e-7, so
    // the bound is absolute and not relative.
    EXPECT_NEAR(source_volts, current * resistance, 1e-6); // six decimals

    // The counter-check: without --current the same image reports voltage drive and a null supply
    // current setting, so the values above come from the option.
    const Result plain = run_tool({image, "--json", dir + "/plain.json"}, dir);
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const Json p = Json::parse(driver::read_file(dir + "/plain.json"));
    EXPECT_EQ(p["settings"]["drive"], "voltage");
    EXPECT_TRUE(p["settings"]["supply_current_A"].is_null());
    EXPECT_EQ(p["source_voltage_V"], 0.1);
}

// ------------------------------------------------------------ Gerber

// A small two-layer job at 254 dpi (0.1 mm pixels) in the frame -1,-1 to
// 11,3 mm: a round pad (1.6 mm) at (1,1) with a 0.8 mm drill hit, a 0.4 mm
// trace to a 2 x 1 mm rectangular pad at (9,1), and a lone pad at (5,2.4)
// on no net. The trace's edges fall between pixel centres.
struct GerberBoard {
    std::string layer, drill;
};

GerberBoard write_gerber_board(const std::string& dir) {
    GerberBoard b{dir + "/top.gbr", dir + "/board.drl"};
    // FSLAX46Y46 means absolute coordinates with six decimals, so X9000000 is 9 mm. D10 to D13
    // select an aperture, D02 moves, D01 draws and D03 flashes a pad. The trace is drawn as a line
    // and the pads as flashes, a difference the pad lookup tests depend on. The stream is a
    // temporary that closes at the end of the statement, so the file is complete when the function
    // returns.
    std::ofstream(b.layer) << "G04 two pads joined by a trace, one lone pad*\n"
                              "%FSLAX46Y46*%\n%MOMM*%\n"
                              "%ADD10C,1.600000*%\n%ADD11C,0.400000*%\n%ADD12R,2.000000X1.000000*%\n"
                              "%ADD13R,0.600000X0.600000*%\n"
                              "D11*\nX1000000Y1000000D02*\nX9000000Y1000000D01*\n"
                              "D10*\nX1000000Y1000000D03*\n"
                              "D12*\nX9000000Y1000000D03*\n"
                              "D13*\nX5000000Y2400000D03*\n"
                              "M02*\n";
    // One 0.8 mm tool and a single hit at (1,1), the centre of the round pad. That leaves a ring
    // between radius 0.4 and 0.8 mm, so a point meant to hit this pad must lie in that ring.
    std::ofstream(b.drill) << "M48\nMETRIC,TZ\nT1C0.800\n%\nT1\nX1.0Y1.0\nM30\n";
    return b;
}

// The pixel whose centre is the board point (x, y) mm of that frame.
constexpr double gerber_pixel_mm = 0.1;
// The inverse of the pixel-centre formula: column c has its centre at -1 + (c + 0.5) x 0.1 mm. A
// point on a pixel boundary, such as x = 5, gives 59.5 and rounds up to 60, so the result can be
// half a pixel off. The comparisons of pad centres allow a whole pixel.
int gerber_column(double x) {
    return static_cast<int>(std::lround((x + 1) / gerber_pixel_mm - 0.5));
}
// Board y points up and image rows count down, so the distance is taken from the top edge at 3 mm:
// y = 1 gives 19.5, rounded to row 20.
int gerber_row(double y) {
    return static_cast<int>(std::lround((3 - y) / gerber_pixel_mm - 0.5));
}

// The same board drawn by hand, pixel by pixel from the pixel centres.
Rgb hand_drawn_pixel(int column, int row) {
    // Column 0, row 0 has its centre at (-0.95, 2.95) mm, half a pixel inside the frame's top left
    // corner.
    const double x = -1 + (column + 0.5) * gerber_pixel_mm, y = 3 - (row + 0.5) * gerber_pixel_mm;
    const double r2 = (x - 1) * (x - 1) + (y - 1) * (y - 1);
    // The shapes overlap, so the order of the tests decides. The hole comes before the pad that
    // contains it, and the pads come before the trace, which starts and ends at their centres. The
    // pixel at (1.45, 1.05) lies on both the round pad and the trace; r2 is 0.205, above 0.16 and
    // below 0.64, so it becomes source and not copper.
    if (r2 <= 0.4 * 0.4) return fr4_rgb; // drilled
    if (r2 <= 0.8 * 0.8) return source_rgb;
    if (std::fabs(x - 9) <= 1 && std::fabs(y - 1) <= 0.5) return sink_rgb;
    // Pixel centres at y = 0.85, 0.95, 1.05 and 1.15 are within 0.2 mm of the centre line, so the
    // trace is four pixels wide. Its edges at 0.8 and 1.2 miss the centres by half a pixel, and
    // rounding in the comparison cannot add or lose a row.
    if (x >= 1 && x <= 9 && std::fabs(y - 1) <= 0.2) return copper_rgb;
    if (std::fabs(x - 5) <= 0.3 && std::fabs(y - 2.4) <= 0.3) return copper_rgb;
    return fr4_rgb;
}

TEST(BatchTool, AGerberLayerIsRenderedWithItsPadsMarkedAndDrillHolesRemoved) {
    const std::string dir = driver::make_temp_dir();
    const GerberBoard board = write_gerber_board(dir);
    const std::string marked = dir + "/marked.png";
    // The source point is 0.5 mm from the pad's centre, outside the 0.4 mm hole and inside the 0.8
    // mm rim. The sink point is given in inches and comes to about (8.999, 1.001) mm, so the units
    // of both options are covered. The 12 x 4 mm frame at 0.1 mm per pixel makes 120 x 40 pixels.
    const Result r = run_tool({"--gerber", board.layer, "--drill", board.drill, "--dpi", "254", "--frame",
                               "-1,-1,11,3mm", "--source-at", "1.5,1mm", "--sink-at", "0.3543,0.0394in",
                               "--save-image", marked, "--json", dir + "/gerber.json"},
                              dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "Frame: --frame -1.000,-1.000,11.000000000,3.000000000mm (120 x 40 pixels at "
                                "254 dpi)"))
        << r.out;

    RgbImage image;
    std::string error;
    ASSERT_EQ(decode_image_file(marked.c_str(), image, error), ImageLoaded) << error;
    ASSERT_EQ(image.width, 120);
    ASSERT_EQ(image.height, 40);
    // Reads one pixel from rows stored one after the other, three bytes per pixel. The row is
    // widened before multiplying, so that the offset is computed in std::size_t.
    const auto at = [&](int column, int row) {
        const unsigned char* p =
            image.pixels.data() + 3 * (static_cast<std::size_t>(row) * image.width + column);
        return Rgb{p[0], p[1], p[2]};
    };
    // Each pad's marked pixels centre on its flash to one pixel and span its aperture.
    const struct {
        Rgb colour;
        double x, y, width, height;
    } pads[] = {{source_rgb, 1, 1, 1.6, 1.6}, {sink_rgb, 9, 1, 2, 1}};
    for (const auto& pad : pads) {
        // The box starts inside out, with the lower bounds past the image and the upper ones at
        // -1, so the first matching pixel sets all four. If none matches, c1 stays -1 and the
        // assertion below stops the test before centres are computed from a meaningless box.
        int c0 = image.width, c1 = -1, r0 = image.height, r1 = -1;
        for (int row = 0; row < image.height; ++row)
            for (int column = 0; column < image.width; ++column)
                if (at(column, row) == pad.colour) {
                    c0 = std::min(c0, column), c1 = std::max(c1, column);
                    r0 = std::min(r0, row), r1 = std::max(r1, row);
                }
        ASSERT_GE(c1, 0) << pad.colour;
        // The round pad covers columns 12 to 27 when judged by pixel centres, centred on 19.5,
        // while gerber_column(1) is 20. Half a pixel of difference is therefore normal. The drill
        // hole does not disturb the box, because it lies inside the pad's outline.
        EXPECT_NEAR((c0 + c1) / 2.0, gerber_column(pad.x), 1.0) << pad.colour;
        EXPECT_NEAR((r0 + r1) / 2.0, gerber_row(pad.y), 1.0) << pad.colour;
        EXPECT_NEAR(c1 - c0 + 1, pad.width / gerber_pixel_mm, 1.0) << pad.colour;
        EXPECT_NEAR(r1 - r0 + 1, pad.height / gerber_pixel_mm, 1.0) << pad.colour;
    }
    // Only the pad is marked, not the trace it joins; the drill hole is substrate.
    EXPECT_EQ(at(gerber_column(5), gerber_row(1)), copper_rgb);
    // The lone pad is a flash too, yet it was not picked by a point, so it keeps the copper
    // colour.
    EXPECT_EQ(at(gerber_column(5), gerber_row(2.4)), copper_rgb);
    // Checks a block of 5 x 5 pixels. Its farthest centre is about 0.35 mm from (1,1), inside the
    // 0.4 mm radius of the hole, so the rim pixels, where renderings may differ, are left out.
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            EXPECT_EQ(at(gerber_column(1) + dx, gerber_row(1) + dy), fr4_rgb) << dx << "," << dy;

    // The same board drawn by hand has the same resistance.
    const std::string hand = dir + "/hand.bmp";
    write_bmp(hand, 120, 40, hand_drawn_pixel);
    // --pixel-x 100 gives the bitmap, in micrometres, the pixel size that 254 dpi gives the Gerber
    // run: 25.4 mm / 254 = 0.1 mm.
    const Result h = run_tool({hand, "--pixel-x", "100", "--json", dir + "/hand.json"}, dir);
    ASSERT_EQ(h.status, 0) << h.out << h.err;
    const Json g = Json::parse(driver::read_file(dir + "/gerber.json"));
    const Json j = Json::parse(driver::read_file(dir + "/hand.json"));
    const double resistance = j["resistance_ohm"].get<double>();
    // Two independent rasterisations are compared, which may settle a rim pixel differently, hence
    // 1e-3. The driven run further down uses the tool's own rendering again and is held to 1e-9.
    EXPECT_NEAR(g["resistance_ohm"].get<double>(), resistance, resistance * 1e-3);
    EXPECT_DOUBLE_EQ(g["settings"]["pixel_width_m"].get<double>(), 100e-6);
    // With --save-image the summary names the saved picture as its image; the driven run, which
    // saves none, reports null.
    EXPECT_EQ(g["image"], marked);
    EXPECT_EQ(g["gerber"]["layer"], board.layer);
    EXPECT_EQ(g["gerber"]["drill"], board.drill);

    // Current drive on the Gerber layer: the requested current at the same resistance.
    const Result c = run_tool({"--gerber", board.layer, "--drill", board.drill, "--dpi", "254", "--frame",
                               "-1,-1,11,3mm", "--source-at", "1,1.7mm", "--sink-at", "9,1mm", "--current",
                               "3", "--json", dir + "/driven.json"},
                              dir);
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    const Json d = Json::parse(driver::read_file(dir + "/driven.json"));
    EXPECT_NEAR(d["supply_current_A"].get<double>(), 3.0, 3e-12);
    // The driven run names other points, but (1,1.7) lies on the same ring and (9,1) on the same
    // rectangular pad. Whole pads are marked, not the points themselves, so the board and its
    // resistance must be the same.
    EXPECT_NEAR(d["resistance_ohm"].get<double>(), g["resistance_ohm"].get<double>(),
                g["resistance_ohm"].get<double>() * 1e-9);
    EXPECT_TRUE(d["image"].is_null());
}

// Covers how a point is tied to copper: it must hit a flashed pad, and the two pads must be
// different and joined. Geometry that fails this is a data error, while a malformed point is a
// usage error, so a script can tell them apart.
TEST(BatchTool, GerberPointsOffAPadOrOnDifferentNetsAreRefused) {
    const std::string dir = driver::make_temp_dir();
    const GerberBoard board = write_gerber_board(dir);
    // (5,1) is on the trace, which is copper but no pad. (5,2.4) hits the lone pad. 8.5 and 9.5
    // both fall on the 2 mm wide pad that reaches from x = 8 to 10. In the last row the source
    // point has no unit and is refused for its form, before its place matters.
    const struct {
        std::vector<std::string> points;
        int status;
        const char* message;
    } cases[] = {
        {{"--source-at", "5,1mm", "--sink-at", "9,1mm"},
         ExitDataError,
         "--source-at 5.0000,1.0000 mm lies on no pad"},
        {{"--source-at", "1,1.7mm", "--sink-at", "5,2.4mm"}, ExitDataError, "are on different nets"},
        {{"--source-at", "8.5,1mm", "--sink-at", "9.5,1mm"}, ExitDataError, "lie on the same pad"},
        {{"--source-at", "1,1", "--sink-at", "9,1mm"},
         ExitUsage,
         "--source-at: \"1,1\" is not X,Y with a unit"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--gerber", board.layer, "--drill", board.drill, "--dpi", "254"};
        args.insert(args.end(), c.points.begin(), c.points.end());
        const Result r = run_tool(args, dir);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.out << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << c.message << "\n" << r.err;
    }
    // Both points would be valid on the real layer, so the missing file is the one thing left to
    // refuse.
    const Result missing = run_tool(
        {"--gerber", dir + "/none.gbr", "--dpi", "254", "--source-at", "1,1mm", "--sink-at", "9,1mm"}, dir);
    EXPECT_EQ(missing.status, ExitNoInput) << missing.err;
    EXPECT_TRUE(contains(missing.err, "Error! Cannot open " + dir + "/none.gbr")) << missing.err;
}

// The log has one destination per run: standard output by default, the --log file, or standard
// error when the summary takes standard output. --quiet drops the log but keeps error messages.
TEST(BatchTool, LogGoesToStandardOutputALogFileOrOnlyErrorsWhenQuiet) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_strip(dir, 4, 2);

    const Result to_file = run_tool({image, "--log", dir + "/run.log"}, dir);
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    const std::string log = driver::read_file(dir + "/run.log");
    EXPECT_TRUE(has_line(log, "Simulation parameters:")) << log;
    EXPECT_TRUE(contains(log, "  Effective DC resistance   = ")) << log;

    const Result quiet = run_tool({image, "--quiet"}, dir);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    // The chosen sink colour equals that of another material, which makes pixels ambiguous. That
    // is an easy way to get an error with a one-line message for the --quiet case.
    const Result quiet_failure = run_tool({image, "--quiet", "--sink", "255,0,0"}, dir);
    EXPECT_EQ(quiet_failure.status, 65);
    EXPECT_EQ(quiet_failure.out, "");
    EXPECT_EQ(quiet_failure.err, "Error! Materials 0 and 3 have equal colors!\n");

    // The summary on standard output alone; the log moves to standard error.
    const Result json = run_tool({image, "--json", "-"}, dir);
    ASSERT_EQ(json.status, 0) << json.err;
    // Parsing the whole of standard output proves that no log line got mixed into it: the parser
    // throws on text around the document.
    EXPECT_EQ(Json::parse(json.out)["converged"], true);
    EXPECT_TRUE(has_line(json.err, "Simulation parameters:")) << json.err;
}

// The exit statuses group the failures for a script: 64 for refused options, 65 for input whose
// content cannot be used, 66 for input that cannot be opened as a file, 70 for a run that gives no
// solution, and 73 for output that cannot be written.
TEST(BatchTool, EveryFailureHasItsExitStatusAndAnErrorMessage) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_strip(dir, 4, 2);
    const std::string no_sink = dir + "/no_sink.bmp";
    write_bmp(no_sink, 4, 2, [](int x, int) { return x == 0 ? source_rgb : copper_rgb; });
    const std::string grey = dir + "/grey.png";
    write_grey_png(grey, 4, 2);
    // Large enough that one iteration does not reach the cutoff, which the row with
    // --max-iterations 1 needs.
    const std::string sheet = write_sheet(dir, 40);
    const std::string missing = dir + "/missing folder";
    // A 6 x 2 BMP cut short in its last row: refused, never analysed padded.
    const std::string cut = dir + "/cut.bmp";
    write_bmp(cut, 6, 2, [](int x, int) { return x == 0 ? source_rgb : x == 5 ? sink_rgb : copper_rgb; });
    // Six pixels take 18 bytes, padded to 20, so two rows fill 40 bytes after the 54-byte header.
    // Cutting at 88 leaves 34: the first stored row is whole and the second has 14 of its 18
    // colour bytes.
    EXPECT_EQ(truncate(cut.c_str(), 54 + 24 + 10), 0);
    const std::string fifo = dir + "/pipe.bmp";
    // A plain open for reading waits until a writer appears, and none does here, so a tool that
    // opened the pipe that way would hang until the wait runs out.
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // The rows for 73 aim at a missing folder or at an existing directory, so they fail whatever
    // rights the test's user has. The --image row with a summary also shows that a picture that
    // cannot be written leaves no summary behind.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;   // on standard error
        std::string unwritten; // a file that must not appear
    } cases[] = {
        {{image, "--bogus"}, 64, "Error! The following argument was not expected: --bogus", ""},
        {{image, "--material1", "Unobtainium"}, 64, "Unobtainium", ""},
        {{image, "--sink", "255,0,0"}, 65, "Error! Materials 0 and 3 have equal colors!", ""},
        {{no_sink}, 65, "Error! No GND pixels", ""},
        {{grey}, 65, "Error! Unsupported color depth. Only 24-bit images.", ""},
        {{cut}, 65, "Error loading image: the file is truncated", ""},
        {{dir}, 66, "Error! Open " + dir + " failed: Is a directory", ""},
        {{fifo}, 66, "Error! Open " + fifo + " failed: Not a regular file", ""},
        {{dir + "/none.bmp"}, 66, "Error! Open " + dir + "/none.bmp failed: No such file or directory", ""},
        {{image, "--config", dir + "/none.cfg"},
         66,
         "Error! Open " + dir + "/none.cfg failed: No such file or directory",
         ""},
        {{image, "--json", missing + "/s.json"},
         73,
         "Error! Save " + missing + "/s.json failed: No such file or directory",
         ""},
        {{image, "--data", missing + "/d.dat"}, 73, "Error! Save " + missing + "/d.dat failed", ""},
        {{image, "--image", missing + "/i.png", "--json", dir + "/73.json"},
         73,
         "Error! Save " + missing + "/i.png failed",
         dir + "/73.json"},
        {{image, "--log", missing + "/run.log"}, 73, "Error! Save " + missing + "/run.log failed", ""},
        {{image, "--image", dir}, 73, "Error! Save " + dir + " failed: Is a directory", ""},
        {{sheet, "--max-iterations", "1", "--data", dir + "/70.dat"}, 70, "", dir + "/70.dat"},
    };
    for (const auto& c : cases) {
        // The joined arguments label failures and are also searched further down for --log.
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const Result r = run_tool(c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // Where the log is checked depends on the case. A solve that ran out of iterations reports
        // in the log's closing lines. Usage errors are looked for on standard error alone, and
        // with --log the log would not be on standard output, so both are left out of the last
        // check.
        if (c.status == 70) {
            EXPECT_TRUE(has_line(r.out, "Simulation failed/aborted")) << r.out;
            EXPECT_TRUE(has_line(r.out, "  Total iteration count     = -1")) << r.out;
        } else if (c.status != 64 && !contains(line, "--log")) {
            // Errors are in the log as well as on standard error.
            EXPECT_TRUE(contains(r.out, c.message)) << r.out;
        }
        // The two paths named in the table lie in this test's own new folder, so a file found
        // there must come from this run.
        if (!c.unwritten.empty()) {
            EXPECT_FALSE(exists(c.unwritten));
        }
    }
}

// Rows of G sink, S source, 1 copper, . FR-4.
std::string write_rows(const std::string& path, const std::vector<std::string>& rows) {
    // The width is taken from the first string, so the list must not be empty and the other
    // strings must be at least as long. Row y of the image is string y.
    write_bmp(path, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), [&rows](int x, int y) {
        switch (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
        case 'S':
            return source_rgb;
        case 'G':
            return sink_rgb;
        case '1':
            return copper_rgb;
        default:
            return fr4_rgb;
        }
    });
    return path;
}

// Each way a run ends: its exit status, its `failure` code, and with
// --quiet the one line on standard error that says why.
TEST(BatchTool, EveryRunOutcomeHasItsStatusFailureCodeAndReason) {
    const std::string dir = driver::make_temp_dir();
    const std::string three = write_rows(dir + "/three.bmp", {"S1G"});
    // Source and sink touch directly, so current flows without copper. The three copper pixels on
    // the right are joined to one another but not to a pad; they form the one island the log
    // counts, and the run still succeeds.
    const std::string no_pad = write_rows(dir + "/no_pad.bmp", {"SG.11", "SG.1."});
    // Two FR-4 pixels break the copper in the middle. Each half touches a pad but no path joins
    // them, so the run must fail and not report an infinite resistance.
    const std::string islands = write_rows(dir + "/islands.bmp", {"S11..11G"});
    const std::string strip = write_strip(dir, 6, 3);
    const std::string sheet = write_sheet(dir, 40);
    // A cutoff of 1e308 is met by the starting state, so the run counts as converged after 0
    // iterations. The same number as a conductivity is refused: doubles end near 1.8e308, so
    // scaling it up to base units overflows, and the message shows inf.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* failure; // null on success
        std::string reason;  // the start of the line on standard error; on success a line of the log
    } cases[] = {
        {{three}, 0, nullptr, "  Total iteration count     = 0"},
        {{no_pad}, 0, nullptr, "3 conductor pixels in 1 islands carry no current"},
        {{strip, "--cutoff", "1e308"}, 0, nullptr, "  Total iteration count     = 0"},
        {{islands}, 70, "no_path", "Error! No conducting path between source and sink."},
        {{sheet, "--max-iterations", "1"}, 70, "iteration_limit", "Error! Iteration limit of 1 passed at a "},
        // Pixel sizes, conductivities and voltages too small to compute with
        // are refused before the run, on the command line and in a
        // configuration file (tests/batch, tests/settings).
        {{strip, "--voltage", "1e308"}, 70, "invalid_settings", "Error! Source voltage 1e+308 V"},
        {{strip, "--conductivity1", "1e308"}, 70, "invalid_settings", "Error! Material 1 conductivity inf"},
    };
    const std::string json = dir + "/outcome.json";
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        // Each case runs twice. The first run has --quiet and a summary, to check status, code and
        // reason on their own; the second has the plain arguments, because only then is there a
        // log to look at.
        std::vector<std::string> quiet = c.args;
        quiet.insert(quiet.end(), {"--quiet", "--json", json});
        const Result r = run_tool(quiet, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        // A summary is expected after failed runs too, so it is read before the cases part. The
        // path is shared, and a run that wrote none would leave the previous case's file to be
        // read.
        const Json j = Json::parse(driver::read_file(json));
        if (!c.failure) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(j["failure"].is_null());
            EXPECT_EQ(j["converged"], true);
            EXPECT_GT(j["resistance_ohm"].get<double>(), 0.0);
            EXPECT_GT(j["peak_current_density_A_per_m2"].get<double>(), 0.0);
            // On success `reason` is a log line, and --quiet has suppressed the log, so the run is
            // repeated without it.
            const Result logged = run_tool(c.args, dir);
            EXPECT_TRUE(has_line(logged.out, c.reason)) << logged.out;
            continue;
        }
        // One line, never silent under --quiet.
        EXPECT_EQ(r.err.rfind(c.reason, 0), 0u) << r.err;
        // One newline means that the reason is the whole of the error output, with no second
        // message after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(j["failure"], c.failure);
        EXPECT_EQ(j["converged"], false);
        // The figures must be null, not zero or the last iterate, so that a reader cannot take a
        // half-finished solve for a result.
        for (const char* figure : {"iterations", "supply_current_A", "resistance_ohm", "total_power_W",
                                   "max_pixel_current_A", "peak_current_density_A_per_m2"})
            EXPECT_TRUE(j[figure].is_null()) << figure;
        // In the log the reason comes right before the end of the run.
        const Result logged = run_tool(c.args, dir);
        // r.err still ends in its newline, so joining the two strings demands that the lines
        // follow each other directly. The text of the first run is searched for in the second
        // one's log, so both must word the reason alike, numbers included.
        EXPECT_TRUE(contains(logged.out, r.err + "Simulation failed/aborted\n")) << logged.out;
    }
}

// The refusal must come before a file is opened for writing, since opening would already empty it.
// The byte comparisons at the end check that for the image and the configuration.
TEST(BatchTool, OutputsThatWouldOverwriteTheInputsAreRefused) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_strip(dir, 4, 2);
    const std::string config = dir + "/board.cfg";
    std::ofstream(config) << "0.2\n";
    const std::string image_bytes = driver::read_file(image);

    // The second row reaches the image by a detour through the parent folder, so comparing paths
    // as text would not notice it. The last row has no input at risk: two outputs of one run are
    // sent to the same file.
    const std::vector<std::vector<std::string>> cases = {
        {image, "--image", image},
        {image, "--data", dir + "/../" + dir.substr(dir.find_last_of('/') + 1) + "/strip.bmp"},
        {image, "--config", config, "--json", config},
        {image, "--data", dir + "/x", "--image", dir + "/x"},
    };
    for (const auto& args : cases) {
        const Result r = run_tool(args, dir);
        // Index 2 is the option that follows the image, which labels the case.
        EXPECT_EQ(r.status, 64) << args[2] << " " << r.err;
        EXPECT_TRUE(contains(r.err, "Error! ")) << r.err;
    }
    EXPECT_EQ(driver::read_file(image), image_bytes);
    EXPECT_EQ(driver::read_file(config), "0.2\n");
}

// Two kinds of refusal meet here: paths that are no regular file end with 66, and regular files
// with unusable content end with 65. The contents and their reasons come from a list in the test
// support code, so a new entry there is tried here without further change.
TEST(BatchTool, AConfigurationThatIsNoUsableFileEndsTheRunWithTheWindowsMessage) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_strip(dir, 4, 2);
    const std::string fifo = dir + "/pipe.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int status;
        std::string message;
    };
    // A pipe without a writer and an endless device: refused before reading.
    std::vector<Case> cases = {
        {fifo, 66, "Error! Open " + fifo + " failed: not a regular file"},
        {"/dev/zero", 66, "Error! Open /dev/zero failed: not a regular file"},
    };
    int number = 0;
    for (const RefusedConfiguration& refused : refused_configurations()) {
        // The counter gives each content a file of its own. The path is part of the expected
        // message, and the files must still exist when the cases run after this loop.
        const std::string path = dir + "/refused" + std::to_string(++number) + ".cfg";
        std::ofstream(path) << refused.text;
        cases.push_back({path, 65, "Error! Configuration file " + path + " refused: " + refused.reason});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = run_tool({image, "--config", c.path, "--quiet"}, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The whole of standard error is compared, so under --quiet nothing may come before or
        // after the message.
        EXPECT_EQ(r.err, c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(BatchTool, OptionsOverrideTheConfigurationFile) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_strip(dir, 4, 2);
    const std::string config = dir + "/board.cfg";
    // Voltage, the four conductivities, thickness, threads, iterations,
    // cutoff, colormap, pixel x, pixel y: as the window saves them.
    std::ofstream(config) << "0.2\n59.0319\n61.3497\n59.0319\n7.93651\n8\n1\n5000\n1e-16\n2\n20\n20";

    // Two values overlap with the file: 0.5 V replaces 0.2, and thickness row 4 replaces row 8.
    // The log then shows 17.0286 um, half of what the default layer gives.
    const Result r = run_tool({image, "--config", config, "--voltage", "0.5", "--thickness", "4"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The voltage and thickness lines show the options winning. Iterations, pixel size,
    // conductivity and thread count must come from the file untouched. The file stores just the
    // number 59.0319, so the material's name in the log has to be found from the value.
    for (const char* line :
         {"  Source voltage            = 0.5 V", "  Max. iterations           = 5000",
          "  Pixel dimensions          = 20 x 20 \xC2\xB5m (0.787402 x 0.787402 mil)",
          "  Layer thickness           = 17.0286 \xC2\xB5m (0.670415 mil)",
          "  Material 1 conductivity   =    59.0319 MS/m   Copper Pure (Cu)", "Number of threads: 1"})
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
}

// The first run is checked for the preset's name and conductivity, the second for the resistance
// that follows from it, and then the two logs are compared. Together these show that both
// spellings select the same material.
TEST(BatchTool, APresetByNameAndByRowGiveTheSameRun) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_strip(dir, 4, 2);
    const Result by_name = run_tool({image, "--material1", "Silver (Ag)", "--threads", "1"}, dir);
    const Result by_row = run_tool({image, "--material1", "14", "--threads", "1"}, dir);
    ASSERT_EQ(by_name.status, 0) << by_name.err;
    ASSERT_EQ(by_row.status, 0) << by_row.err;
    const std::string line = "  Material 1 conductivity   =    61.3497 MS/m   Silver (Ag)";
    EXPECT_TRUE(has_line(by_name.out, line)) << by_name.out;
    // Length 4 makes 5 links in series, with 2 rows in parallel. 100 / 1.63 is 61.3497 MS/m, so
    // the result is about 1.197 milliohm. The pads take on material 1's conductivity, which is why
    // one value serves for the whole strip.
    const double resistance = 5 / (2 * (100 / 1.63 * 1e6) * thickness);
    EXPECT_TRUE(has_line(by_row.out, "  Effective DC resistance   = " + g14(resistance) + "  Ohms"))
        << by_row.out;
    // Both logs agree but for the clock and for whether this machine could
    // start the multigrid runtime at that moment.
    auto without_times = [](const std::string& log) {
        // Copies the log without the lines that may differ between equal runs. rfind with start 0
        // can match at the beginning of a line only, so a line that merely mentions one of these
        // phrases is kept and compared.
        std::string kept, line;
        std::istringstream in(log);
        while (std::getline(in, line))
            if (line.rfind("Time: ", 0) != 0 && line.rfind("Finished in ", 0) != 0 &&
                line.rfind("Multigrid (AMG) solver unavailable", 0) != 0)
                kept += line + "\n";
        return kept;
    };
    EXPECT_EQ(without_times(by_name.out), without_times(by_row.out));
}

TEST(BatchTool, CtrlCAbortsTheSolveLikeTheAbortButton) {
    const std::string dir = driver::make_temp_dir();
    const std::string sheet = write_sheet(dir, 300);
    // The smallest cutoff there is: the solve takes seconds (thousands of
    // iterations until the residual underflows).
    BatchTool tool({sheet, "--cutoff", "5e-324", "--max-iterations", "2000000000", "--threads", "1", "--json",
                    dir + "/aborted.json", "--data", dir + "/aborted.dat"},
                   dir);
    ASSERT_GT(tool.pid(), 0);
    // The awaited line belongs to the parameter list logged ahead of the solve. Together with the
    // short pause it puts the interrupt into the running solve rather than into the program's
    // start.
    ASSERT_TRUE(driver::eventually([&] { return contains(tool.out(), "  Material 4 conductance"); }, 60))
        << tool.out();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(tool.pid(), SIGINT), 0);

    // An interrupt is a normal end of the program: it exits with 70, closes its log and writes the
    // summary. A process killed by the signal could do none of this.
    const Result r = tool.wait(60);
    EXPECT_EQ(r.status, 70) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "  Total iteration count     = -1")) << r.out;
    EXPECT_TRUE(has_line(r.out, "Simulation failed/aborted")) << r.out;
    EXPECT_TRUE(contains(r.out, "Finished in ")) << r.out;
    EXPECT_TRUE(has_line(r.err, "Aborted by the user")) << r.err;
    const Json j = Json::parse(driver::read_file(dir + "/aborted.json"));
    EXPECT_EQ(j["converged"], false);
    // The status and the iteration count of -1 are the same as for a run that hit its iteration
    // limit; the failure code and the interrupted flag tell the two apart.
    EXPECT_EQ(j["failure"], "aborted");
    EXPECT_EQ(j["interrupted"], true);
    EXPECT_TRUE(j["resistance_ohm"].is_null());
    EXPECT_FALSE(exists(dir + "/aborted.dat"));
}

// What a terminal on standard error receives during a run.
std::string terminal_output(const std::vector<std::string>& args, const std::string& dir, int* status) {
    // Opens the controlling side of a pseudo-terminal. O_NOCTTY keeps it from becoming the test's
    // own controlling terminal. grantpt and unlockpt must follow before the other side can be
    // opened by name.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    // ptsname returns a buffer it may reuse, but the constructor's string parameter copies it at
    // once. With this path as standard error, the child finds a terminal there.
    BatchTool tool(args, dir, ptsname(master));
    std::string seen;
    char buffer[4096];
    // Without O_NONBLOCK the read would wait for more output, and the loop could not get round to
    // asking whether the child has ended.
    fcntl(master, F_SETFL, O_NONBLOCK);
    const auto drain = [&] {
        // Reads until nothing is left. Both "no data yet" and the error reported once the
        // terminal's other side is closed return -1 and end the loop in the same way.
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<std::size_t>(n));
    };
    // Read while it runs, so that it never blocks on a full terminal.
    driver::eventually(
        [&] {
            drain();
            return !driver::process_alive(tool.pid());
        },
        120);
    const Result r = tool.wait(10);
    // Catches what the child wrote between the last read and its exit. The output must be taken
    // before the descriptor is closed, because unread bytes are lost with it.
    drain();
    close(master);
    *status = r.status;
    return seen;
}

TEST(BatchTool, ShowsProgressOnlyOnATerminal) {
    const std::string dir = driver::make_temp_dir();
    const std::string sheet = write_sheet(dir, 60);
    int status = -1;
    const std::string shown = terminal_output({sheet}, dir, &status);
    EXPECT_EQ(status, 0);
    // The carriage return without a newline puts each update over the previous one on the same
    // line.
    EXPECT_TRUE(contains(shown, "\rSolving...   0%")) << shown;
    EXPECT_TRUE(contains(shown, "%\r                \r")) << shown; // cleared before the report
    // batch.out is the child's standard output, which goes to a file here while standard error is
    // the terminal, so the log and the progress text can be told apart.
    EXPECT_FALSE(contains(driver::read_file(dir + "/batch.out"), "Solving")) << "progress is no log line";

    EXPECT_EQ(terminal_output({sheet, "--quiet"}, dir, &status), "");
    EXPECT_EQ(status, 0);
}

// The same run in this process through the window's writers gives the same bytes.
TEST(BatchTool, DataAndPictureFilesAreTheWindowWritersOutput) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = dir + "/layer.bmp";
    // A copper strip with a silver patch and an unknown colour.
    static const Rgb odd_rgb{10, 20, 30};
    // The pads are offset, with source on rows 1 to 5 and sink on rows 2 to 6, so the field is not
    // symmetric and a flipped or transposed output would not pass unnoticed. The column tests come
    // first and settle x = 0 and x = 11 before the top row turns to FR-4. The silver patch covers
    // 3 x 3 pixels, and the unknown colour is the single pixel (8, 6).
    write_bmp(image, 12, 7, [](int x, int y) {
        if (x == 0) return y >= 1 && y <= 5 ? source_rgb : fr4_rgb;
        if (x == 11) return y >= 2 ? sink_rgb : fr4_rgb;
        if (y == 0) return fr4_rgb;
        if (x >= 4 && x <= 6 && y >= 2 && y <= 4) return silver_rgb;
        if (x == 8 && y == 6) return odd_rgb;
        return copper_rgb;
    });

    // The quantity is given once by name and once by row number, so both spellings of --show are
    // compared with the constants used in this process.
    const struct {
        const char* show;
        const char* colormap;
        int kind;
        int map;
    } cases[] = {{"Voltage", "Jet", OutputVoltage, ColormapJet},
                 {"3", "Hot", OutputCurrentXvsY, ColormapHot}};

    RgbImage input;
    SimulationState record;
    RunResult result;
    // Three handlers that do nothing keep the run's messages out of the test output. The empty
    // sink set after the run takes them off again.
    set_message_sink({[](const char*) {}, [](const char*) {}, [](const char*) {}});
    // The order is fixed: loading fills the record, the check sorts its pixels by material colour,
    // preparation derives the analysis from record and settings, and the run writes outcome and
    // figures to the result. Start-up settings with one thread match the --threads 1 given to the
    // tool.
    ASSERT_EQ(load_input_image(image.c_str(), input, record), ImageLoaded);
    ASSERT_EQ(run_image_check(record, startup_material_colours), 0);
    result.analysis = prepare_analysis(record, analysis_settings(startup_settings(1)));
    run_analysis(record, result);
    set_message_sink({});
    ASSERT_TRUE(result.outcome.converged);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.show);
        const Result r = run_tool({image, "--threads", "1", "--show", c.show, "--colormap", c.colormap,
                                   "--data", dir + "/tool.dat", "--image", dir + "/tool.png"},
                                  dir);
        ASSERT_EQ(r.status, 0) << r.err;

        // Rendering fills the shared display_image, from which both writers below take their data,
        // so it must come before them and again for each case. The solved record is reused, as
        // quantity and colormap do not affect the solve.
        ASSERT_NE(render_result(record, result.figures, c.kind, c.map), nullptr);
        ASSERT_EQ(write_data_file((dir + "/window.dat").c_str(), display_image.source_field,
                                  record.grid.grid_width, record.grid.grid_height),
                  0);
        ASSERT_EQ(write_png_file((dir + "/window.png").c_str(), display_image.pixels, display_image.width,
                                 display_image.height),
                  0);
        const std::string data = driver::read_file(dir + "/tool.dat");
        // One line of text per image row, for an image 7 rows high.
        EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 7);
        EXPECT_EQ(data, driver::read_file(dir + "/window.dat"));
        EXPECT_EQ(driver::read_file(dir + "/tool.png"), driver::read_file(dir + "/window.png"));
        // Two empty files would also be equal, so the picture is checked for content separately.
        EXPECT_FALSE(driver::read_file(dir + "/tool.png").empty());
    }
}

} // namespace

// A narrowed range or decades change the pictures, never the data file.
TEST(BatchTool, ARangeChangesThePicturesButNotTheData) {
    const std::string dir = driver::make_temp_dir();
    // Current from one source pixel spreads out: the few cells beside it
    // are far denser than the rest.
    const std::string image = dir + "/point.bmp";
    // The source is the middle pixel of a column of 9 and the sink fills the opposite column, so
    // the current crowds at the left end and evens out to the right.
    write_bmp(image, 30, 9, [](int x, int y) {
        if (x == 0) return y == 4 ? source_rgb : fr4_rgb;
        return x == 29 ? sink_rgb : copper_rgb;
    });
    // The first run has no range option and is the reference for the other two. One of those takes
    // its range from a percentile, the other from fixed limits with a logarithmic scale.
    const std::vector<std::string> runs[] = {{}, {"--range", "p99"}, {"--range", "0:2000", "--log-scale"}};
    std::string data[3], picture[3];
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> args{image,      "--threads",        "1",       "--quiet",
                                      "--data",   dir + "/run.dat",   "--image", dir + "/run.png",
                                      "--legend", dir + "/legend.png"};
        args.insert(args.end(), runs[i].begin(), runs[i].end());
        const Result r = run_tool(args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        data[i] = driver::read_file(dir + "/run.dat");
        picture[i] = driver::read_file(dir + "/run.png");
        EXPECT_TRUE(exists(dir + "/legend.png"));
        // The runs share their file names. Without the removal, a run that wrote nothing would
        // leave the earlier file to be read again, and the comparison of the data would pass for
        // the wrong reason.
        for (const char* name : {"/run.dat", "/run.png", "/legend.png"})
            unlink((dir + name).c_str());
    }
    // Guards the two equalities below, which empty data would satisfy.
    ASSERT_FALSE(data[0].empty());
    EXPECT_EQ(data[1], data[0]);
    EXPECT_EQ(data[2], data[0]);
    EXPECT_NE(picture[1], picture[0]);
    EXPECT_NE(picture[2], picture[0]);
}

namespace {

// A sheet with a square hole, `size` pixels a side: a board of its own
// shape, so that two of them give different figures.
std::string write_holed_sheet(const std::string& dir, const std::string& name, int size, int hole) {
    const std::string path = dir + "/" + name;
    write_bmp(path, size, size, [size, hole](int x, int y) {
        // The hole is centred: size 40 with hole 12 gives low = 14, so columns and rows 14 to 25
        // are FR-4. If size - hole is odd, the division rounds down and the hole sits half a pixel
        // towards the origin.
        const int low = (size - hole) / 2;
        if (x == 0) return source_rgb;
        if (x == size - 1) return sink_rgb;
        if (x >= low && x < low + hole && y >= low && y < low + hole) return fr4_rgb;
        return copper_rgb;
    });
    return path;
}

// The summary without its wall-clock time and peak memory, the figures that
// differ between two runs of the same board.
Json without_time(Json summary) {
    // The summary is taken by value, so erasing the two keys leaves the caller's document
    // complete.
    summary.erase("elapsed_s");
    summary.erase("peak_memory_bytes_per_rank");
    return summary;
}

} // namespace

// Boards analysed one after the other in one process on one record, as the
// window does (the larger first, so the second reuses its arrays), give the
// figures and the data file of a process of their own, bit for bit.
TEST(BatchTool, BoardsSolvedOneAfterTheOtherInOneProcessEqualSeparateProcesses) {
    const std::string dir = driver::make_temp_dir();
    // The first board has 40 x 40 pixels and the second 11 x 4. Whatever the first leaves behind
    // in the larger arrays would show up in the figures of the second.
    const std::string boards[] = {write_holed_sheet(dir, "large.bmp", 40, 12), write_strip(dir, 9, 4)};

    RgbImage input;
    SimulationState record;
    RunResult result;
    set_message_sink({[](const char*) {}, [](const char*) {}, [](const char*) {}});
    for (const std::string& board : boards) {
        SCOPED_TRACE(board);
        ASSERT_EQ(load_input_image(board.c_str(), input, record), ImageLoaded);
        ASSERT_EQ(run_image_check(record, startup_material_colours), 0);
        // This run keeps the automatic solver choice while the tool is told cg. The two agree bit
        // for bit only as long as the boards have few enough conductor pixels for the automatic
        // choice to be cg as well; a larger board here would break the test.
        result.analysis = prepare_analysis(record, analysis_settings(startup_settings(1)));
        run_analysis(record, result);
        const RunOutcome run = result.outcome;
        ASSERT_TRUE(run.converged);
        // The tool is started without --show, so this has to be the quantity it writes by default.
        ASSERT_NE(render_result(record, result.figures, OutputCurrentDensity, ColormapDefault), nullptr);
        ASSERT_EQ(write_data_file((dir + "/here.dat").c_str(), display_image.source_field,
                                  record.grid.grid_width, record.grid.grid_height),
                  0);

        const Result r = run_tool({board, "--threads", "1", "--solver", "cg", "--json", dir + "/alone.json",
                                   "--data", dir + "/alone.dat"},
                                  dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const Json alone = Json::parse(driver::read_file(dir + "/alone.json"));
        // These comparisons have no tolerance, so the summary must carry enough digits to restore
        // each double exactly.
        EXPECT_EQ(alone["iterations"], run.iterations);
        EXPECT_EQ(alone["supply_current_A"], run.supply_current);
        EXPECT_EQ(alone["resistance_ohm"], run.resistance);
        EXPECT_EQ(alone["max_pixel_current_A"], run.max_pixel_current);
        EXPECT_EQ(alone["min_pixel_current_A"], run.min_pixel_current);
        // The record keeps densities per square millimetre and the summary per square metre. An
        // exact match needs the same single multiplication by 1e6 on both sides; another order of
        // operations could change the last bit.
        EXPECT_EQ(alone["peak_current_density_A_per_m2"], run.peak_current_density * 1e6);
        const ResultFigures& f = result.figures;
        EXPECT_EQ(alone["total_power_W"], f.total_power);
        EXPECT_EQ(alone["max_power_density_W_per_m2"], f.max_power_density * 1e6);
        // Asserted first, because the peak's position and current have a meaning only when a peak
        // was found.
        ASSERT_TRUE(f.hotspots.has_peak);
        EXPECT_EQ(alone["peak_current_density_location"]["x_m"], f.hotspots.peak.x_mm * 1e-3);
        EXPECT_EQ(alone["peak_current_density_location"]["pixel_current_A"], f.hotspots.peak.current);
        EXPECT_EQ(alone["hotspots"].size(), f.hotspots.spots.size());
        EXPECT_EQ(driver::read_file(dir + "/alone.dat"), driver::read_file(dir + "/here.dat"));
    }
    set_message_sink({});
}

// A sweep runs each line of its table in this one process; each summary in
// its JSON array, and each data file, is the single run's with the same
// options, figure for figure.
TEST(BatchTool, ASweepEqualsItsSingleRunsFigureForFigure) {
    const std::string dir = driver::make_temp_dir();
    const std::string board = write_holed_sheet(dir, "board.bmp", 30, 8);
    const std::string table = dir + "/sweep.csv";
    {
        // The inner block closes the stream, so the table is completely on disk before the tool
        // reads it.
        std::ofstream out(table);
        // Names with or without their dashes, spaces around values, a
        // blank line, a quoted value.
        out << "thickness, --temperature,solver,data\n"
               "0,20,cg,"
            << dir << "/sweep0.dat\n"
            << "\n3, 85.5 ,amg,\"" << dir << "/sweep1.dat\"\n"
            << "5,-10,cg," << dir << "/sweep2.dat\n";
    }
    // Options on the command line hold for the whole sweep, those in the table for one run. The
    // three runs therefore share board, thread count and number of hotspots.
    const Result sweep = run_tool(
        {board, "--threads", "1", "--hotspots", "2", "--sweep", table, "--json", dir + "/sweep.json"}, dir);
    ASSERT_EQ(sweep.status, 0) << sweep.out << sweep.err;
    const Json all = Json::parse(driver::read_file(dir + "/sweep.json"));
    ASSERT_TRUE(all.is_array());
    ASSERT_EQ(all.size(), 3u);

    // The table's lines written as command-line options, in the same order. -10 is joined to its
    // option by an equals sign, so that its minus cannot be read as the start of another option.
    const std::vector<std::string> rows[] = {{"--thickness", "0", "--temperature", "20", "--solver", "cg"},
                                             {"--thickness", "3", "--temperature", "85.5", "--solver", "amg"},
                                             {"--thickness", "5", "--temperature=-10", "--solver", "cg"}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::vector<std::string> args = {board,    "--threads",       "1",      "--hotspots",    "2",
                                         "--json", dir + "/one.json", "--data", dir + "/one.dat"};
        args.insert(args.end(), rows[k].begin(), rows[k].end());
        const Result one = run_tool(args, dir);
        ASSERT_EQ(one.status, 0) << one.err;
        // Apart from time and memory the whole documents are compared, so a setting that leaks
        // from one line of the sweep into the next shows up even if it does not change the
        // resistance.
        EXPECT_EQ(without_time(all[k]), without_time(Json::parse(driver::read_file(dir + "/one.json"))));
        EXPECT_EQ(driver::read_file(dir + "/sweep" + std::to_string(k) + ".dat"),
                  driver::read_file(dir + "/one.dat"));
    }
    // The runs differ: the sweep did not write one run three times.
    EXPECT_NE(all[0]["resistance_ohm"], all[2]["resistance_ohm"]);
    EXPECT_EQ(all[1]["settings"]["temperature_C"], 85.5);
}

// The table is checked completely before the first run starts. That matters because a sweep can
// take long: a mistake in the last line must not surface after the earlier runs are done, nor
// leave half of the output behind.
TEST(BatchTool, ASweepThatCannotRunEveryLineRunsNone) {
    const std::string dir = driver::make_temp_dir();
    const std::string board = write_strip(dir, 4, 2);
    const struct {
        const char* table;
        std::vector<std::string> extra;
        int status;
        const char* message;
    } cases[] = {
        {"thickness\n1\n99\n", {}, 64, "Error! Sweep run 2: --thickness"},
        {"thickness,temperature\n1\n", {}, 65, "Error! Sweep table line 2: 1 values for 2 columns"},
        {"json\nx.json\n", {}, 65, "Error! Sweep table line 1: --json is an option of the whole sweep"},
        {"thickness\n1\n",
         {"--data", "all.dat"},
         64,
         "Error! --data with --sweep would write every run to all.dat"},
        {"data\nsame.dat\nsame.dat\n", {}, 64, "Error! Sweep run 2 writes same.dat, as an earlier run does"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Opening for writing empties the file, so each case replaces the previous table, and the
        // temporary stream closes before the tool starts.
        std::ofstream(dir + "/table.csv") << c.table;
        std::vector<std::string> args = {board, "--sweep", dir + "/table.csv", "--json", dir + "/out.json"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = run_tool(args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // The summary's path is the same for each case, so this also fails if an earlier case had
        // written it.
        EXPECT_FALSE(exists(dir + "/out.json"));
        EXPECT_EQ(r.out, "");
    }
    // The table is an input: no output of the sweep or of a run overwrites it.
    const std::string table = "data\n" + dir + "/table.csv\n";
    std::ofstream(dir + "/table.csv") << table;
    // The first pass aims the summary at the table itself. The second uses a harmless summary
    // path, but the data column still names the table. Both are refused.
    for (const std::string& json : {dir + "/table.csv", dir + "/out.json"}) {
        const Result r = run_tool({board, "--sweep", dir + "/table.csv", "--json", json}, dir);
        EXPECT_EQ(r.status, 64);
        EXPECT_TRUE(contains(r.err, "is the --sweep file; it would be overwritten")) << r.err;
        // Shows that the refusal came before the table was opened for writing.
        EXPECT_EQ(driver::read_file(dir + "/table.csv"), table);
    }
}
