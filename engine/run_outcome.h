// How a solve and a run end: the failure kinds, the report the solvers fill
// and the outcome of a run that its front end reads.
#pragma once

#include <limits>
#include <string>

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
