// How a run ends, with either solver: a success (with 0 iterations when the
// start voltages already solve the network), or a failure with its code and
// the one log line that says why, before any solve when the settings or the
// board cannot give a result.
#include "engine/multigrid_runtime.h"
#include "engine/multigrid_solver.h"
#include "engine/solver_choice.h"

#include "engine/messages.h"
#include "engine_fixture.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using fixture::HookCounter;
using fixture::Image;

namespace {

const double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A sheet between a source column and a sink column with a pattern of
// material 2 and holes: far more iterations than two, with either solver.
Image holey_sheet() {
    std::vector<std::string> rows;
    for (int y = 0; y < 24; ++y) {
        std::string row = "S";
        for (int x = 1; x < 31; ++x)
            row += (x * 3 + y * 5) % 11 == 0 ? '.' : (x * 7 + y * 3) % 5 == 0 ? '2' : '1';
        rows.push_back(row + "G");
    }
    return Image::from_rows(rows);
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

class RunOutcomes : public fixture::MultigridTest {};

// The log of a failed run: the reason, then "Simulation failed/aborted";
// no figure of the report.
void expect_failure_lines(const RunOutcome& outcome, const std::vector<std::string>& lines,
                          const std::string& what) {
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "Simulation failed/aborted")
        ++at;
    ASSERT_LT(at, lines.size()) << what;
    ASSERT_GE(at, 1u) << what;
    EXPECT_EQ(lines[at - 1], outcome.failure_reason) << what;
    for (const char* figure :
         {"  Total supply current", "  Effective DC resistance", "  Peak current density"})
        EXPECT_FALSE(has_line_starting(lines, figure)) << what << ": " << figure;
}

} // namespace

TEST_F(RunOutcomes, EachBoardEndsTheSameWayWithEitherSolver) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::function<void(AnalysisSettings&)> change;
        RunFailure failure;
        int iterations;     // of a success; -1 for any number
        const char* logged; // a line the run logs (the reason of a failure), or null
    };
    const auto same = [](AnalysisSettings&) {};
    const Case cases[] = {
        {"start voltage exact", {"S1G"}, same, RunFailure::NoFailure, 0, nullptr},
        {"copper touching no pad",
         {"SG.11", "SG.1."},
         same,
         RunFailure::NoFailure,
         0,
         "3 conductor pixels in 1 islands carry no current"},
        {"cutoff 1e308",
         {"S1111G", "S1..1G"},
         [](AnalysisSettings& s) { s.cutoff = 1e308; },
         RunFailure::NoFailure,
         0,
         nullptr},
        {"islands beside a path",
         {"S111G", ".....", "11.22", "1...2"},
         same,
         RunFailure::NoFailure,
         -1,
         "6 conductor pixels in 2 islands carry no current"},
        {"two islands",
         {"S11..11G"},
         same,
         RunFailure::NoPath,
         0,
         "Error! No conducting path between source and sink."},
        {"corners only",
         {"S1..", "..1.", "...G"},
         same,
         RunFailure::NoPath,
         0,
         "Error! No conducting path between source and sink."},
        {"bridge of conductivity 0",
         {"S141G"},
         [](AnalysisSettings& s) { s.conductivity[3] = 0.0; },
         RunFailure::NoPath,
         0,
         "Error! No conducting path between source and sink."},
        {"iteration limit",
         {},
         [](AnalysisSettings& s) { s.max_iterations = 0; },
         RunFailure::IterationLimit,
         0,
         nullptr},
    };
    for (const SolverKind solver : {SolverKind::ConjugateGradient, SolverKind::Multigrid}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + " with " + solver_kind_name(solver);
            HookCounter hooks;
            CaptureLog log;
            AnalysisSettings settings = fixture::mixed_settings(2);
            c.change(settings);
            const Image image = c.rows.empty() ? holey_sheet() : Image::from_rows(c.rows);
            const RunOutcome outcome = state.analyse(image, settings, solver);
            const std::vector<std::string> lines = log.lines();
            EXPECT_EQ(outcome.failure, c.failure) << what;
            EXPECT_EQ(outcome.converged, c.failure == RunFailure::NoFailure) << what;
            EXPECT_EQ(HookCounter::run_successes.load(), outcome.converged ? 1 : 0) << what;
            if (c.logged) {
                EXPECT_TRUE(log.contains(c.logged)) << what;
            }
            // The solver runs only when the board can carry a current.
            const bool solved = c.failure != RunFailure::NoPath;
            EXPECT_EQ(has_line_starting(lines, "  Total iteration count"), solved) << what;
            if (outcome.converged) {
                if (c.iterations >= 0) {
                    EXPECT_EQ(outcome.iterations, c.iterations) << what;
                }
                EXPECT_TRUE(outcome.failure_reason.empty()) << what;
                EXPECT_GT(outcome.supply_current, 0.0) << what;
                EXPECT_GT(outcome.resistance, 0.0) << what;
                EXPECT_GT(outcome.peak_current_density, 0.0) << what;
                EXPECT_TRUE(has_line_starting(lines, "  Effective DC resistance")) << what;
            } else {
                EXPECT_EQ(outcome.iterations, -1) << what;
                expect_failure_lines(outcome, lines, what);
            }
        }
    }
}

// Converged at the first check, the start voltages are the solution: its
// currents are those of the chain source - copper - sink.
TEST_F(RunOutcomes, ConvergedAtTheStartReportsTheStartVoltagesCurrents) {
    for (const SolverKind solver : {SolverKind::ConjugateGradient, SolverKind::Multigrid}) {
        CaptureLog log;
        const AnalysisSettings settings = fixture::settings(1);
        const RunOutcome outcome = state.analyse(Image::from_rows({"S1G"}), settings, solver);
        ASSERT_TRUE(outcome.converged) << solver_kind_name(solver);
        EXPECT_EQ(outcome.iterations, 0);
        const double g = 58e6 * settings.layer_thickness_m; // square pixels
        EXPECT_NEAR(outcome.supply_current, g / 2, 1e-12 * g);
        EXPECT_NEAR(outcome.resistance, 2 / g, 1e-12 * 2 / g);
        EXPECT_TRUE(log.contains("  Total iteration count     = 0\n"));
        EXPECT_FALSE(log.contains("Simulation failed/aborted"));
    }
}

TEST_F(RunOutcomes, IterationLimitSaysHowFarTheSolveGotAndOffersTheMultigridSolver) {
    const Image image = holey_sheet();
    for (const SolverKind solver : {SolverKind::ConjugateGradient, SolverKind::Multigrid}) {
        CaptureLog log;
        AnalysisSettings settings = fixture::mixed_settings(1);
        settings.max_iterations = 1;
        const RunOutcome outcome = state.analyse(image, settings, solver);
        ASSERT_EQ(outcome.failure, RunFailure::IterationLimit) << solver_kind_name(solver);
        EXPECT_EQ(
            outcome.failure_reason.rfind("Error! Iteration limit of 1 passed at a relative residual of ", 0),
            0u)
            << outcome.failure_reason;
        // The relative residual reached lies between the one needed and 1.
        double reached = 0, needed = 0;
        ASSERT_EQ(
            std::sscanf(outcome.failure_reason.c_str(),
                        "Error! Iteration limit of 1 passed at a relative residual of %lg (%lg needed).",
                        &reached, &needed),
            2)
            << outcome.failure_reason;
        EXPECT_GT(reached, needed);
        EXPECT_LT(reached, 1.0);
        // The advice names the other solver only to a run of the plain one.
        const bool advised =
            outcome.failure_reason.find("\"Multigrid (AMG)\" in Options \xE2\x86\x92 Configure "
                                        "(tavelin-batch: --solver amg)") != std::string::npos;
        EXPECT_EQ(advised, solver == SolverKind::ConjugateGradient) << outcome.failure_reason;
        expect_failure_lines(outcome, log.lines(), solver_kind_name(solver));
    }
}

// Settings that pass the widgets' and the options' checks but leave no
// usable network are refused before the solve, naming the setting.
TEST_F(RunOutcomes, UnusableSettingsAreRefusedBeforeTheSolve) {
    struct Case {
        const char* what;
        std::function<void(AnalysisSettings&)> change;
        const char* reason; // the start of the line; null when the run succeeds
    };
    const Case cases[] = {
        {"pixel width 1e-320", [](AnalysisSettings& s) { s.pixel_x_um = s.pixel_y_um = 1e-320; },
         "Error! Pixel dimensions 0 x 0 \xC2\xB5m: each must be from 0.001 to 10000 \xC2\xB5m"},
        {"pixel width 1e300", [](AnalysisSettings& s) { s.pixel_x_um = 1e300; },
         "Error! Pixel dimensions 1e+300 x 10 \xC2\xB5m"},
        {"pixel size 1e-300", [](AnalysisSettings& s) { s.pixel_x_um = s.pixel_y_um = 1e-300; },
         "Error! Pixel dimensions 1e-300 x 1e-300 \xC2\xB5m"},
        {"pixel size 0", [](AnalysisSettings& s) { s.pixel_x_um = 0.0; }, "Error! Pixel dimensions 0 x 10"},
        {"voltage 1e308", [](AnalysisSettings& s) { s.source_voltage = 1e308; },
         "Error! Source voltage 1e+308 V: a magnitude from 1e-12 to 1e+12 V is needed"},
        {"voltage 0", [](AnalysisSettings& s) { s.source_voltage = 0.0; }, "Error! Source voltage 0 V"},
        {"voltage not a number", [](AnalysisSettings& s) { s.source_voltage = not_a_number; },
         "Error! Source voltage nan V"},
        {"cutoff not a number", [](AnalysisSettings& s) { s.cutoff = not_a_number; }, "Error! Cutoff nan"},
        {"conductivity 1e308", [](AnalysisSettings& s) { s.conductivity[0] = 1e308; },
         "Error! Material 1 conductivity inf MS/m: a finite value above 0 is needed (source and sink conduct "
         "like "
         "material 1)"},
        {"conductivity 1e-320", [](AnalysisSettings& s) { s.conductivity[0] = 1e-320; },
         "Error! Material 1 conductivity "},
        {"conductivity not a number", [](AnalysisSettings& s) { s.conductivity[0] = not_a_number; },
         "Error! Material 1 conductivity nan MS/m"},
        {"material 1 without conductivity", [](AnalysisSettings& s) { s.conductivity[0] = 0.0; },
         "Error! Material 1 conductivity 0 MS/m"},
        {"material 2 in use, below 0 when hot",
         [](AnalysisSettings& s) {
             s.temperature_c = 200.0;
             s.temperature_coefficient[1] = 6.8;
         },
         "Error! Material 2 conductivity -"},
        {"material 2 in use, 1e300 MS/m with thin pixels",
         [](AnalysisSettings& s) {
             s.conductivity[1] = 1e300;
             s.pixel_x_um = 0.001;
         },
         "Error! Material 2 conductivity 1e+300 MS/m with pixels of 0.001 x 10 \xC2\xB5m gives a conductance "
         "of "
         "3.4"},
        {"material 3 not in use", [](AnalysisSettings& s) { s.conductivity[2] = not_a_number; }, nullptr},
    };
    const Image image = Image::from_rows({"S1G", "S2G"});
    for (const Case& c : cases) {
        HookCounter hooks;
        CaptureLog log;
        AnalysisSettings settings = fixture::settings(1);
        c.change(settings);
        const RunOutcome outcome = state.analyse(image, settings, SolverKind::ConjugateGradient);
        if (!c.reason) {
            EXPECT_TRUE(outcome.converged) << c.what;
            continue;
        }
        EXPECT_EQ(outcome.failure, RunFailure::InvalidSettings) << c.what;
        EXPECT_EQ(outcome.failure_reason.rfind(c.reason, 0), 0u) << c.what << ": " << outcome.failure_reason;
        EXPECT_FALSE(has_line_starting(log.lines(), "  Total iteration count")) << c.what;
        EXPECT_EQ(HookCounter::progress_starts.load(), 0) << c.what;
        expect_failure_lines(outcome, log.lines(), c.what);
    }
}

// Settings that slip past the check (as a direct call of the solver lets
// them) stop either solver at its first test, with the code of the failure.
TEST_F(RunOutcomes, NotANumberStopsEitherSolverAtOnce) {
    for (const SolverKind solver : {SolverKind::ConjugateGradient, SolverKind::Multigrid}) {
        HookCounter hooks;
        CaptureLog log;
        AnalysisSettings settings = fixture::settings(1);
        settings.source_voltage = not_a_number;
        settings.solver = solver;
        const Image image = holey_sheet();
        ASSERT_EQ(state.check(image), 0);
        state.result.analysis = prepare_analysis(state.record, settings);
        prepare_run_tables(state.record);
        handshake.analysis_running.store(1);
        SolveReport report;
        EXPECT_EQ(solve_with_run_solver(state.record, run_control(state.record), run_observer(), &report), -1)
            << solver_kind_name(solver);
        EXPECT_EQ(report.failure, RunFailure::NotANumber) << solver_kind_name(solver);
        EXPECT_EQ(HookCounter::progress_values.load(), 0);
        handshake.analysis_running.store(0);
    }
}

// A serpentine of about a million cells, one pixel wide, is followed to its
// far end, however long the path; copper beside it counts as islands.
TEST(ConductingPath, ASerpentineIsFollowedToItsEnd) {
    const int size = 2001;
    AnalysisGrid g{};
    g.image_width = g.image_height = size;
    g.grid_width = g.grid_height = size + 2;
    g.cell_count = g.grid_width * g.grid_height;
    g.first_cell = g.grid_width;
    g.end_cell = g.cell_count - g.grid_width - 1;
    std::vector<std::uint8_t> classes(static_cast<std::size_t>(g.cell_count), Substrate);
    const auto cell = [&g](int x, int y) { return static_cast<std::size_t>((y + 1) * g.grid_width + x + 1); };
    // Copper on every fourth row, each joined to the next at alternate ends,
    // so the rows between them touch the path only at the joints.
    for (int y = 0; y < size; y += 4) {
        for (int x = 0; x < size; ++x)
            classes[cell(x, y)] = Material1;
        for (int gap = 1; gap < 4 && y + gap < size; ++gap)
            classes[cell((y / 4) % 2 == 0 ? size - 1 : 0, y + gap)] = Material1;
    }
    classes[cell(0, 0)] = Source;
    classes[cell(size - 1, size - 1)] = Sink;
    // Three islands of 1, 3 and 2 pixels in the middle rows of the gaps, and
    // a cell of a material without conductivity, which is neither.
    classes[cell(500, 2)] = Material2;
    for (int x = 700; x < 703; ++x)
        classes[cell(x, 2)] = Material1;
    classes[cell(900, 6)] = classes[cell(901, 6)] = Material4;
    classes[cell(1100, 10)] = Material3;
    const bool conducts[class_count] = {true, true, false, true, true, false, true};

    std::vector<std::uint8_t> marks;
    const Connectivity found = find_connectivity(g, classes.data(), conducts, &marks);
    ASSERT_TRUE(found.complete);
    EXPECT_TRUE(found.connected);
    EXPECT_EQ(found.islands, 3);
    EXPECT_EQ(found.island_pixels, 6);
    EXPECT_EQ(marks[cell(size - 2, size - 1)], joined_to_pad);
    EXPECT_EQ(marks[cell(701, 2)], in_island);
    EXPECT_EQ(marks[cell(1100, 10)], 0);

    // A cut in a middle row: the source no longer reaches the sink.
    classes[cell(size / 2, 1000)] = Substrate;
    EXPECT_FALSE(find_connectivity(g, classes.data(), conducts).connected);
}
