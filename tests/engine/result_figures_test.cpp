/*
 * Runs small boards through the engine and checks the figures it derives from the solved field:
 * power density, hotspots and the density limit. The board tests call analyse on an EngineTest,
 * then read state.result for the figures and state.record for the raw field, both of which
 * describe the latest run. Expected values come from energy balance, from a strip solvable by
 * hand, or from the geometry of necks cut by strip_with_necks. Two tests also call find_hotspots
 * directly, one of them on a hand-filled grid with no solve.
 */
#include "engine/result_figures.h"

#include "engine/messages.h"
#include "engine_fixture.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using fixture::Image;

namespace {

// A copper strip between a source column and a sink column, `height` rows
// high, narrowed to the given necks (first column, width in columns, rows
// kept, centred).
struct Neck {
    int column;
    int length;
    int rows;
};

// Starts from solid copper and blanks the cells above and below each neck. With height 21 and a
// neck of 7 rows, top is (21 - 7) / 2 = 7, so rows 7 to 13 stay; an odd difference leaves the
// extra blank row at the bottom. A neck must stay clear of the first and last columns, or it would
// erase pad cells.
std::vector<std::string> strip_with_necks(int width, int height, const std::vector<Neck>& necks) {
    std::vector<std::string> rows(static_cast<std::size_t>(height),
                                  std::string(static_cast<std::size_t>(width), '1'));
    for (auto& row : rows) {
        row.front() = 'S';
        row.back() = 'G';
    }
    for (const Neck& n : necks) {
        const int top = (height - n.rows) / 2;
        for (int y = 0; y < height; ++y)
            if (y < top || y >= top + n.rows)
                for (int x = n.column; x < n.column + n.length; ++x)
                    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '.';
    }
    return rows;
}

// Accepts one column beyond each end, because current crowds at the corners of a neck's mouth and
// the peak may sit just outside it. For columns 40 to 45 this allows 39 to 46.
bool within(const Hotspot& h, const Neck& n) {
    return h.column >= n.column - 1 && h.column <= n.column + n.length;
}

AnalysisSettings precise_settings() {
    AnalysisSettings s = fixture::settings();
    // A very small cutoff makes the solver iterate far enough for the tight relative tolerances
    // used below.
    s.cutoff = 1e-26;
    return s;
}

} // namespace

TEST(ResultFigures, PowerDensitySumsToSupplyPowerOnARandomBoard) {
    fixture::EngineTest state;
    // The fixed seed repeats the same board on each run with a given standard library.
    std::mt19937 random(5);
    const char pool[] = "11112233344..";
    // The pool holds 13 characters plus the terminating null, so sizeof is 14 and the last valid
    // index is 12.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof pool) - 2);
    std::vector<std::string> rows(14, std::string(18, '.'));
    for (auto& row : rows) {
        for (auto& c : row)
            c = pool[pick(random)];
        row.front() = 'S';
        row.back() = 'G';
    }
    const Image image = Image::from_rows(rows);
    for (int threads : {1, 2}) {
        const AnalysisSettings settings = fixture::mixed_settings(threads);
        CaptureLog log;
        const RunOutcome outcome = state.analyse(image, settings);
        ASSERT_TRUE(outcome.converged);
        ASSERT_TRUE(state.result.figures.valid);
        const double supply_power = settings.source_voltage * outcome.supply_current;
        ASSERT_GT(supply_power, 0.0);
        // Energy balance: all the power the supply delivers, V times I, must be dissipated in the
        // links.
        EXPECT_NEAR(state.result.figures.total_power, supply_power, 1e-9 * supply_power);
        // The field integrates to the same power over the pixel areas.
        const double area_mm2 = settings.pixel_x_um * settings.pixel_y_um * 1e-6;
        double field_sum = 0;
        // The sum runs over the whole array, so anything wrongly left in a cell without copper
        // would show up in it.
        for (double p : state.result.figures.power_density) {
            EXPECT_GE(p, 0.0);
            field_sum += p * area_mm2;
        }
        EXPECT_NEAR(field_sum, supply_power, 1e-9 * supply_power);
        EXPECT_GT(state.result.figures.max_power_density, 0.0);
        EXPECT_LE(state.result.figures.min_power_density, state.result.figures.max_power_density);
    }
}

TEST(ResultFigures, PowerDensityOfAUniformStrip) {
    // One row: N + 1 equal links of conductance G between V and 0, each
    // dissipating (V / (N + 1))^2 G, half in each of its cells.
    fixture::EngineTest state;
    const Image image = Image::from_rows({"S1111G"});
    AnalysisSettings settings = precise_settings();
    CaptureLog log;
    ASSERT_TRUE(state.analyse(image, settings).converged);
    // Read after the run, so it is the conductance that run used for a link between two material 1
    // cells.
    const double g = state.record.class_conductance_x[Material1];
    // Four copper cells between the pads make five links, so each one drops a fifth of the source
    // voltage.
    const double link_power = std::pow(settings.source_voltage / 5, 2) * g;
    const double area_mm2 = 1e-4; // 10 x 10 um
    const AnalysisGrid& grid = state.record.grid;
    // The source cell has a single link and so gets half of one link's power; the inner cells
    // below get two halves.
    EXPECT_NEAR(state.result.figures.power_density[static_cast<std::size_t>(cell_of_pixel(grid, 0, 0))],
                link_power / 2 / area_mm2, 1e-9 * link_power / area_mm2);
    for (int x = 1; x <= 4; ++x)
        EXPECT_NEAR(state.result.figures.power_density[static_cast<std::size_t>(cell_of_pixel(grid, x, 0))],
                    link_power / area_mm2, 1e-9 * link_power / area_mm2);
    EXPECT_NEAR(state.result.figures.total_power, 5 * link_power, 1e-9 * link_power);
}

TEST(ResultFigures, HotspotsOfNecks) {
    fixture::EngineTest state;
    const int width = 61, height = 21;
    const Neck wide{14, 6, 7}, narrow{40, 6, 3};
    // The right neck starts at 61 - 14 - 5 = 42, so columns 42 to 46 mirror columns 14 to 18 about
    // the centre column 30.
    const Neck left{14, 5, 5}, right{width - 14 - 5, 5, 5};
    CaptureLog log;

    {
        // The narrowest neck is spot 1, the wider one spot 2, the strip's
        // wide parts come after; no pixel is in two spots.
        const Image image = Image::from_rows(strip_with_necks(width, height, {wide, narrow}));
        ASSERT_TRUE(state.analyse(image, precise_settings()).converged);
        const auto& spots = state.result.figures.hotspots.spots;
        ASSERT_GE(spots.size(), 2u);
        EXPECT_TRUE(within(spots[0], narrow)) << spots[0].column;
        EXPECT_TRUE(within(spots[1], wide)) << spots[1].column;
        EXPECT_GT(spots[0].density, spots[1].density);
        for (std::size_t k = 1; k < spots.size(); ++k)
            EXPECT_LE(spots[k].density, spots[k - 1].density);
        // Spot 1 is the report's peak, at its pixel's centre.
        EXPECT_NEAR(spots[0].density, state.result.outcome.peak_current_density, 1e-9 * spots[0].density);
        EXPECT_DOUBLE_EQ(spots[0].current, state.result.outcome.max_pixel_current);
        // Pixels are 0.01 mm wide and the half puts the position at the centre: column 40 lies at
        // 0.405 mm.
        EXPECT_DOUBLE_EQ(spots[0].x_mm, (spots[0].column + 0.5) * 0.01);
        EXPECT_DOUBLE_EQ(spots[0].y_mm, (spots[0].row + 0.5) * 0.01);
        EXPECT_DOUBLE_EQ(spots[0].current,
                         value_at(state.record, spots[0].column, spots[0].row, FieldCurrentMagnitude));
    }
    {
        // Mirror-symmetric necks in series: two spots of equal density at
        // mirrored columns, ahead of everything else.
        const Image image = Image::from_rows(strip_with_necks(width, height, {left, right}));
        ASSERT_TRUE(state.analyse(image, precise_settings()).converged);
        const auto& spots = state.result.figures.hotspots.spots;
        ASSERT_GE(spots.size(), 2u);
        EXPECT_NEAR(spots[0].density, spots[1].density, 1e-6 * spots[0].density);
        // Rounding decides which neck comes first, so the checks below accept either. This sum of
        // 60 is what proves the spots are in different necks: two in the left one reach at most 19
        // + 19 = 38, two in the right one at least 41 + 41 = 82.
        EXPECT_EQ(spots[0].column + spots[1].column, width - 1);
        EXPECT_TRUE(within(spots[0], left) || within(spots[0], right));
        EXPECT_TRUE(within(spots[1], left) || within(spots[1], right));
        if (spots.size() > 2) {
            // Away from the necks the current spreads over 21 rows instead of 5, roughly a quarter
            // of the neck's mean density, which leaves ample room below 0.6.
            EXPECT_LT(spots[2].density, 0.6 * spots[1].density);
        }
    }
    {
        // A uniform strip is one spot however flat its density is.
        const Image image = Image::from_rows(strip_with_necks(30, 8, {}));
        ASSERT_TRUE(state.analyse(image, precise_settings()).converged);
        EXPECT_EQ(state.result.figures.hotspots.spots.size(), 1u);
    }
}

// A maximum at the solve's rounding level, as a dead end carries, is no
// spot; a small real one is.
TEST(ResultFigures, HotspotsLeaveOutRoundingNoise) {
    SimulationState s;
    s.grid.image_width = 9;
    s.grid.image_height = 3;
    ASSERT_EQ(allocate_grid(s), 0);
    const RunGeometry geometry{25e-6, 25e-6, 35e-6, 5.8e7};
    // One value on each side of hotspot_noise_fraction. The peak is set to 1.0, so each value is
    // also its own fraction of the peak.
    for (const double second : {1e-13, 1e-6}) {
        // Clears the whole grid, border included, so the second round keeps nothing from the
        // first.
        for (std::int32_t i = 0; i < s.grid.cell_count; ++i) {
            s.cell_class[i] = Material1;
            s.current_magnitude[i] = 0.0;
        }
        s.current_magnitude[cell_of_pixel(s.grid, 1, 1)] = 1.0;
        // Six columns from the peak with zeros between, so it is a separate local maximum and not
        // part of the first spot.
        s.current_magnitude[cell_of_pixel(s.grid, 7, 1)] = second;
        const HotspotSearch found =
            find_hotspots(s.grid, s.current_magnitude, s.cell_class, geometry, default_hotspot_count, 0);
        ASSERT_FALSE(found.spots.empty());
        EXPECT_EQ(found.spots[0].column, 1);
        EXPECT_EQ(found.spots.size(), second > hotspot_noise_fraction ? 2u : 1u) << second;
    }
}

TEST(ResultFigures, DensityLimitCountsPixelsAndSpots) {
    fixture::EngineTest state;
    const Neck wide{14, 6, 7}, narrow{40, 6, 3};
    const Image image = Image::from_rows(strip_with_necks(61, 21, {wide, narrow}));
    CaptureLog log;
    ASSERT_TRUE(state.analyse(image, precise_settings()).converged);
    const auto spots = state.result.figures.hotspots.spots;
    ASSERT_GE(spots.size(), 2u);
    // Pixel size and thickness are the same everywhere, so one ratio turns any pixel's current
    // into its density.
    const double per_ampere = spots[0].density / spots[0].current;

    struct Case {
        double limit;
        int spots_over;
    };
    const Case cases[] = {
        {(spots[0].density + spots[1].density) / 2, 1}, // only the narrow neck
        {spots[1].density * 0.999, 2},                  // both necks
        {spots[0].density * 1.001, 0},                  // kept
    };
    for (const Case& c : cases) {
        // Asks for a single spot while up to two exceed the limit, which shows that
        // spots_over_limit is counted apart from the length of the list.
        const HotspotSearch search =
            find_hotspots(state.record.grid, state.record.current_magnitude, state.record.cell_class,
                          state.result.figures.geometry, 1, c.limit);
        // Counts the pixels independently of the search; the loop bounds must match the 61 x 21
        // strip above.
        std::int64_t over = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 61; ++x)
                over += value_at(state.record, x, y, FieldCurrentMagnitude) * per_ampere > c.limit;
        EXPECT_EQ(search.spots_over_limit, c.spots_over) << c.limit;
        EXPECT_EQ(search.pixels_over_limit, over) << c.limit;
        EXPECT_EQ(search.spots.size(), 1u); // listed: as many as asked for
        // The largest excess belongs to the densest spot, and is 0 rather than negative when the
        // limit is kept.
        const double excess = c.spots_over > 0 ? spots[0].density - c.limit : 0.0;
        EXPECT_NEAR(search.largest_excess, excess, 1e-9 * c.limit);
    }

    // The run's log states the check when a limit is set.
    AnalysisSettings limited = precise_settings();
    // This limit lies between the two necks' densities, so the full run must report exactly one
    // spot over it.
    limited.figures.density_limit = cases[0].limit;
    state.analyse(image, limited);
    bool stated = false;
    for (const std::string& line : log.lines())
        stated = stated || line.find("EXCEEDED: ") != std::string::npos;
    EXPECT_TRUE(stated);
    EXPECT_EQ(state.result.figures.hotspots.spots_over_limit, 1);
}

TEST(ResultFigures, ReportedAfterTheReportOnlyWhenTheRunSucceeded) {
    fixture::EngineTest state;
    const Image image = Image::from_rows(strip_with_necks(20, 6, {}));
    CaptureLog log;
    ASSERT_TRUE(state.analyse(image, precise_settings()).converged);
    const auto& lines = log.lines();
    // Gives the index of the first line that begins with the text, or -1. It reads through the
    // reference to lines, so the checks after the second run depend on lines then showing that
    // run's log without the first run's.
    auto index_of = [&](const std::string& start) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int peak = index_of("  Peak current density");
    const int power = index_of("  Total dissipated power    = ");
    const int spot = index_of("  Hotspot  1: pixel (");
    // Only this index needs its own check for -1: each later comparison demands a larger index
    // than the one before, so a missing line fails it.
    ASSERT_GE(peak, 0);
    EXPECT_GT(power, peak);
    EXPECT_GT(spot, power);
    EXPECT_LT(spot, index_of("Finished in"));

    // A run that fails leaves no figures and logs none.
    AnalysisSettings failing = precise_settings();
    failing.max_iterations = 1;
    EXPECT_FALSE(state.analyse(image, failing).converged);
    // The state still held the successful run's figures, so these checks show that a failed run
    // clears them rather than leaving stale values.
    EXPECT_FALSE(state.result.figures.valid);
    EXPECT_TRUE(state.result.figures.hotspots.spots.empty());
    for (double p : state.result.figures.power_density)
        EXPECT_EQ(p, 0.0);
    EXPECT_EQ(index_of("  Hotspot"), -1);
    EXPECT_EQ(index_of("  Total dissipated power"), -1);
}
