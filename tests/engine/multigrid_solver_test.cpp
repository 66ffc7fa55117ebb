// The multigrid-preconditioned solver: the same answers, report, progress,
// abort and iteration limit as the conjugate-gradient solver, and the plain
// solver still at work when MPI cannot be started.
#include "engine/multigrid_runtime.h"
#include "engine/multigrid_solver.h"
#include "engine/result_figures.h"
#include "engine/solver_choice.h"

#include "engine/messages.h"
#include "engine_fixture.h"
#include "support/capture_log.h"
#include "support/process_expectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using fixture::HookCounter;
using fixture::Image;

namespace {

const std::string solver_line = "  Solver                    = Multigrid (AMG)";

double relative_difference(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)); }

std::vector<double> pixel_voltages(const SimulationState& record, const Image& image) {
    std::vector<double> v;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            v.push_back(value_at(record, x, y, FieldVoltage));
    return v;
}

class MultigridSolver : public fixture::MultigridTest {};

// Runs the image with both solvers and compares what the report and the
// voltage field show; gives the iteration counts, plain and multigrid.
void expect_same_as_plain(fixture::EngineTest& state, const Image& image, const AnalysisSettings& settings,
                          const std::string& what, std::pair<int, int>* iterations = nullptr) {
    CaptureLog log;
    const RunOutcome plain = state.analyse(image, settings, SolverKind::ConjugateGradient);
    ASSERT_TRUE(plain.converged) << what;
    const std::vector<double> plain_voltage = pixel_voltages(state.record, image);
    const RunOutcome multigrid = state.analyse(image, settings, SolverKind::Multigrid);
    ASSERT_TRUE(multigrid.converged) << what;
    const std::vector<double> voltage = pixel_voltages(state.record, image);
    for (std::size_t i = 0; i < voltage.size(); ++i)
        ASSERT_NEAR(voltage[i], plain_voltage[i], 1e-9 * settings.source_voltage) << what << " pixel " << i;
    EXPECT_LT(relative_difference(multigrid.supply_current, plain.supply_current), 1e-9) << what;
    EXPECT_LT(relative_difference(multigrid.resistance, plain.resistance), 1e-9) << what;
    EXPECT_LT(relative_difference(multigrid.max_pixel_current, plain.max_pixel_current), 1e-9) << what;
    EXPECT_LE(multigrid.iterations, plain.iterations) << what;
    if (iterations) *iterations = {plain.iterations, multigrid.iterations};
}

} // namespace

TEST_F(MultigridSolver, AgreesWithThePlainSolverOnMixedBoardsWithHoles) {
    for (unsigned seed : {1u, 2u})
        for (int threads : {1, 2, 3}) {
            const Image image = Image::from_rows(fixture::mixed_rows(48, 36, seed));
            const std::string what = "seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads";
            std::pair<int, int> iterations;
            expect_same_as_plain(state, image, fixture::mixed_settings(threads), what, &iterations);
            // The plain solver needs hundreds here; the V-cycle cuts that tenfold and more.
            EXPECT_LT(iterations.second * 10, iterations.first) << what;
        }
}

TEST_F(MultigridSolver, AutomaticChoiceTakesTheMultigridSolverOnlyAboveItsThreshold) {
    const Image image = Image::from_rows(fixture::mixed_rows(40, 30, 4));
    const AnalysisSettings settings = fixture::mixed_settings(2);
    ASSERT_EQ(state.check(image), 0);
    std::int64_t conductors = 0;
    for (int k = Material1; k <= Material4; ++k)
        conductors += state.record.material_table[k].matched_pixels;
    struct Case {
        std::int64_t threshold;
        SolverKind expected;
    };
    for (const Case& c : {Case{conductors, SolverKind::ConjugateGradient}, Case{conductors - 1, SolverKind::Multigrid}}) {
        const std::string what = "threshold " + std::to_string(c.threshold) + " for " + std::to_string(conductors);
        set_multigrid_threshold(c.threshold);
        CaptureLog log;
        const RunOutcome automatic = state.analyse(image, settings, SolverKind::Automatic);
        EXPECT_EQ(run_solver(), c.expected) << what;
        EXPECT_TRUE(run_solver_chosen_automatically()) << what;
        // The parameter block of the automatic choice (analyse clears the log after it).
        AnalysisSettings automatic_settings = settings;
        automatic_settings.solver = SolverKind::Automatic;
        CaptureLog::clear();
        state.result.analysis = prepare_analysis(state.record, automatic_settings);
        const bool block_names_multigrid = log.contains(solver_line);
        const RunOutcome by_hand = state.analyse(image, settings, c.expected);
        EXPECT_FALSE(run_solver_chosen_automatically()) << what;
        EXPECT_EQ(block_names_multigrid, c.expected == SolverKind::Multigrid) << what;
        ASSERT_TRUE(automatic.converged) << what;
        EXPECT_EQ(automatic.iterations, by_hand.iterations) << what;
        EXPECT_LT(relative_difference(automatic.supply_current, by_hand.supply_current), 1e-12) << what;
        EXPECT_LT(relative_difference(automatic.peak_current_density, by_hand.peak_current_density), 1e-12) << what;
    }
    set_multigrid_threshold(-1);
    EXPECT_EQ(multigrid_threshold(), default_multigrid_threshold);
}

TEST_F(MultigridSolver, IslandsAndConductorsWithoutConductanceKeepTheirStartVoltage) {
    // The 2s and the lone 1 touch no fixed cell; material 4 conducts nothing.
    const Image image = Image::from_rows({
        "S1111G..22",
        "1....1..22",
        "14441..1..",
        "S1111G....",
    });
    AnalysisSettings settings = fixture::mixed_settings(2);
    settings.conductivity[3] = 0.0;
    expect_same_as_plain(state, image, settings, "islands");
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{8, 0}, {9, 1}, {7, 2}, {2, 2}})
        EXPECT_EQ(value_at(state.record, x, y, FieldVoltage), settings.source_voltage / 2) << x << "," << y;
}

TEST_F(MultigridSolver, NegativeConductancesAreSolvedByThePlainSolver) {
    // Nickel far above room temperature: its corrected conductivity is below
    // 0. A run refuses it before any solve; asked to solve it anyway, the
    // multigrid solver declines it and the plain one solves it.
    const Image image = Image::from_rows({"S1133G", "S1..3G", "S1133G"});
    AnalysisSettings settings = fixture::mixed_settings(1);
    settings.temperature_c = 200.0;
    settings.temperature_coefficient[2] = 6.8;
    EXPECT_EQ(state.check(image), 0);
    CaptureLog log;
    state.result.analysis = prepare_analysis(state.record, settings);
    prepare_run_tables(state.record);
    handshake.analysis_running.store(1);
    const int plain = solve_voltages(state.record, run_control(state.record), run_observer());
    handshake.analysis_running.store(1);
    CaptureLog::clear();
    EXPECT_EQ(solve_voltages_multigrid(state.record, run_control(state.record), run_observer()),
              multigrid_declined);
    EXPECT_TRUE(log.lines().empty());
    handshake.analysis_running.store(1);
    set_run_solver(SolverKind::Multigrid);
    EXPECT_EQ(solve_with_run_solver(state.record, run_control(state.record), run_observer()), plain);
    set_run_solver(SolverKind::ConjugateGradient);
    EXPECT_EQ(log.lines().front(),
              "Multigrid (AMG) needs conductances of 0 or above: solving with the conjugate-gradient solver");
    handshake.analysis_running.store(0);
}

TEST_F(MultigridSolver, NoConductorNextToAFixedCellEndsBeforeTheFirstIteration) {
    // The residual is 0 from the start: below the tolerance, and the start
    // voltages are the result; with a cutoff of 0 nothing can pass.
    const struct {
        double cutoff;
        int iterations;
        RunFailure failure;
    } cases[] = {{1e-16, 0, RunFailure::NoFailure}, {0.0, -1, RunFailure::InvalidSettings}};
    const Image image = Image::from_rows({"SG.11", "SG.1."});
    for (const auto& c : cases) {
        HookCounter hooks;
        CaptureLog log;
        AnalysisSettings settings = fixture::settings();
        settings.cutoff = c.cutoff;
        const RunOutcome outcome = state.analyse(image, settings, SolverKind::Multigrid);
        EXPECT_EQ(outcome.iterations, c.iterations) << c.cutoff;
        EXPECT_EQ(outcome.failure, c.failure) << c.cutoff;
        EXPECT_EQ(log.lines()[1], format_message("  Total iteration count     = %i\n", c.iterations));
        EXPECT_EQ(HookCounter::progress_starts.load(), 0);
        EXPECT_EQ(HookCounter::progress_resets.load(), 1);
        EXPECT_EQ(HookCounter::run_successes.load(), c.iterations == 0 ? 1 : 0);
    }
}

TEST_F(MultigridSolver, ReportAndHooksAreThoseOfThePlainSolver) {
    HookCounter hooks;
    // A sheet with a hole: several iterations, each one progress update.
    std::vector<std::string> rows(30, "S" + std::string(28, '1') + "G");
    for (int y = 10; y < 20; ++y) rows[static_cast<std::size_t>(y)].replace(10, 8, 8, '.');
    const Image image = Image::from_rows(rows);
    CaptureLog log;
    AnalysisSettings settings = fixture::settings(2);
    settings.solver = SolverKind::Multigrid;
    EXPECT_EQ(state.check(image), 0);
    CaptureLog::clear();
    state.result.analysis = prepare_analysis(state.record, settings);
    const std::vector<std::string> block = log.lines();
    ASSERT_GE(block.size(), 5u);
    EXPECT_EQ(block[2], "  Max. iterations           = 100000");
    EXPECT_EQ(block[3], "  Cutoff                    = 1e-16");
    EXPECT_EQ(block[4], solver_line);

    CaptureLog::clear();
    run_analysis(state.record, state.result);
    const RunOutcome outcome = state.result.outcome;
    ASSERT_TRUE(outcome.converged);
    EXPECT_GT(outcome.iterations, 1);
    const std::vector<std::string>& lines = log.lines();
    // The report, the result figures, the time and the separator.
    ASSERT_EQ(lines.size(), 8u + result_figure_lines(state.result.figures).size());
    EXPECT_EQ(lines[0], format_message("  Total iteration count     = %i\n", outcome.iterations));
    EXPECT_EQ(lines[2], format_message("  Effective DC resistance   = %14.7g  Ohms", outcome.resistance));
    EXPECT_EQ(HookCounter::run_starts.load(), 1);
    EXPECT_EQ(HookCounter::progress_starts.load(), 1);
    EXPECT_EQ(HookCounter::progress_values.load(), outcome.iterations);
    EXPECT_EQ(HookCounter::progress_resets.load(), 1);
    EXPECT_EQ(HookCounter::run_successes.load(), 1);
    EXPECT_EQ(HookCounter::run_ends.load(), 1);
    EXPECT_EQ(HookCounter::locks.load(), HookCounter::unlocks.load());
    EXPECT_EQ(handshake.analysis_running.load(), 0);

    // With the default solver the block has no solver line.
    settings.solver = SolverKind::ConjugateGradient;
    CaptureLog::clear();
    state.result.analysis = prepare_analysis(state.record, settings);
    EXPECT_FALSE(log.contains(solver_line));
    EXPECT_EQ(log.lines()[4].rfind("  Pixel dimensions", 0), 0u) << log.lines()[4];
}

TEST_F(MultigridSolver, ABoardTooLargeForTheFreeMemoryIsRefused) {
    HookCounter hooks;
    const Image image = Image::from_rows(std::vector<std::string>(10, "S" + std::string(10, '1') + "G"));
    set_multigrid_memory_limit(100 * 220.0 - 1); // just too little for 100 unknowns
    CaptureLog log;
    const RunOutcome refused = state.analyse(image, fixture::settings(), SolverKind::Multigrid);
    set_multigrid_memory_limit(100 * 220.0);
    const std::vector<std::string> refusal = log.lines();
    const RunOutcome fits = state.analyse(image, fixture::settings(), SolverKind::Multigrid);
    set_multigrid_memory_limit(-1);
    EXPECT_EQ(refused.iterations, -1);
    ASSERT_GE(refusal.size(), 2u);
    EXPECT_EQ(refusal[1], "Multigrid (AMG) needs about 0.0 GB of memory, 0.0 GB are available");
    EXPECT_EQ(refusal[2], "Simulation failed/aborted");
    EXPECT_EQ(refused.failure, RunFailure::OutOfMemory);
    EXPECT_EQ(HookCounter::progress_starts.load(), 1); // the second run only
    EXPECT_TRUE(fits.converged);
}

TEST_F(MultigridSolver, IterationLimitRunsLimitPlusTwoIterations) {
    const Image image = Image::from_rows(std::vector<std::string>(20, "S" + std::string(40, '1') + "G"));
    for (int limit : {0, 1, 5}) {
        HookCounter hooks;
        CaptureLog log;
        AnalysisSettings settings = fixture::settings();
        settings.cutoff = 0.0; // never converges
        settings.max_iterations = limit;
        const RunOutcome outcome = state.analyse(image, settings, SolverKind::Multigrid);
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

TEST_F(MultigridSolver, AbortStopsTheSolveAfterTheCurrentIteration) {
    HookCounter hooks;
    // The abort comes in the middle of the third iteration, as a press of
    // Abort would: that iteration is the last one.
    HookCounter::on_progress = [](int calls) {
        if (calls == 3) abort_analysis();
    };
    const Image image = Image::from_rows(std::vector<std::string>(150, "S" + std::string(148, '1') + "G"));
    AnalysisSettings settings = fixture::settings(2);
    settings.cutoff = 0.0;
    settings.max_iterations = 1e9;
    CaptureLog log;
    const RunOutcome outcome = state.analyse(image, settings, SolverKind::Multigrid);
    EXPECT_EQ(outcome.iterations, -1);
    ASSERT_EQ(log.lines().size(), 5u);
    EXPECT_EQ(log.lines()[0], "  Total iteration count     = -1\n");
    EXPECT_EQ(log.lines()[1], "Aborted by the user");
    EXPECT_EQ(log.lines()[2], "Simulation failed/aborted");
    EXPECT_EQ(HookCounter::progress_values.load(), 3);
    EXPECT_EQ(HookCounter::progress_resets.load(), 1);
    EXPECT_EQ(HookCounter::run_successes.load(), 0);
    EXPECT_EQ(HookCounter::run_ends.load(), 1);
    EXPECT_EQ(handshake.analysis_running.load(), 0);
}

// ---------------------------------------------------- MPI unavailable
//
// A start can be tried once per process, so each case runs in a new process
// of this test program (the "threadsafe" style starts it afresh).

namespace {

// Open MPI ends the process when its start fails.
int start_that_ends_the_process(int, int*) {
    std::fputs("MPI start refused\n", stderr);
    std::exit(1);
}

int start_that_reports_failure(int, int*) { return 1; }

// The whole road without MPI, for a choice that asks for the multigrid
// solver: the first run tries the start, says why it failed in one line and
// converges with the plain solver to the strip's exact current; from then on
// the set-up itself turns the choice into the plain solver, with that line.
// Ends the process: 0 when all held.
[[noreturn]] void run_without_mpi(MpiStartRoutine routine, const char* reason, SolverKind choice) {
    fixture::EngineTest state;
    ProcessExpectations expect;
    set_mpi_start_routine(routine);
    set_multigrid_threshold(0); // every board is large for the automatic choice
    const std::string line = std::string("Multigrid (AMG) solver unavailable: ") + reason +
                             "; solving with the conjugate-gradient solver";

    const Image image = Image::from_rows({"S" + std::string(10, '1') + "G"});
    expect(state.check(image) == 0, "check");
    AnalysisSettings settings = fixture::settings();
    settings.solver = choice;
    CaptureLog log;
    state.result.analysis = prepare_analysis(state.record, settings);
    expect(log.contains(solver_line), "the block names the solver the run will try");
    expect(!mpi_initialized() && !multigrid_start_failed(), "nothing started before the run");
    CaptureLog::clear();
    run_analysis(state.record, state.result);
    expect(log.contains(line), "the run says why: " + (log.lines().empty() ? "nothing" : log.lines().front()));
    expect(multigrid_start_failed() && !mpi_initialized(), "the start failed");
    expect(run_solver() == SolverKind::ConjugateGradient, "the plain solver ran");
    const RunOutcome outcome = state.result.outcome;
    const double gx = 58e6 * settings.layer_thickness_m;
    expect(outcome.converged && relative_difference(outcome.supply_current, 1.0 / 11 * gx) < 1e-9,
           "the strip's exact current");

    CaptureLog::clear();
    state.result.analysis = prepare_analysis(state.record, settings);
    expect(log.lines().size() > 1 && log.lines()[1] == line, "the set-up's line");
    expect(!log.contains(solver_line), "no solver line");
    expect(run_solver() == SolverKind::ConjugateGradient, "the plain solver is chosen");
    expect(run_solver_chosen_automatically() == (choice == SolverKind::Automatic), "how it was chosen");
    expect.end();
}

// Runs of the plain solver, chosen or automatic on a small board, start no
// MPI; the first multigrid run starts it late, on a process whose threads
// are all running, and solves. Ends the process: 0 when all held.
[[noreturn]] void start_with_the_first_multigrid_run() {
    fixture::EngineTest state;
    ProcessExpectations expect;
    const Image image = Image::from_rows(fixture::mixed_rows(40, 30, 3));
    expect(state.check(image) == 0, "check");
    AnalysisSettings settings = fixture::mixed_settings(2);
    double plain_current = 0;
    for (SolverKind choice : {SolverKind::ConjugateGradient, SolverKind::Automatic}) {
        settings.solver = choice;
        state.result.analysis = prepare_analysis(state.record, settings);
        run_analysis(state.record, state.result);
        plain_current = state.result.outcome.supply_current;
        expect(state.result.outcome.converged, std::string("converged with ") + solver_kind_name(choice));
        expect(run_solver() == SolverKind::ConjugateGradient, "the plain solver ran");
        expect(!mpi_initialized() && !multigrid_available() && !multigrid_start_failed(),
               std::string("no MPI after a run with ") + solver_kind_name(choice));
    }
    settings.solver = SolverKind::Multigrid;
    state.result.analysis = prepare_analysis(state.record, settings);
    expect(!mpi_initialized(), "no MPI after the set-up");
    run_analysis(state.record, state.result);
    expect(mpi_initialized() && multigrid_available(), "MPI started with the multigrid run");
    expect(run_solver() == SolverKind::Multigrid, "the multigrid solver ran");
    const RunOutcome outcome = state.result.outcome;
    expect(outcome.converged && relative_difference(outcome.supply_current, plain_current) < 1e-9,
           "the plain solver's current");
    expect.end();
}

} // namespace

TEST(MultigridRuntime, WithoutMpiThePlainSolverWorksAsBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_without_mpi(start_that_ends_the_process, "MPI could not be started (exit status 1)",
                                SolverKind::Multigrid),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run_without_mpi(start_that_reports_failure, "MPI could not be started (exit status 2)",
                                SolverKind::Multigrid),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run_without_mpi(start_that_reports_failure, "MPI could not be started (exit status 2)",
                                SolverKind::Automatic),
                ::testing::ExitedWithCode(0), "");
}

TEST(MultigridRuntime, StartsWithTheFirstMultigridRunAndNotBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_with_the_first_multigrid_run(), ::testing::ExitedWithCode(0), "");
}
