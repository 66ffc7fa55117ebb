// The conjugate-gradient solver, the pixel currents and one analysis run.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

// A wall-clock stamp: seconds and microseconds since 1970-01-01 00:00 UTC.
struct WallClockStamp {
    std::int64_t seconds;
    std::int64_t microseconds;
};

WallClockStamp wall_clock_now();

// end - start in seconds with microsecond resolution; -1 when negative.
double elapsed_seconds(const WallClockStamp& start, const WallClockStamp& end);

// Why a run ended without a result.
enum class RunFailure {
    NoFailure = 0,
    IterationLimit,  // the solve passed the iteration limit
    Aborted,         // the user stopped it
    NotANumber,      // a residual that is not a finite number
    InvalidSettings, // a setting makes the network unusable
    NoPath,          // no conductor path joins a source cell and a sink cell
    OutOfMemory,     // an allocation failed, or the board would not fit
    SolverFailed,    // the multigrid preconditioner could not be set up or broke down
};

// The short code of a failure ("iteration_limit", "aborted", "not_a_number",
// "invalid_settings", "no_path", "out_of_memory", "solver_failed"); null for None.
const char* run_failure_code(RunFailure failure);

// How a solve ended, filled by the solvers for the run's report.
struct SolveReport {
    RunFailure failure = RunFailure::NoFailure;
    // sqrt(rho / rho0) at the last convergence test, and the value the
    // tolerance asks for; NaN when unknown.
    double relative_residual = std::numeric_limits<double>::quiet_NaN();
    double needed_residual = std::numeric_limits<double>::quiet_NaN();
    // Why, for failures the code alone does not explain (memory, set-up).
    std::string detail;
};

// What the last run_analysis found, for a front end without a log view (the
// batch tool writes it out). The current figures are meaningful only when
// `converged` is true; they are 0 otherwise.
struct RunOutcome {
    int iterations;              // the solver's result: loop iterations, or -1
    bool converged;              // iterations >= 0: the report has results
    double elapsed_seconds;      // wall-clock duration of the run
    double supply_current;       // A, delivered by the source
    double source_voltage;       // V of the source cells: the set one, or the one current drive found
    double resistance;           // Ohm between source and sink, -1 without current
    double max_pixel_current;    // A
    double min_pixel_current;    // A, over conductor cells
    double peak_current_density; // MA/m^2
    RunFailure failure;          // None when converged
    std::string failure_reason;  // the log line that says why; empty on success
};

const RunOutcome& last_run_outcome();

// Size of the solver's thread team. The analysis set-up sets it; the value is
// kept within [1, solver_thread_limit()]. 0 (the start value) means the
// OpenMP default of the thread that calls solve_voltages.
void set_solver_threads(int count);
int solver_threads();
int solver_thread_limit();

// Fills the run tables from the parameters: start voltages per class, the
// copies of the class conductances, the tolerance and the iteration limit.
void prepare_run_tables();

// Team-wide steps of the solve (each called by every thread of the region, or
// by one thread outside a region; each ends with a barrier).
void init_solver_arrays();
void build_pixel_index();
// out = net current into every cell of the sweep from its four links when the
// cells carry the potentials `in`.
void apply_conductance(const double* in, double* out);
// Pixel currents, their extremes and the source's net current from the
// solved voltages.
void compute_pixel_currents();

// Solves the node voltages from the run tables. Returns the number of loop
// iterations on convergence (0 when the start residual is already below the
// tolerance; the pixel currents are computed in both cases), else -1
// (aborted, iteration limit passed, not a number, no grid), with the reason
// in `report` when one is given.
int solve_voltages(SolveReport* report = nullptr);

// One analysis run on the worker thread: run tables, the check of the
// network (settings, then a conducting path), solve, report. Every failure
// logs one line that says why before "Simulation failed/aborted".
void run_analysis();
