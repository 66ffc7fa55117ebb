// The multigrid solve spread over the processes of a job: the figures of a
// single-process solve for any number of processes and however the bands
// fall, and a failure or an abort on one process ends the solve alike on all.
#include "engine/job.h"
#include "engine/multigrid_solver.h"
#include "engine/run.h"

#include "engine/engine_fixture.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using fixture::Image;

namespace {

struct Figures {
    RunOutcome outcome;
    std::vector<double> voltage; // per pixel, row by row; only where the run holds results
};

Figures solve(fixture::EngineTest& state, const Image& image, const AnalysisSettings& settings,
              SolverKind solver) {
    CaptureLog log;
    Figures figures{state.analyse(image, settings, solver), {}};
    if (run_holds_results())
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                figures.voltage.push_back(value_at(state.record, x, y, FieldVoltage));
    return figures;
}

bool close(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Solves the board with the plain solver in every process alone, then spread
// over the job, and compares on process 0 what the report and the voltage
// field show.
void expect_single_process_figures(fixture::EngineTest& state, const std::vector<std::string>& rows, const AnalysisSettings& settings,
                                   const std::string& what) {
    SCOPED_TRACE(what);
    const Image image = Image::from_rows(rows);
    const Figures single = solve(state, image, settings, SolverKind::ConjugateGradient);
    const Figures spread = solve(state, image, settings, SolverKind::Multigrid);
    // Every process ends with the same outcome.
    const std::vector<std::int64_t> iterations = gather_on_rank0(spread.outcome.iterations);
    for (std::int64_t count : iterations)
        EXPECT_EQ(count, spread.outcome.iterations);
    ASSERT_TRUE(single.outcome.converged);
    ASSERT_TRUE(spread.outcome.converged) << spread.outcome.failure_reason;
    if (!run_holds_results()) {
        EXPECT_TRUE(spread.voltage.empty());
        return;
    }
    EXPECT_TRUE(close(spread.outcome.supply_current, single.outcome.supply_current));
    EXPECT_TRUE(close(spread.outcome.max_pixel_current, single.outcome.max_pixel_current));
    // The smallest current flows in a dead end, at the solves' rounding level:
    // equal on the scale of the largest one.
    EXPECT_NEAR(spread.outcome.min_pixel_current, single.outcome.min_pixel_current,
                1e-9 * single.outcome.max_pixel_current);
    ASSERT_EQ(spread.voltage.size(), single.voltage.size());
    for (std::size_t i = 0; i < spread.voltage.size(); ++i)
        ASSERT_NEAR(spread.voltage[i], single.voltage[i], 1e-9 * settings.source_voltage) << "pixel " << i;
}

class DistributedSolve : public fixture::MultigridTest {};

} // namespace

TEST_F(DistributedSolve, GivesTheSingleProcessFigures) {
    // Islands of material 2 beside the path, crossing every band edge.
    std::vector<std::string> island_rows = {"SSSSSSS....."};
    for (int y = 0; y < 10; ++y)
        island_rows.push_back("1112111..22.");
    island_rows.push_back("GGGGGGG.....");
    // Conductors in the top row only: the bands below hold substrate alone,
    // or nothing.
    const std::vector<std::string> top_row_only = {"S111111G", "........", "........", "........"};
    const struct {
        const char* what;
        std::vector<std::string> rows;
        int threads;
    } boards[] = {
        {"mixed board with holes", fixture::mixed_rows(48, 36, 1), 1},
        {"mixed board with holes, two threads", fixture::mixed_rows(40, 30, 2), 2},
        {"islands across the band edges", island_rows, 1},
        {"bands without conductors", top_row_only, 1},
        {"fewer rows than processes", {"S1111G", "S1221G"}, 1},
        {"one row", {"S1221G"}, 2},
    };
    for (const auto& board : boards)
        expect_single_process_figures(state, board.rows, fixture::mixed_settings(board.threads), board.what);
}

TEST_F(DistributedSolve, AProcessShortOfMemoryEndsTheSolveOnEveryProcess) {
    const int short_rank = job_size() - 1;
    if (job_rank() == short_rank) set_multigrid_memory_limit(1.0);
    const Figures spread = solve(state, Image::from_rows(fixture::mixed_rows(30, 20, 3)), fixture::mixed_settings(1),
                                 SolverKind::Multigrid);
    set_multigrid_memory_limit(-1);
    EXPECT_FALSE(spread.outcome.converged);
    EXPECT_EQ(spread.outcome.failure, RunFailure::OutOfMemory);
    const std::string reason = spread.outcome.failure_reason;
    EXPECT_EQ(reason.rfind("Multigrid (AMG) needs about ", 0), 0u) << reason;
    EXPECT_NE(reason.find(" of memory on rank " + std::to_string(short_rank) + ", 0.0 GB are available"),
              std::string::npos)
        << reason;
}

TEST_F(DistributedSolve, AProcessWithoutItsArraysEndsTheSolveOnEveryProcess) {
    CaptureLog log;
    const Image image = Image::from_rows(fixture::mixed_rows(30, 20, 4));
    ASSERT_EQ(state.check(image), 0);
    AnalysisSettings settings = fixture::mixed_settings(1);
    settings.solver = SolverKind::Multigrid;
    state.result.analysis = prepare_analysis(state.record, settings);
    const int failing = job_size() - 1;
    double* const voltage = state.record.voltage;
    if (job_rank() == failing) state.record.voltage = nullptr;
    run_analysis(state.record, state.result);
    state.record.voltage = voltage;
    const RunOutcome& outcome = state.result.outcome;
    EXPECT_EQ(outcome.failure, RunFailure::OutOfMemory);
    EXPECT_EQ(outcome.failure_reason, "Allocating memory error! (rank " + std::to_string(failing) + ")");
}

TEST_F(DistributedSolve, AnAbortOnOneProcessStopsEveryProcess) {
    fixture::HookCounter hooks;
    // The last process's user stops the run at its third progress update.
    if (job_rank() == job_size() - 1)
        fixture::HookCounter::on_progress = [](int calls) {
            if (calls == 3) handshake.analysis_running.store(0);
        };
    const Figures spread = solve(state, Image::from_rows(fixture::mixed_rows(48, 36, 5)), fixture::mixed_settings(1),
                                 SolverKind::Multigrid);
    EXPECT_EQ(spread.outcome.failure, RunFailure::Aborted) << spread.outcome.failure_reason;
    const std::vector<std::int64_t> updates = gather_on_rank0(fixture::HookCounter::progress_values.load());
    for (std::int64_t count : updates)
        EXPECT_EQ(count, 3);
}
