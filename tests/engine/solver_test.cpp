/*
 * The tests run the engine on small pixel images and compare voltages, currents, log lines and
 * hook counts with figures obtained another way: by hand, by a dense linear solve, or by a plainly
 * written iteration. Images are given as rows of characters, where S is held at the source
 * voltage, G at 0 V, the digits 1 to 4 are materials and a dot is a hole. A test calls analyse on
 * its fixture, then reads the returned outcome and the grid arrays left in state.record. The
 * handshake flags and the HookCounter counts are shared by the whole process, so a test that
 * changes them has to leave them fit for the next one.
 */
#include "engine/cg_solver.h"
#include "engine/network.h"
#include "engine/run.h"

#include "engine/conductance.h"
#include "engine/messages.h"
#include "engine/result_figures.h"
#include "engine_fixture.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

using fixture::HookCounter;
using fixture::Image;

namespace {

// Scales the error by the larger magnitude, so the order of the arguments does not matter. Two
// zeros give 0/0, which is NaN, and then an EXPECT_LT on the result fails; at least one value has
// to be nonzero.
double relative_difference(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)); }

} // namespace

TEST(Solver, PixelIndexRunsColumnByColumn) {
    fixture::EngineTest state;
    const Image image(3, 2);
    image.load(state.record);
    ASSERT_EQ(allocate_grid(state.record), 0);
    // Neighbours in a column differ by 5 and neighbours in a row by 1, so the grid is 5 cells wide
    // for 3 pixels: one border cell on each side. With a border row above as well, the first pixel
    // is cell 1 * 5 + 1 = 6.
    EXPECT_EQ(pixel_cells_by_column(state.record.grid), (std::vector<std::int32_t>{6, 11, 7, 12, 8, 13}));
}

TEST(Solver, SingleConductorCell) {
    fixture::EngineTest state;
    struct Case {
        std::vector<std::string> rows;
        int iterations;
        double voltage; // of the material cell, in units of V
    };
    // With equal links the middle cell settles at the mean of its connected neighbours. At 3 V the
    // first case gives (3 + 3 + 0) / 3 = 2 V and the second (3 + 0) / 2 = 1.5 V.
    const Case cases[] = {
        {{"S1G", ".S."}, 1, 2.0 / 3}, // source left and below, sink right
        {{"S1G"}, 0, 0.5},            // the start voltage V/2 is already exact
    };
    for (const Case& c : cases) {
        const Image image = Image::from_rows(c.rows);
        CaptureLog log;
        AnalysisSettings settings = fixture::settings();
        settings.source_voltage = 3.0;
        const RunOutcome outcome = state.analyse(image, settings);
        EXPECT_EQ(outcome.iterations, c.iterations);
        EXPECT_NEAR(value_at(state.record, 1, 0, FieldVoltage), c.voltage * 3.0, 1e-12);
        EXPECT_TRUE(outcome.converged);
        EXPECT_FALSE(log.contains("Simulation failed/aborted"));
    }
}

TEST(Solver, IterationLimitRunsLimitPlusTwoIterations) {
    fixture::EngineTest state;
    // A long strip needs far more iterations than any limit below.
    const Image image = Image::from_rows({"S" + std::string(60, '1') + "G"});
    // The limit is not an exact count of the loop's passes: limit 0 still reports progress twice
    // and limit 5 seven times.
    for (int limit : {0, 1, 5}) {
        // The counts are static members, so the expectations below need a new HookCounter, and
        // with it a new count, for each limit.
        HookCounter hooks;
        CaptureLog log;
        AnalysisSettings settings = fixture::settings();
        settings.max_iterations = limit;
        const RunOutcome outcome = state.analyse(image, settings);
        // A failed run reports -1 here and not the number of iterations it did before giving up.
        EXPECT_EQ(outcome.iterations, -1);
        EXPECT_EQ(HookCounter::progress_values.load(), limit + 2) << "limit " << limit;
        EXPECT_EQ(HookCounter::progress_resets.load(), 1);
        EXPECT_EQ(log.lines()[0], "  Total iteration count     = -1\n");
        EXPECT_EQ(log.lines()[1], outcome.failure_reason);
        EXPECT_EQ(log.lines()[2], "Simulation failed/aborted");
        EXPECT_EQ(outcome.failure, RunFailure::IterationLimit);
        EXPECT_EQ(handshake.analysis_running.load(), 0);
    }
}

// A strip one pixel high: source column, N material 1 pixels, sink column.
// The chain has N + 1 links of G_x between the fixed potentials.
TEST(Solver, StripCurrentAndReportLines) {
    fixture::EngineTest state;
    HookCounter hooks;
    const int n = 10;
    const Image image = Image::from_rows({"S" + std::string(n, '1') + "G"});
    AnalysisSettings settings = fixture::settings();
    settings.source_voltage = 2.0;
    settings.pixel_x_um = 20.0; // G_x = sigma * dy * t / dx = sigma * t / 2
    CaptureLog log;
    const RunOutcome outcome = state.analyse(image, settings);
    ASSERT_TRUE(outcome.converged);

    const double t = settings.layer_thickness_m;
    // The conductivity 58e6 S/m times the cross-section dy * t over the length dx, with dy = 10 um
    // and dx = 20 um. Unequal sides make a mix-up of dx and dy show in the result.
    const double gx = 58e6 * 10e-6 * t / 20e-6;
    // With n = 10 there are 11 equal links in series across 2 V, so each one drops 2/11 V.
    const double current = 2.0 / (n + 1) * gx;
    EXPECT_LT(relative_difference(outcome.supply_current, current), 1e-9);
    EXPECT_LT(relative_difference(outcome.resistance, (n + 1) / gx), 1e-9);
    // Interior pixels carry the full current; the end pixels have one link.
    EXPECT_LT(relative_difference(outcome.max_pixel_current, current), 1e-9);
    // The source pixel's x current is only half of this, yet the minimum is the full current: the
    // fixed end pixels do not count towards it.
    EXPECT_LT(relative_difference(outcome.min_pixel_current, current), 1e-9);
    // The last factor, 1e-6, turns A/m^2 into MA/m^2.
    EXPECT_LT(relative_difference(outcome.peak_current_density, current / (20e-6 * t) * 1e-6), 1e-9);
    // A pixel's x current is the mean over its left and right links. The source pixel has nothing
    // on its left, which leaves (0 + current) / 2.
    EXPECT_NEAR(value_at(state.record, 0, 0, FieldCurrentX), current / 2, 1e-9 * current);

    const std::vector<std::string>& lines = log.lines();
    // After the report: the result figures, the time and the separator.
    const std::vector<std::string> figures = result_figure_lines(state.result.figures);
    // Six report lines come first, then the figures, then two closing lines. This has to be an
    // ASSERT because the indexing below relies on the size.
    ASSERT_EQ(lines.size(), 8u + figures.size());
    EXPECT_EQ(lines[0], format_message("  Total iteration count     = %i\n", outcome.iterations));
    EXPECT_EQ(lines[1], format_message("  Total supply current      = %14.7g  A", outcome.supply_current));
    EXPECT_EQ(lines[2], format_message("  Effective DC resistance   = %14.7g  Ohms", outcome.resistance));
    EXPECT_EQ(lines[3], format_message("  Maximal pixel current     = %14.7g  A", outcome.max_pixel_current));
    EXPECT_EQ(lines[4], format_message("  Minimum pixel current     = %14.7g  A", outcome.min_pixel_current));
    EXPECT_EQ(lines[5], format_message("  Peak current density      = %14.7g  MA/m^2", outcome.peak_current_density));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end() - 2), figures);
    EXPECT_EQ(lines[lines.size() - 2], format_message("Finished in %f s", outcome.elapsed_seconds));
    EXPECT_EQ(lines.back(), "-----------------------------------");
    // The number is padded to 14 characters, and the unit with its two leading spaces adds 6.
    EXPECT_EQ(lines[2].size(), std::string("  Effective DC resistance   = ").size() + 14 + 6);

    // The hooks: started, progress, reset, success, end; every one under the lock.
    EXPECT_EQ(HookCounter::run_starts.load(), 1);
    EXPECT_EQ(HookCounter::progress_starts.load(), 1);
    // One progress call is made for each iteration, so a converged run has as many calls as it
    // reports iterations.
    EXPECT_EQ(HookCounter::progress_values.load(), outcome.iterations);
    EXPECT_EQ(HookCounter::progress_resets.load(), 1);
    EXPECT_EQ(HookCounter::run_successes.load(), 1);
    EXPECT_EQ(HookCounter::run_ends.load(), 1);
    EXPECT_EQ(HookCounter::locks.load(), HookCounter::unlocks.load());
    EXPECT_EQ(handshake.analysis_running.load(), 0);
}

TEST(Solver, PeakDensityUsesThePixelWidthOfTheRun) {
    fixture::EngineTest state;
    const Image image = Image::from_rows({"S111G"});
    CaptureLog log;
    AnalysisSettings settings = fixture::settings();
    settings.pixel_x_um = 40.0;
    const RunOutcome outcome = state.analyse(image, settings);
    ASSERT_TRUE(outcome.converged);
    const double t = settings.layer_thickness_m;
    // Both sides come from the same run, so the solver's own error cancels out and the tolerance
    // can be far tighter than the 1e-9 used against theory.
    EXPECT_LT(
        relative_difference(outcome.peak_current_density, outcome.max_pixel_current / (40e-6 * t) * 1e-6),
        1e-12);
}

namespace {

// A random image with every material, holes and unknown colours, and its
// network solved by dense Gaussian elimination.
struct Reference {
    std::vector<std::string> rows;
    std::vector<double> voltage; // per pixel, row by row
    // The net current that leaves all S pixels, in A.
    double supply_current;
};

// Draws each pixel from a pool in which repeated characters set the odds: 6 in 21 for material 1,
// but 1 in 21 for S. A seed gives the same image on every run with one standard library; another
// library may map the random numbers differently.
std::vector<std::string> random_rows(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    const char pool[] = "1111112223334444..?SG";
    // The size of pool counts the terminating zero and the upper bound is inclusive, hence 2 less:
    // 22 - 2 = 20 is the index of the last character.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof pool) - 2);
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    for (auto& row : rows)
        for (auto& c : row) c = pool[pick(random)];
    // Two opposite corners are fixed so that every image has a source and a sink. A conducting
    // path between them is still a matter of the seed.
    rows[0][0] = 'S';
    rows[static_cast<std::size_t>(height - 1)][static_cast<std::size_t>(width - 1)] = 'G';
    return rows;
}

// Finds the exact voltages without the engine. It floods outwards from the fixed pixels to number
// the unknowns, writes one current balance for each, eliminates, and finally adds up the current
// out of the source. The rows must not be empty and must have equal lengths. The work grows with
// the cube of the number of unknowns, so images have to stay small.
Reference solve_reference(const std::vector<std::string>& rows, const AnalysisSettings& settings) {
    const int width = static_cast<int>(rows[0].size());
    const int height = static_cast<int>(rows.size());
    const double v = settings.source_voltage;
    const double t = settings.layer_thickness_m;
    const double dx = settings.pixel_x_um * 1e-6;
    const double dy = settings.pixel_y_um * 1e-6;
    // Fixed pixels conduct like material 1, and any character that is not a conductor gives 0. The
    // coefficient is in thousandths per degree, counted from 20 degrees: a coefficient of 4 at 70
    // degrees scales the conductivity by 1 - 4 * 50 / 1000 = 0.8.
    auto sigma_of = [&](char c) {
        int k = -1;
        if (c == 'S' || c == 'G' || c == '1') k = 0;
        if (c >= '2' && c <= '4') k = c - '1';
        if (k < 0) return 0.0;
        return (1 - settings.temperature_coefficient[k] * (settings.temperature_c - 20) / 1000) *
               settings.conductivity[k] * 1e6;
    };
    auto at = [&](int x, int y) { return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; };
    // Half cells in series; the same material is one whole cell.
    auto link = [&](int x0, int y0, int x1, int y1) {
        // This test has to come first because at() does no range check. Thanks to it, callers can
        // pass coordinates one step outside the image and simply get no link.
        if (x1 < 0 || y1 < 0 || x1 >= width || y1 >= height) return 0.0;
        const bool horizontal = y0 == y1;
        const double s0 = sigma_of(at(x0, y0));
        const double s1 = sigma_of(at(x1, y1));
        const double shape = horizontal ? dy * t / dx : dx * t / dy;
        if (s0 == 0 || s1 == 0) return 0.0;
        const double g0 = s0 * shape;
        const double g1 = s1 * shape;
        // Conductances of 1 and 3 give 1 / (0.5 + 0.1667) = 1.5, and two equal ones give back
        // their own value.
        return 1.0 / (0.5 / g0 + 0.5 / g1);
    };
    // The four neighbours in the order right, left, down, up.
    const int dxs[4] = {1, -1, 0, 0};
    const int dys[4] = {0, 0, 1, -1};

    const int pixels = width * height;
    // Substrate is at 0 V; a conductor island that no fixed pixel reaches
    // keeps its start voltage V/2.
    std::vector<double> voltage(static_cast<std::size_t>(pixels), 0.0);
    for (int p = 0; p < pixels; ++p)
        if (sigma_of(at(p % width, p / width)) != 0) voltage[static_cast<std::size_t>(p)] = v / 2;
    // Stays -1 for a pixel without an equation of its own: a hole, a fixed pixel or part of an
    // island.
    std::vector<int> unknown(static_cast<std::size_t>(pixels), -1);
    // The unknowns are the conductor pixels that a fixed pixel reaches.
    std::queue<int> pending;
    std::vector<bool> reached(static_cast<std::size_t>(pixels), false);
    // All fixed pixels start the flood together. They are marked as reached here, so the loop
    // below never gives them a number.
    for (int p = 0; p < pixels; ++p) {
        const char c = at(p % width, p / width);
        if (c == 'S' || c == 'G') {
            voltage[static_cast<std::size_t>(p)] = c == 'S' ? v : 0.0;
            reached[static_cast<std::size_t>(p)] = true;
            pending.push(p);
        }
    }
    int n = 0;
    // Islands must stay out of the equations. Their rows would sum to zero, which fixes no voltage
    // level, and the elimination would meet a zero pivot.
    while (!pending.empty()) {
        const int p = pending.front();
        pending.pop();
        for (int d = 0; d < 4; ++d) {
            const int x = p % width + dxs[d];
            const int y = p / width + dys[d];
            // Checked before q is formed: one step beyond the right edge, q would be the first
            // pixel of the next row.
            if (link(p % width, p / width, x, y) == 0) continue;
            const int q = y * width + x;
            if (reached[static_cast<std::size_t>(q)]) continue;
            reached[static_cast<std::size_t>(q)] = true;
            // Numbers are handed out in the order of the flood, so an unknown's index says nothing
            // about its place in the image.
            unknown[static_cast<std::size_t>(q)] = n++;
            pending.push(q);
        }
    }

    // One row for each unknown, with the right-hand side kept as an extra column n.
    std::vector<std::vector<double>> a(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n + 1), 0.0));
    for (int p = 0; p < pixels; ++p) {
        const int i = unknown[static_cast<std::size_t>(p)];
        if (i < 0) continue;
        auto& row = a[static_cast<std::size_t>(i)];
        // Each row states that the currents g * (own voltage - neighbour voltage) sum to zero. A
        // pixel between 3 V and 0 V with two links of 1 gets 2 on the diagonal and 3 on the right,
        // hence 1.5 V.
        for (int d = 0; d < 4; ++d) {
            const int x = p % width + dxs[d];
            const int y = p / width + dys[d];
            const double g = link(p % width, p / width, x, y);
            if (g == 0) continue;
            const int q = y * width + x;
            row[static_cast<std::size_t>(i)] += g;
            // A linked neighbour without a number can only be a fixed pixel, since the flood
            // reached every other one. Its voltage is known and so moves to the right-hand side.
            const int j = unknown[static_cast<std::size_t>(q)];
            if (j >= 0)
                row[static_cast<std::size_t>(j)] -= g;
            else
                row[static_cast<std::size_t>(n)] += g * voltage[static_cast<std::size_t>(q)];
        }
    }
    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)]) >
                std::fabs(a[static_cast<std::size_t>(pivot)][static_cast<std::size_t>(col)]))
                pivot = r;
        // Swaps whole rows including column n, so each right-hand side stays with its equation.
        std::swap(a[static_cast<std::size_t>(col)], a[static_cast<std::size_t>(pivot)]);
        for (int r = col + 1; r < n; ++r) {
            // Has to be computed before the loop, whose first pass overwrites a[r][col].
            const double f = a[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] /
                             a[static_cast<std::size_t>(col)][static_cast<std::size_t>(col)];
            for (int k = col; k <= n; ++k)
                a[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] -=
                    f * a[static_cast<std::size_t>(col)][static_cast<std::size_t>(k)];
        }
    }
    std::vector<double> solution(static_cast<std::size_t>(n));
    // Works upwards from the last row, which has one unknown left; each row then needs only values
    // already found below it.
    for (int r = n - 1; r >= 0; --r) {
        double sum = a[static_cast<std::size_t>(r)][static_cast<std::size_t>(n)];
        for (int k = r + 1; k < n; ++k)
            sum -= a[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] * solution[static_cast<std::size_t>(k)];
        solution[static_cast<std::size_t>(r)] = sum / a[static_cast<std::size_t>(r)][static_cast<std::size_t>(r)];
    }
    // Fills in the solved pixels before the supply sum reads their voltages. Fixed pixels, holes
    // and islands keep the values set at the start.
    for (int p = 0; p < pixels; ++p)
        if (unknown[static_cast<std::size_t>(p)] >= 0)
            voltage[static_cast<std::size_t>(p)] = solution[static_cast<std::size_t>(unknown[static_cast<std::size_t>(p)])];

    double supply = 0.0;
    for (int p = 0; p < pixels; ++p) {
        if (at(p % width, p / width) != 'S') continue;
        // A link between two S pixels adds g * (v - v) = 0, so touching source pixels need no
        // special case.
        for (int d = 0; d < 4; ++d) {
            const int x = p % width + dxs[d];
            const int y = p / width + dys[d];
            const double g = link(p % width, p / width, x, y);
            if (g != 0) supply += g * (v - voltage[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return {rows, voltage, supply};
}

} // namespace

TEST(Solver, AgreesWithADenseSolveOfTheSameNetwork) {
    fixture::EngineTest state;
    for (unsigned seed : {1u, 2u, 3u}) {
        // The width of 12 and height of 9 are repeated as plain numbers in the loops and the index
        // below, so they have to change together.
        const std::vector<std::string> rows = random_rows(12, 9, seed);
        const AnalysisSettings settings = fixture::mixed_settings(1);
        const Reference reference = solve_reference(rows, settings);
        const Image image = Image::from_rows(rows);
        CaptureLog log;
        const RunOutcome outcome = state.analyse(image, settings);
        ASSERT_TRUE(outcome.converged) << "seed " << seed;
        // Covers all pixels, not just the solved ones: holes must read 0 V and unreached islands
        // V/2, as in the reference.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                EXPECT_NEAR(value_at(state.record, x, y, FieldVoltage),
                            reference.voltage[static_cast<std::size_t>(y * 12 + x)],
                            1e-9 * settings.source_voltage)
                    << "pixel " << x << "," << y << " seed " << seed;
        // Confirms that this seed connects source and sink. Without a current the relative
        // differences and the resistance below would divide by zero.
        ASSERT_GT(reference.supply_current, 0.0);
        EXPECT_LT(relative_difference(outcome.supply_current, reference.supply_current), 1e-9);
        EXPECT_LT(relative_difference(outcome.resistance, settings.source_voltage / reference.supply_current), 1e-9);
        EXPECT_GE(outcome.min_pixel_current, 0.0);
        EXPECT_LE(outcome.min_pixel_current, outcome.max_pixel_current);
    }
}

TEST(Solver, OneAndTwoThreadsReportTheSameNumbers) {
    fixture::EngineTest state;
    const Image image = Image::from_rows(random_rows(40, 30, 7));
    RunOutcome outcomes[2];
    std::vector<double> voltages[2];
    for (int threads : {1, 2}) {
        CaptureLog log;
        outcomes[threads - 1] = state.analyse(image, fixture::mixed_settings(threads));
        ASSERT_TRUE(outcomes[threads - 1].converged);
        // The next pass runs on the same state, so the voltages are copied out of the record here.
        // The copy spans the whole grid, border cells included.
        voltages[threads - 1].assign(state.record.voltage,
                                     state.record.voltage + state.record.grid.cell_count);
    }
    // Different teams may add the same terms in another order, which changes the rounding, so the
    // comparison is not for equality.
    EXPECT_LT(relative_difference(outcomes[0].supply_current, outcomes[1].supply_current), 1e-9);
    EXPECT_LT(relative_difference(outcomes[0].resistance, outcomes[1].resistance), 1e-9);
    EXPECT_LT(relative_difference(outcomes[0].max_pixel_current, outcomes[1].max_pixel_current), 1e-9);
    // The smallest current flows in an island that carries none: compare it
    // with the scale of the currents.
    EXPECT_NEAR(outcomes[0].min_pixel_current, outcomes[1].min_pixel_current, 1e-9 * outcomes[0].max_pixel_current);
    EXPECT_LT(relative_difference(outcomes[0].peak_current_density, outcomes[1].peak_current_density), 1e-9);
    for (std::size_t i = 0; i < voltages[0].size(); ++i) EXPECT_NEAR(voltages[0][i], voltages[1][i], 1e-9);
}

TEST(Solver, ExtremesDoNotDependOnTheTeam) {
    fixture::EngineTest state;
    // Cells that raise the largest current are conductors here too: both
    // extremes must still be exact, whatever the team. The single conductor
    // of the first image carries the largest current of all.
    const std::vector<std::vector<std::string>> images = {{"S1G", ".S."}, {"S1111G", "S2...G", "S3344G"}};
    for (const auto& rows : images) {
        const Image image = Image::from_rows(rows);
        const int width = image.width;
        double first_high = 0.0;
        for (int threads : {1, 2, 3}) {
            CaptureLog log;
            const RunOutcome outcome = state.analyse(image, fixture::mixed_settings(threads));
            ASSERT_TRUE(outcome.converged);
            // Starting from the infinities lets the first pixel replace both values.
            double high = -HUGE_VAL;
            double low = HUGE_VAL;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < width; ++x) {
                    const double v = value_at(state.record, x, y, FieldCurrentMagnitude);
                    high = std::max(high, v);
                    const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                    // The largest current is sought over all pixels, the smallest over material
                    // pixels only; S, G and holes are left out.
                    if (c >= '1' && c <= '4') low = std::min(low, v);
                }
            // Exact equality is wanted here, because the reported extremes and the pixel values
            // come from the same run. Between teams, further down, agreement to 1e-9 is enough.
            EXPECT_EQ(outcome.max_pixel_current, high) << rows[0] << " with " << threads;
            EXPECT_EQ(outcome.min_pixel_current, low) << rows[0] << " with " << threads;
            // Equality alone would also pass if both minima had stayed infinite.
            EXPECT_TRUE(std::isfinite(outcome.min_pixel_current));
            if (threads == 1) first_high = high;
            EXPECT_NEAR(high, first_high, 1e-9 * first_high);
        }
    }
}

namespace {

// Set by the progress hook and polled by the interrupting thread, so it has to be atomic.
std::atomic<bool> solving{false};

// A sheet that never converges (cutoff 0) and runs until it is stopped.
Image endless_sheet() {
    std::vector<std::string> rows(200, "S" + std::string(198, '1') + "G");
    return Image::from_rows(rows);
}

AnalysisSettings endless_settings() {
    AnalysisSettings s = fixture::settings(2);
    s.cutoff = 0.0;
    // Out of reach in practice, so the iteration limit cannot end the run before the interrupt
    // does.
    s.max_iterations = 1e9;
    return s;
}

// Solves the endless sheet while another thread, once the solve has reported
// progress three times, calls interrupt (with a HookCounter in place).
void solve_endless_sheet_until(fixture::EngineTest& state, void (*interrupt)()) {
    // The previous test in the same process leaves the flag true; without this reset the new
    // thread would interrupt before the solve had begun.
    solving = false;
    HookCounter::on_progress = [](int calls) {
        if (calls == 3) solving = true;
    };
    const Image image = endless_sheet();
    // Has to start before analyse, which returns only once the run is stopped. The solve must
    // report progress at least three times, or this thread would wait forever and so would the
    // join.
    std::thread user([interrupt] {
        while (!solving) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        interrupt();
    });
    state.analyse(image, endless_settings());
    // Ensures that the interrupt call has returned before the caller looks at flags and counts. A
    // std::thread destroyed without a join would end the program.
    user.join();
}

} // namespace

TEST(Solver, AbortStopsTheSolve) {
    fixture::EngineTest state;
    HookCounter hooks;
    CaptureLog log;
    solve_endless_sheet_until(state, abort_analysis);
    const std::vector<std::string> expected_start = {"  Total iteration count     = -1\n",
                                                     "Aborted by the user", "Simulation failed/aborted"};
    // The helper drops the return value of analyse, so the outcome is read from the stored result.
    EXPECT_EQ(state.result.outcome.failure, RunFailure::Aborted);
    // Two more lines follow the three compared below; they are counted but not checked.
    ASSERT_EQ(log.lines().size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.lines().begin(), log.lines().begin() + 3), expected_start);
    EXPECT_EQ(HookCounter::progress_resets.load(), 1);
    // An aborted run still announces its end, but no success.
    EXPECT_EQ(HookCounter::run_successes.load(), 0);
    EXPECT_EQ(HookCounter::run_ends.load(), 1);
    EXPECT_EQ(handshake.analysis_running.load(), 0);
}

TEST(Solver, ProgramEndDuringASolveReportsNothing) {
    fixture::EngineTest state;
    HookCounter hooks;
    CaptureLog log;
    // Unlike an abort, the end of the program must leave the run silent: no log line, no progress
    // reset and no end hook, though every lock taken is still released.
    solve_endless_sheet_until(state, announce_program_end);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(HookCounter::progress_resets.load(), 0);
    EXPECT_EQ(HookCounter::run_ends.load(), 0);
    EXPECT_EQ(HookCounter::locks.load(), HookCounter::unlocks.load());
    // The announcement cleared this flag, and later tests in the process need it set again to run
    // an analysis.
    handshake.program_running.store(1);
}

TEST(Solver, NoGridNoSolve) {
    fixture::EngineTest state;
    free_grid(state.record);
    // Marks a run as active, so that the -1 below is not merely the answer to a run already
    // stopped.
    handshake.analysis_running.store(1);
    EXPECT_EQ(solve_voltages(state.record, run_control(state.record), run_observer()), -1);
}

TEST(Solver, ElapsedSeconds) {
    struct Case {
        WallClockStamp start, end;
        double seconds;
    };
    // Stamps hold seconds and microseconds. In the first case the microseconds run backwards:
    // 18007 s - 0.5 s = 18006.5 s. An unusable pair gives the marker -1 and not the difference,
    // which for the clock set back would be -0.000001.
    const Case cases[] = {
        {{1700000000, 900000}, {1700000000 + 5 * 3600 + 7, 400000}, 5 * 3600 + 6.5}, // several hours
        {{1700000000, 250000}, {1700000000, 250001}, 1e-6},
        {{1700000000, 0}, {1700000000, 0}, 0.0},
        {{1700000001, 0}, {1700000000, 999999}, -1.0}, // the clock went back
        {{0, 0}, {INT64_MAX, 0}, -1.0},                // not a duration
    };
    for (const Case& c : cases) EXPECT_NEAR(elapsed_seconds(c.start, c.end), c.seconds, 1e-9) << c.seconds;
}

// The solver sums in row order and fuses its loops; after a fixed number of
// iterations its voltages must still be those of the textbook iteration,
// summed column by column over the pixel table, to rounding.
TEST(Solver, FollowsThePlainIterationToRounding) {
    fixture::EngineTest state;
    const Image image = Image::from_rows(random_rows(20, 15, 11));
    const int limit = 10;
    for (int threads : {1, 2, 3}) {
        AnalysisSettings settings = fixture::mixed_settings(threads);
        settings.cutoff = 0.0; // never converges: exactly limit + 2 loop iterations
        settings.max_iterations = limit;
        CaptureLog log;
        state.analyse(image, settings);

        // Refers to the record as the run left it, so the plain iteration uses the engine's own
        // links and start voltages and tests only the solving.
        const SimulationState& s = state.record;
        const int n = s.grid.cell_count;
        const int w = s.grid.grid_width;
        const std::vector<double> gx(s.link_conductance_x, s.link_conductance_x + n);
        const std::vector<double> gy(s.link_conductance_y, s.link_conductance_y + n);
        const std::vector<std::int32_t> pixels = pixel_cells_by_column(s.grid);
        std::vector<double> x(static_cast<std::size_t>(n)), r(x.size(), 0.0), p(x.size(), 0.0), q(x.size(), 0.0);
        // Start voltages are stored per class of cell, not per cell.
        for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = s.initial_voltage[s.cell_class[i]];
        // Computes the net current flowing into each cell. gx[k] links cell k to k + 1 and gy[k]
        // links it to k + w, so the links to the left and above are stored with those neighbours.
        // The range has to leave a full row on both sides, since k - w and k + w are read.
        auto apply = [&](const std::vector<double>& in, std::vector<double>& out) {
            for (int i = s.grid.first_cell; i < s.grid.end_cell; ++i) {
                const std::size_t k = static_cast<std::size_t>(i);
                const std::size_t u = k - static_cast<std::size_t>(w);
                const std::size_t d = k + static_cast<std::size_t>(w);
                out[k] = gy[u] * in[u] + gx[k - 1] * in[k - 1] + gx[k] * in[k + 1] + gy[k] * in[d] -
                         (gy[u] + gx[k] + gx[k - 1] + gy[k]) * in[k];
            }
        };
        auto sum = [&](const std::vector<double>& a, const std::vector<double>& b) {
            double total = 0.0;
            for (std::int32_t i : pixels) total += a[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>(i)];
            return total;
        };
        // The sign is unusual because apply gives inflow, which makes sum(p, q) and so alpha
        // negative. Take one cell at 1 V between 3 V and 0 V with links of 1: r = p = 3 - 2 = 1, q
        // = -2, alpha = -0.5, and x becomes 1.5.
        auto step = [&](double alpha) {
            for (int i = s.grid.first_cell; i < s.grid.end_cell; ++i) {
                const std::size_t k = static_cast<std::size_t>(i);
                x[k] -= alpha * p[k];
                r[k] = s.cell_class[i] >= Material1 ? r[k] - alpha * q[k] : 0.0;
            }
        };
        apply(x, r);
        for (int i = s.grid.first_cell; i < s.grid.end_cell; ++i) {
            // Cells that are not material have no equation. A zero residual makes their p zero
            // too, so step never moves their voltage.
            if (s.cell_class[i] < Material1) r[static_cast<std::size_t>(i)] = 0.0;
            p[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)];
        }
        double rho = sum(r, r);
        apply(p, q);
        // This first step lies outside the loop, so the voltages are updated limit + 3 = 13 times
        // in all, and the engine's result has to match that count.
        step(rho / sum(p, q));
        for (int iteration = 0; iteration < limit + 2; ++iteration) {
            // Kept because the new direction needs the ratio of the new residual sum to the
            // previous one.
            const double rho_old = rho;
            rho = sum(r, r);
            for (int i = s.grid.first_cell; i < s.grid.end_cell; ++i)
                p[static_cast<std::size_t>(i)] = rho / rho_old * p[static_cast<std::size_t>(i)] + r[static_cast<std::size_t>(i)];
            apply(p, q);
            step(rho / sum(p, q));
        }

        // Agreement alone would also hold if neither side had left the start voltages.
        double largest_change = 0.0;
        // Runs over the whole grid, so border cells and holes are checked for having kept their
        // start values.
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            EXPECT_NEAR(s.voltage[i], x[k], 1e-11 * settings.source_voltage) << "cell " << i << ", " << threads << " threads";
            largest_change = std::max(largest_change, std::fabs(x[k] - s.initial_voltage[s.cell_class[i]]));
        }
        EXPECT_GT(largest_change, 0.1); // the iterations did move the voltages
    }
}
