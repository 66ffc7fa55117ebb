/*
 * Checks the colours and layout of the pictures that render_result makes from a simulation's
 * result arrays. A rendering test sets up the shared board with make_results, writes chosen cells
 * through cell, renders, and reads the outcome back with pixel from the global display_image.
 * Board, figures and display_image outlive a single test, so a test that renders calls
 * make_results first instead of relying on what an earlier one left. Beyond colours, the tests pin
 * down which field and range an output kind picks, when a render is refused, and when the pixel
 * block is kept.
 */
#include "render/rendering.h"

#include "engine/result_figures.h"
#include "engine/simulation_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

using Rgb = std::array<int, 3>;

// The record and figures the renders of this file share.
SimulationState board;
// Only the power density test assigns to this, and it puts the earlier content back at its end.
ResultFigures figures;

// A checked grid for a w x h image with every result cell (border included) at fill.
void make_results(int w, int h, double fill = 0) {
    board.grid.image_width = w;
    board.grid.image_height = h;
    // The image size must be in the record before this call. ASSERT_ macros compile only in
    // functions returning void, and a failure here leaves this helper, not the test that called
    // it.
    ASSERT_EQ(allocate_grid(board), 0);
    ASSERT_NE(board.voltage, nullptr);
    for (int i = 0; i < board.grid.cell_count; ++i) {
        board.current_magnitude[i] = fill;
        board.current_x[i] = fill;
        board.current_y[i] = fill;
        board.voltage[i] = fill;
    }
    // Index 0 is the range of the magnitude, 1 of X and 2 of Y. Over 0 .. 1 a cell's value is also
    // its place on the scale, so tests can write fractions directly.
    for (int f = 0; f < 3; ++f) {
        board.min_current[f] = 0;
        board.max_current[f] = 1;
    }
    // Voltage pictures take their range from these two, so it is 0 .. 1 here too.
    board.initial_voltage[Sink] = 0;
    board.initial_voltage[Source] = 1;
}

// Takes picture coordinates and returns a reference for writing. The index follows the present
// board.grid, so the field must have been allocated for that grid.
double& cell(double* field, int x, int y) {
    return field[cell_of_pixel(board.grid, x, y)];
}

// Uses EXPECT_ because a function with a return value cannot use ASSERT_. If the read fails, the
// start values 1, 2, 3 come back, which no expected colour in these tests equals.
Rgb pixel(int x, int y) {
    unsigned char r = 1, g = 2, b = 3;
    EXPECT_EQ(read_display_pixel(display_image, x, y, &r, &g, &b), 0) << x << "," << y;
    return {r, g, b};
}

struct ScaleCase {
    int colormap;
    double value;
    Rgb expected;
};

// Every scale over the range 0 .. 1 through the whole render, one 1 x 1 picture per case.
TEST(Rendering, ColourScalesOverTheUnitRange) {
    // Channels are cut, not rounded: half of 255 is 127.5 and becomes 127, and Jet at 0.1 has
    // green 0.1 * 4 * 255 = 102. Gray at -0.5 is black, although the low 8 bits of -127 would be
    // 129, so values below the range need their own treatment.
    const ScaleCase cases[] = {
        {ColormapDefault, 1, {255, 255, 255}}, {ColormapDefault, 0.5, {255, 0, 0}},
        {ColormapDefault, 0.25, {0, 0, 191}},  {ColormapDefault, 0, {0, 0, 0}},
        {ColormapDefault, 0.875, {255, 255, 127}}, {ColormapDefault, 0.625, {255, 127, 0}},
        {ColormapJet, 1, {255, 0, 0}},         {ColormapJet, 0, {0, 0, 0}},
        {ColormapJet, 0.1, {0, 102, 255}},     {ColormapJet, 0.375, {0, 255, 127}},
        {ColormapJet, 0.625, {127, 255, 0}},   {ColormapGray, 1, {255, 255, 255}},
        {ColormapGray, -0.5, {0, 0, 0}},       {ColormapGray, 0.5, {127, 127, 127}},
        {ColormapGray, 2, {254, 254, 254}}, // above the range: the low 8 bits of 510
        {ColormapHot, 0.5, {255, 127, 0}},     {ColormapHot, 1, {255, 255, 255}},
        {ColormapHot, -0.1, {0, 0, 0}},        {ColormapCold, 1, {255, 255, 0}},
        {ColormapCold, 0.25, {0, 127, 96}},    {ColormapCold, 0, {0, 0, 0}},
        {9, 0.5, {255, 0, 0}}, // an unknown colormap renders as Default
    };
    make_results(1, 1);
    for (const ScaleCase& c : cases) {
        cell(board.current_magnitude, 0, 0) = c.value;
        // A null result ends the test here, since pixel would have no picture to read.
        ASSERT_NE(render_result(board, figures, OutputCurrentDensity, c.colormap), nullptr);
        EXPECT_EQ(pixel(0, 0), c.expected) << "colormap " << c.colormap << ", value " << c.value;
    }
}

void set_all_ranges(double minimum, double maximum) {
    for (int f = 0; f < 3; ++f) {
        board.min_current[f] = minimum;
        board.max_current[f] = maximum;
    }
}

// The pair map draws from X and Y and the other scales from the magnitude, so a loop over all
// colormaps needs the value in all three fields. The voltage stays as it was.
void set_cell_everywhere(double value) {
    cell(board.current_magnitude, 0, 0) = value;
    cell(board.current_x, 0, 0) = value;
    cell(board.current_y, 0, 0) = value;
}

// Cells without a value to show, and a range without width, are black in every scale.
TEST(Rendering, UndefinedValuesAndAnEmptyRangeAreBlack) {
    struct Case {
        double value, minimum, maximum;
    };
    // The last range, 0 .. 1e-320, is not empty, but its reciprocal is beyond the largest double
    // and becomes infinite, so it has to count as having no width. A NaN limit leaves no usable
    // range either.
    const Case cases[] = {
        {nan_value, 0, 1},  {inf_value, 0, 1}, {-inf_value, 0, 1}, {0.5, 0.5, 0.5},
        {1, 0.5, 0.5},      {0, 0.5, 0.5},     {0.5, 0, nan_value}, {0.5, 0, 1e-320},
    };
    make_results(1, 1);
    for (const Case& c : cases) {
        set_cell_everywhere(c.value);
        set_all_ranges(c.minimum, c.maximum);
        // Starts at ColormapPair so that the pair map is covered along with the scales of the
        // chooser.
        for (int colormap = ColormapPair; colormap < colormap_count; ++colormap) {
            ASSERT_NE(render_result(board, figures, OutputCurrentDensity, colormap), nullptr);
            EXPECT_EQ(pixel(0, 0), (Rgb{0, 0, 0}))
                << "colormap " << colormap << ", value " << c.value << ", range " << c.minimum << ".." << c.maximum;
        }
    }

    // Voltage of a 0 V source: zero range.
    cell(board.voltage, 0, 0) = 0;
    board.initial_voltage[Source] = 0;
    ASSERT_NE(render_result(board, figures, OutputVoltage, ColormapJet), nullptr);
    EXPECT_EQ(pixel(0, 0), (Rgb{0, 0, 0}));
}

// Far outside the range a channel leaves the 32-bit integers: it is 0, never an undefined conversion.
TEST(Rendering, ChannelsBeyondTheIntegerRangeAreZero) {
    // Only the channel that overflows drops to 0; those already full stay at 255. The value 8.5e6
    // is just large enough, as 8.5e6 * 255 = 2167500000 exceeds the largest int, 2147483647.
    const ScaleCase cases[] = {
        {ColormapPair, 1e300, {0, 0, 0}},      {ColormapDefault, 1e300, {255, 255, 0}},
        {ColormapGray, 1e300, {0, 0, 0}},      {ColormapJet, 1e300, {255, 0, 0}},
        {ColormapHot, 1e300, {255, 255, 0}},   {ColormapCold, 1e300, {0, 255, 0}},
        {ColormapGray, -1e300, {0, 0, 0}},     {ColormapDefault, 8.5e6, {255, 255, 0}},
    };
    make_results(1, 1);
    set_all_ranges(0, 1);
    for (const ScaleCase& c : cases) {
        set_cell_everywhere(c.value);
        ASSERT_NE(render_result(board, figures, OutputCurrentDensity, c.colormap), nullptr);
        EXPECT_EQ(pixel(0, 0), c.expected) << "colormap " << c.colormap << ", value " << c.value;
    }
    // The fraction is dropped before the limit matters: this becomes 2147483647, which still fits
    // and has 255 in its low 8 bits. The value 2147483648.0 below no longer fits.
    EXPECT_EQ(colour_channel(2147483647.9), 255);
    EXPECT_EQ(colour_channel(-2147483648.9), 0);
    EXPECT_EQ(colour_channel(-1.5), 255); // -1: low 8 bits
    EXPECT_EQ(colour_channel(2147483648.0), 0);
    EXPECT_EQ(colour_channel(nan_value), 0);
}

TEST(Rendering, PairMapChannelsAreSeparate) {
    const ColourRange range = make_colour_range(0, 1);
    unsigned char rgb[3];
    // The first value drives green and the second red, so a NaN in the first must leave red at its
    // full 255.
    pair_colour(nan_value, 1, range, rgb);
    EXPECT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), (Rgb{255, 0, 0}));
    // A quarter of the range gives 127, where a linear scale would give 63 (0.25 * 255 = 63.75).
    // The infinite second value blanks red alone.
    pair_colour(0.25, inf_value, range, rgb);
    EXPECT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), (Rgb{0, 127, 0}));
}

// Picture pixel (x, y) comes from cell (x + 1, y + 1); the border is never read.
TEST(Rendering, PictureLayoutFollowsTheGridInterior) {
    // The NaN fill stays in the border, and NaN is painted black, so a pixel taken from a border
    // cell would show up as 0 instead of its grey level.
    make_results(3, 2, nan_value);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            cell(board.current_magnitude, x, y) = (y * 3 + x + 1) / 10.0;
    Fl_RGB_Image* image = render_result(board, figures, OutputCurrentDensity, ColormapGray);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, display_toolkit_image);
    EXPECT_EQ(image->w(), 3);
    EXPECT_EQ(image->h(), 2);
    EXPECT_EQ(image->d(), 3);
    // An ld of 0 tells FLTK that the rows follow each other without padding, which must match how
    // the pixels are stored.
    EXPECT_EQ(image->ld(), 0);
    // The toolkit image points into the block of display_image and holds no copy, so the block has
    // to live as long as the image is shown.
    EXPECT_EQ(image->data()[0], reinterpret_cast<const char*>(display_image.pixels));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Repeats the arithmetic of the fill above, so both sides round alike: pixel (1, 1)
            // holds 0.5 and gives 127.
            const int level = static_cast<int>((y * 3 + x + 1) / 10.0 * 255);
            EXPECT_EQ(pixel(x, y), (Rgb{level, level, level})) << x << "," << y;
        }
}

TEST(Rendering, OutputKindChoosesFieldRangeAndScale) {
    make_results(2, 1);
    // Pixel 0: X = 1, Y = 0.25; pixel 1: a source cell at 5 V next to nothing.
    cell(board.current_x, 0, 0) = 1;
    cell(board.current_y, 0, 0) = 0.25;
    cell(board.current_magnitude, 0, 0) = 0.5;
    // X and Y get different maxima, so the maximum reported further down tells which range was
    // picked.
    board.min_current[1] = 0, board.max_current[1] = 1;
    board.min_current[2] = 0, board.max_current[2] = 0.25;
    cell(board.voltage, 0, 0) = 0;
    cell(board.voltage, 1, 0) = 5;
    board.initial_voltage[Source] = 5;

    ASSERT_NE(render_result(board, figures, OutputCurrentXvsY, ColormapGray), nullptr);
    // X = 1 fills green. Red is 127, what the pair map gives for 0.25 over 0 .. 1; scaled over Y's
    // own maximum of 0.25 it would be 255.
    EXPECT_EQ(pixel(0, 0), (Rgb{127, 255, 0}));
    // X vs Y has its own map and ignores the requested Gray. The magnitude is what gets recorded
    // as its source field.
    EXPECT_EQ(display_image.colormap, ColormapPair);
    EXPECT_EQ(display_image.source_field, board.current_magnitude);

    ASSERT_NE(render_result(board, figures, OutputCurrentDensity, ColormapGray), nullptr);
    EXPECT_EQ(pixel(0, 0), (Rgb{127, 127, 127}));
    EXPECT_EQ(display_image.colormap, ColormapGray);

    ASSERT_NE(render_result(board, figures, OutputVoltage, ColormapDefault), nullptr);
    EXPECT_EQ(pixel(0, 0), (Rgb{0, 0, 0}));       // sink
    EXPECT_EQ(pixel(1, 0), (Rgb{255, 255, 255})); // source
    EXPECT_EQ(display_image.source_field, board.voltage);
    EXPECT_EQ(display_image.minimum, 0);
    EXPECT_EQ(display_image.maximum, 5);

    struct KindCase {
        int kind;
        const double* field;
        double maximum;
    };
    const KindCase kinds[] = {
        {OutputCurrentDensityX, board.current_x, 1},
        {OutputCurrentDensityY, board.current_y, 0.25},
        {7, board.current_magnitude, board.max_current[0]}, // unknown: as current density
        {-1, board.current_magnitude, board.max_current[0]},
    };
    for (const KindCase& k : kinds) {
        ASSERT_NE(render_result(board, figures, k.kind, ColormapDefault), nullptr);
        EXPECT_EQ(display_image.source_field, k.field) << k.kind;
        EXPECT_EQ(display_image.maximum, k.maximum) << k.kind;
    }
    // The loop ended with the unknown kind -1, so this is the magnitude picture.
    EXPECT_EQ(pixel(0, 0), (Rgb{255, 0, 0})); // magnitude 0.5 in Default
}

TEST(Rendering, ReadDisplayPixelStaysInsideThePicture) {
    make_results(4, 3, 1);
    ASSERT_NE(render_result(board, figures, OutputCurrentDensity, ColormapDefault), nullptr);
    // In rows of 4 pixels, (4, 0) has the same running index as (0, 1), so a check of the index
    // alone would let it through; x and y need separate checks.
    const int outside[][2] = {{4, 0}, {0, 3}, {-1, 0}, {0, -1}, {4, 3}};
    for (const auto& p : outside) {
        unsigned char r = 1, g = 2, b = 3;
        EXPECT_EQ(read_display_pixel(display_image, p[0], p[1], &r, &g, &b), -1) << p[0] << "," << p[1];
        // A refused read leaves the caller's three bytes alone.
        EXPECT_EQ((Rgb{r, g, b}), (Rgb{1, 2, 3}));
    }
    EXPECT_EQ(pixel(3, 2), (Rgb{255, 255, 255}));
}

// A picture sized from an image that was not checked yet, or missing result
// arrays, must not be rendered from the grid of another image.
TEST(Rendering, RefusesWhenTheGridDoesNotMatchTheImage) {
    make_results(4, 3, 1);
    ASSERT_NE(render_result(board, figures, OutputCurrentDensity, ColormapDefault), nullptr);

    // 3 x 4 and 6 x 2 have the same 12 pixels as the checked 4 x 3 grid, so comparing pixel counts
    // would not be enough.
    const int sizes[][2] = {{5, 3}, {4, 2}, {3, 4}, {6, 2}};
    for (const auto& size : sizes) {
        board.grid.image_width = size[0]; // opened, not checked
        board.grid.image_height = size[1];
        EXPECT_EQ(render_result(board, figures, OutputCurrentDensity, ColormapDefault), nullptr)
            << size[0] << "x" << size[1];
        // A refusal also drops the earlier picture, so nothing stale stays readable.
        EXPECT_EQ(display_image.pixels, nullptr);
        EXPECT_EQ(display_toolkit_image, nullptr);
        EXPECT_EQ(display_image.source_field, nullptr);
        unsigned char r, g, b;
        EXPECT_EQ(read_display_pixel(display_image, 0, 0, &r, &g, &b), -1);
    }

    // The loop left another size in the record; this restores a matching grid, so that the missing
    // arrays are the sole reason for the next refusal.
    make_results(4, 3, 1);
    free_grid(board);
    EXPECT_EQ(render_result(board, figures, OutputVoltage, ColormapDefault), nullptr);
    EXPECT_EQ(display_image.width, 0);
}

// A refresh at the same size renders into the block it already has; a
// picture of another size gets a block of its own size.
TEST(Rendering, RefreshAtTheSameSizeKeepsThePictureBlock) {
    make_results(4, 3, 0.5);
    ASSERT_NE(render_result(board, figures, OutputCurrentDensity, ColormapGray), nullptr);
    const unsigned char* const block = display_image.pixels;
    ASSERT_EQ(allocate_display_image(board), 0); // kept as it is, pixels and all
    EXPECT_EQ(display_image.pixels, block);
    EXPECT_EQ(pixel(0, 0), (Rgb{127, 127, 127}));
    // All fields hold 0.5 over 0 .. 1, so this picture looks like the last one; source_field is
    // what shows that it was rendered anew.
    ASSERT_NE(render_result(board, figures, OutputVoltage, ColormapGray), nullptr);
    EXPECT_EQ(display_image.pixels, block);
    EXPECT_EQ(display_image.source_field, board.voltage);
    EXPECT_EQ(pixel(3, 2), (Rgb{127, 127, 127}));

    // 5 x 2 needs fewer pixels than 4 x 3, yet the picture must take the new size. The address is
    // not compared, since an allocator may hand out the same one again.
    make_results(5, 2, 1);
    Fl_RGB_Image* image = render_result(board, figures, OutputCurrentDensity, ColormapGray);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->w(), 5);
    EXPECT_EQ(image->h(), 2);
    EXPECT_EQ(pixel(4, 1), (Rgb{255, 255, 255}));
}

TEST(Rendering, ChooserTexts) {
    const std::string kinds[] = {"Current density", "Current density X", "Current density Y", "Current X vs Y",
                                 "Voltage", "Power density"};
    const std::string maps[] = {"Default", "Gray", "Jet", "Hot", "Cold"};
    // The bound is the count of the module, not the size of the local array, so a new kind or
    // colormap needs its text added here as well.
    for (int i = 0; i < output_kind_count; ++i) EXPECT_EQ(output_kind_names[i], kinds[i]);
    for (int i = 0; i < colormap_count; ++i) EXPECT_EQ(colormap_names[i], maps[i]);
}

} // namespace

// The power density is shown only from the figures of a run that succeeded on
// this grid, over their range.
TEST(Rendering, PowerDensityOnlyFromTheFiguresOfTheGrid) {
    make_results(4, 3, 0.5);
    ResultFigures& f = figures;
    const ResultFigures kept = f;
    f = ResultFigures{};
    EXPECT_EQ(render_result(board, figures, OutputPowerDensity, ColormapGray), nullptr)
        << "no run has figures";

    f.valid = true;
    // Holds one value per grid cell, border included, which lets cell index it like the arrays of
    // the board.
    f.power_density.assign(static_cast<std::size_t>(board.grid.cell_count), 0.0);
    cell(f.power_density.data(), 1, 1) = 2.0;
    cell(f.power_density.data(), 2, 1) = 1.0;
    f.min_power_density = 0.0;
    f.max_power_density = 2.0;
    ASSERT_NE(render_result(board, figures, OutputPowerDensity, ColormapGray), nullptr);
    EXPECT_EQ(display_image.source_field, f.power_density.data());
    EXPECT_EQ(pixel(1, 1), (Rgb{255, 255, 255}));
    // 1.0 in the range 0 .. 2 is half way, hence 127.
    EXPECT_EQ(pixel(2, 1), (Rgb{127, 127, 127}));
    EXPECT_EQ(pixel(0, 0), (Rgb{0, 0, 0}));

    // Figures of another grid (a larger image checked since) are refused.
    make_results(5, 3, 0.5);
    // The figures are still marked valid but have the cell count of the 4 x 3 grid, so the flag
    // alone cannot decide.
    EXPECT_EQ(render_result(board, figures, OutputPowerDensity, ColormapGray), nullptr);
    f = kept;
}
