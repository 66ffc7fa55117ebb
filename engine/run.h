// One analysis run: the network's checks, the solve with the run's solver,
// the clock and the report, and the outcome a front end reads after it.
#pragma once

#include "engine/analysis.h"
#include "engine/network.h"
#include "engine/result_figures.h"
#include "engine/run_outcome.h"

#include <cstdint>
#include <string>

// A wall-clock stamp: seconds and microseconds since 1970-01-01 00:00 UTC.
struct WallClockStamp {
    std::int64_t seconds;
    std::int64_t microseconds;
};

WallClockStamp wall_clock_now();

// end - start in seconds with microsecond resolution; -1 when negative.
double elapsed_seconds(const WallClockStamp& start, const WallClockStamp& end);

// What a front end keeps of a board's last run, beside the record it ran on:
// the set-up it was prepared with (prepare_analysis's answer, stored by the
// front end before the run, whose figure settings the run uses), how it ended
// and the figures derived from it (run_analysis).
struct RunResult {
    AnalysisRecord analysis{};
    RunOutcome outcome{};
    ResultFigures figures;
};

// True when this process's runs report results: outside a job, and on
// process 0 of a job (job.h). The other processes of a job take part in the
// solve only: their outcome holds whether it converged, its iterations and
// the failure, their record no voltages or currents, and their runs log
// nothing after the solve.
bool run_holds_results();

// The control of a run's solve: the tolerance and the iteration limit of the
// run tables, the solver's team size and the handshake's run flag, which the
// Abort button and Ctrl+C clear.
SolveControl run_control(const SimulationState& s);

// The observer of a run's solve: the progress bar through the GUI hooks and
// the log.
SolveObserver run_observer();

// One analysis run of the record `s` on the worker thread: run tables, the
// check of the network (settings, then a conducting path), solve, report;
// its outcome and figures go to `result`. Every failure logs one line that
// says why before "Simulation failed/aborted".
void run_analysis(SimulationState& s, RunResult& result);
