#include "imaging/value_range.h"

#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "imaging/rendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
using Rgb = std::array<int, 3>;

// The value of rank ceil(fraction * n) by sorting, to check against.
double sorted_percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto n = static_cast<std::int64_t>(values.size());
    const std::int64_t rank = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(n))), 1, n);
    return values[static_cast<std::size_t>(rank - 1)];
}

struct Field {
    std::vector<double> values;
    std::vector<std::uint8_t> classes;
    std::vector<double> conductor_values; // finite values of conductor cells
    void add(double v, std::uint8_t cls) {
        values.push_back(v);
        classes.push_back(cls);
        if (cls >= Material1 && std::isfinite(v)) conductor_values.push_back(v);
    }
};

TEST(ConductorPercentile, EqualsTheSortedRankOnAwkwardFields) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    // A spread field with other classes and NaNs mixed in; one where most
    // values crowd into a sliver of the range below one far outlier (more
    // values in one bin than are gathered at once); one of few distinct values.
    Field spread, crowded, steps;
    for (int i = 0; i < 200000; ++i) {
        const std::uint8_t cls = i % 7 == 0 ? Substrate : i % 11 == 0 ? Source : Material1 + i % 4;
        spread.add(i % 997 == 0 ? nan_value : std::exp(8 * unit(random)) - 1, cls);
        crowded.add(1 + 1e-9 * unit(random), Material2);
        steps.add(std::floor(unit(random) * 3), Material1);
    }
    spread.add(1e300, Substrate); // not a conductor: ignored
    // Ends whose difference overflows, and a width of a few denormals.
    Field extreme;
    for (double v : {-1.7e308, 1.7e308, 0.0, 1.0, -3.0, 5e-324, 1e-323})
        extreme.add(v, Material3);
    Field tiny;
    for (int i = 0; i < 300; ++i)
        tiny.add(5e-324 * (i % 3), Material1);
    crowded.add(1e6, Material1);
    for (const Field* f : {&spread, &crowded, &steps, &extreme, &tiny}) {
        for (double fraction : {0.0, 0.5, 0.99, 0.999, 1.0}) {
            EXPECT_EQ(conductor_percentile(f->values.data(), f->classes.data(),
                                           static_cast<std::int64_t>(f->values.size()), fraction),
                      sorted_percentile(f->conductor_values, fraction))
                << "fraction " << fraction;
        }
    }
}

TEST(ConductorPercentile, NoConductorValueGivesNotANumber) {
    const double values[] = {1, 2, nan_value};
    const std::uint8_t classes[] = {Substrate, Source, Material1};
    EXPECT_TRUE(std::isnan(conductor_percentile(values, classes, 3, 0.99)));
    EXPECT_TRUE(std::isnan(conductor_percentile(values, classes, 3, 1.5)));
}

// The record, figures and picture the renders of this file share.
SimulationState board;
ResultFigures figures;
DisplayImage picture{};

// The results of a w x h board, every pixel a conductor, all fields at 0.
void make_board(int w, int h) {
    board.grid.image_width = w;
    board.grid.image_height = h;
    ASSERT_EQ(allocate_grid(board), 0);
    for (int i = 0; i < board.grid.cell_count; ++i) {
        board.current_magnitude[i] = board.current_x[i] = board.current_y[i] = 0;
        board.voltage[i] = 0;
        board.cell_class[i] = Substrate;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            board.cell_class[cell_of_pixel(board.grid, x, y)] = Material1;
    board.initial_voltage[Sink] = 0;
    board.initial_voltage[Source] = 1;
}

double& magnitude(int x, int y) {
    return board.current_magnitude[cell_of_pixel(board.grid, x, y)];
}

// Sets the extremes the run would have found from the conductor cells.
void record_extremes() {
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (int i = 0; i < board.grid.cell_count; ++i) {
        if (board.cell_class[i] < Material1) continue;
        low = std::min(low, board.current_magnitude[i]);
        high = std::max(high, board.current_magnitude[i]);
    }
    for (int f = 0; f < 3; ++f) {
        board.min_current[f] = low;
        board.max_current[f] = high;
    }
}

Rgb pixel(int x, int y) {
    unsigned char r = 1, g = 2, b = 3;
    EXPECT_EQ(read_display_pixel(picture, x, y, &r, &g, &b), 0);
    return {r, g, b};
}

int gray(int x, int y) {
    return pixel(x, y)[0];
}

// Renders the current density with a range; the full range again afterwards,
// for whatever renders next.
class RangedRendering : public ::testing::Test {
  protected:
    void TearDown() override { picture.range_choice = RangeChoice{}; }
    void render(int colormap, RangeChoice choice) {
        picture.range_choice = choice;
        ASSERT_EQ(render_result_pixels(picture, board, figures, OutputCurrentDensity, colormap), 0);
    }
};

// 100 cells from 0 to 0.99 and one hot corner pixel far above them.
TEST_F(RangedRendering, NinetyNinePercentSpreadsTheCellsBelowOneExtremePixel) {
    make_board(10, 10);
    for (int i = 0; i < 100; ++i)
        magnitude(i % 10, i / 10) = i / 100.0;
    magnitude(9, 9) = 1000; // replaces 0.99
    record_extremes();

    render(ColormapGray, {});
    EXPECT_LE(gray(8, 9), 1); // the full range leaves the cells dark
    EXPECT_EQ(gray(9, 9), 255);

    RangeChoice p99;
    p99.mode = RangePercentile99;
    render(ColormapGray, p99);
    EXPECT_EQ(picture.minimum, 0);
    EXPECT_EQ(picture.maximum, 0.98); // rank 99 of the 100 values
    EXPECT_TRUE(picture.clipped_high);
    EXPECT_FALSE(picture.clipped_low);
    EXPECT_EQ(gray(0, 0), 0);
    EXPECT_EQ(gray(9, 4), static_cast<int>(0.49 * 255 / 0.98));
    EXPECT_EQ(gray(8, 9), 255);
    EXPECT_EQ(gray(9, 9), 255); // above the range: the top colour
    render(ColormapDefault, p99);
    EXPECT_EQ(pixel(9, 9), (Rgb{255, 255, 255}));
}

TEST_F(RangedRendering, ManualRangeHoldsValuesOutsideItAtItsEnds) {
    make_board(4, 1);
    const double values[] = {-5, 0.25, 0.75, 40};
    for (int x = 0; x < 4; ++x)
        magnitude(x, 0) = values[x];
    record_extremes();
    RangeChoice manual;
    manual.mode = RangeManual;
    manual.minimum = 0.25;
    manual.maximum = 0.75;
    render(ColormapGray, manual);
    EXPECT_TRUE(picture.clipped_low);
    EXPECT_TRUE(picture.clipped_high);
    EXPECT_EQ(gray(0, 0), 0);
    EXPECT_EQ(gray(1, 0), 0);
    EXPECT_EQ(gray(2, 0), 255);
    EXPECT_EQ(gray(3, 0), 255);
    render(ColormapJet, manual);
    EXPECT_EQ(pixel(0, 0), (Rgb{0, 0, 0})); // Jet's bottom colour
    EXPECT_EQ(pixel(3, 0), (Rgb{255, 0, 0}));
    render(ColormapHot, manual);
    EXPECT_EQ(pixel(3, 0), (Rgb{255, 255, 255}));

    manual.minimum = 1; // not below the maximum: the full range
    manual.maximum = 1;
    render(ColormapGray, manual);
    EXPECT_EQ(picture.minimum, -5);
    EXPECT_EQ(picture.maximum, 40);
}

// Nine pixels at 1e-8 ... 1, one decade apart, and two zeros.
TEST_F(RangedRendering, DecadesShareTheScaleAndZeroIsTheBottomColour) {
    make_board(11, 1);
    for (int k = 0; k <= 8; ++k)
        magnitude(k, 0) = std::pow(10.0, k - 8);
    record_extremes(); // minimum 0 from the zeros at 9 and 10
    RangeChoice log;
    log.log = true;
    render(ColormapGray, log);
    EXPECT_TRUE(picture.log);
    EXPECT_DOUBLE_EQ(picture.minimum, 1e-8); // the smallest value above 0
    EXPECT_EQ(picture.maximum, 1);
    EXPECT_TRUE(picture.clipped_low);
    for (int k = 0; k <= 8; ++k)
        EXPECT_NEAR(gray(k, 0), k * 255 / 8.0, 1) << "decade " << k;
    EXPECT_EQ(gray(9, 0), 0);
    render(ColormapDefault, log);
    EXPECT_EQ(pixel(10, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(8, 0), (Rgb{255, 255, 255}));

    // A field without decades keeps its linear range.
    picture.range_choice = log;
    ASSERT_EQ(render_result_pixels(picture, board, figures, OutputVoltage, ColormapGray), 0);
    EXPECT_FALSE(picture.log);

    // Far below the top, the found lower end stops log_range_decades down.
    magnitude(0, 0) = 1e-30;
    record_extremes();
    render(ColormapGray, log);
    EXPECT_DOUBLE_EQ(picture.minimum, std::pow(10.0, -log_range_decades));
}

// The full range colours every cell, those outside the range and those not
// finite included, exactly as the colour functions do over the field's range.
TEST_F(RangedRendering, FullRendersTheFieldsOwnRangeByteForByte) {
    make_board(16, 8);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> spread(-0.5, 1.5);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            magnitude(x, y) = (x + y) % 13 == 0 ? nan_value : spread(random);
    for (int f = 0; f < 3; ++f) {
        board.min_current[f] = 0.1;
        board.max_current[f] = 0.9;
    }
    void (*const scales[])(double, const ColourRange&, unsigned char*) = {
        default_colour, gray_colour, jet_colour, hot_colour, cold_colour};
    const ColourRange range = make_colour_range(0.1, 0.9);
    for (int colormap = 0; colormap < colormap_count; ++colormap) {
        render(colormap, {});
        EXPECT_FALSE(picture.clipped_low || picture.clipped_high || picture.log);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                unsigned char expected[3];
                scales[colormap](magnitude(x, y), range, expected);
                ASSERT_EQ(pixel(x, y), (Rgb{expected[0], expected[1], expected[2]}))
                    << colormap_names[colormap] << " at " << x << "," << y;
            }
    }
}

} // namespace
