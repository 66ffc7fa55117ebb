// The conjugate-gradient solver, the pixel currents and one analysis run.
#pragma once

#include <cstdint>

// A wall-clock stamp: seconds and microseconds since 1970-01-01 00:00 UTC.
struct WallClockStamp {
    std::int64_t seconds;
    std::int64_t microseconds;
};

WallClockStamp wall_clock_now();

// end - start in seconds with microsecond resolution; -1 when negative.
double elapsed_seconds(const WallClockStamp& start, const WallClockStamp& end);

// What the last run_analysis found, for a front end without a log view (the
// batch tool writes it out). The current figures are meaningful only when
// `converged` is true; they are 0 otherwise.
struct RunOutcome {
    int iterations;              // the solver's result: loop iterations, or -1
    bool converged;              // iterations >= 1: the report has results
    double elapsed_seconds;      // wall-clock duration of the run
    double supply_current;       // A, delivered by the source
    double resistance;           // Ohm between source and sink, -1 without current
    double max_pixel_current;    // A
    double min_pixel_current;    // A, over conductor cells
    double peak_current_density; // MA/m^2
};

const RunOutcome& last_run_outcome();

// Size of the solver's thread team. The analysis set-up sets it; the value is
// kept within [1, solver_thread_limit()]. 0 (the start value) means the
// OpenMP default of the thread that calls solve_voltages.
void set_solver_threads(int count);
int solver_threads();
int solver_thread_limit();

// Pixel width in metres for the report's current density when no window
// supplies its current value.
void set_report_pixel_width(double metres);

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
// tolerance), else -1 (aborted, iteration limit passed, not a number, no grid).
int solve_voltages();

// One analysis run on the worker thread: run tables, solve, report.
void run_analysis();
