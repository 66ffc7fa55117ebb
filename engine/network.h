// The resistor network of a run and its team-wide steps, shared by both
// solvers: the run tables, the link conductances and the start voltages, the
// operator "net current into each cell", the pixel currents, the size of the
// solver's thread team and the one check that the grid is ready to solve.
#pragma once

#include "engine/run_outcome.h"
#include "engine/simulation_state.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Size of the solver's thread team. The analysis set-up sets it; the value is
// kept within [1, solver_thread_limit()]. 0 (the start value) means the
// OpenMP default of the thread that calls a solver.
void set_solver_threads(int count);
int solver_threads();
int solver_thread_limit();

// Fills the run tables from the parameters: start voltages per class, the
// copies of the class conductances, the tolerance and the iteration limit.
void prepare_run_tables(SimulationState& s);

// What a solve may do: converge when rho = r.r falls below `tolerance`, run
// at most `iteration_limit` + 2 iterations on a team of `threads`, and go on
// while `running` holds a value other than 0 (read once per iteration; a
// solve that passes the limit stores 0 there).
struct SolveControl {
    double tolerance;
    std::int32_t iteration_limit;
    int threads;
    std::atomic<std::int32_t>* running;
};

// Whom a solve tells how it goes: the progress (ln(rho0 / rho) from 0 to the
// maximum, then its reset after the solve) and the log lines of the solver
// choice. Members may be null.
struct SolveObserver {
    void (*progress_start)(double maximum);
    void (*progress)(double value);
    void (*progress_reset)();
    void (*log_line)(const char* line);
};

// Whether another iteration runs, decided by one thread for the whole team:
// while `running` holds a value other than 0. An iteration that starts past
// the limit stores 0 there (and sets limit_passed), so the next one does not
// run. Counts the iteration that runs.
inline bool next_iteration_runs(std::atomic<std::int32_t>& running, std::int32_t limit,
                                std::int32_t& iterations, bool& limit_passed) {
    if (running.load(std::memory_order_relaxed) == 0) return false;
    if (iterations > limit) {
        running.store(0, std::memory_order_relaxed);
        limit_passed = true;
    }
    ++iterations;
    return true;
}

// What a solve that did not converge reports: the residual of its last test
// against the one needed (both relative to rho_start), and why it stopped: a
// residual that is not a number, the iteration limit, or else an abort.
void report_not_converged(double rho_tested, double rho_start, double tolerance, bool limit_passed,
                          SolveReport& why);

// True when every per-cell array exists and is long enough for the grid.
bool network_ready(const SimulationState& s);

// The start of a solve's report: cleared, and when the network is not ready
// the allocation failure, for which the solve returns false.
bool begin_solve_report(const SimulationState& s, SolveReport& why);

// The net current into cell i from its four links when the cells carry the
// potentials value(j): the one formula of the conductance operator.
template <class Value>
inline double net_current(const double* gx, const double* gy, std::int32_t w, std::int32_t i, Value value) {
    return gy[i - w] * value(i - w) + gx[i - 1] * value(i - 1) + gx[i] * value(i + 1) + gy[i] * value(i + w) -
           (gy[i - w] + gx[i] + gx[i - 1] + gy[i]) * value(i);
}

// The cells of the image's pixels column by column, each column from the
// top: the order of the textbook sums over the pixels.
std::vector<std::int32_t> pixel_cells_by_column(const AnalysisGrid& g);

// Team-wide steps of a solve (each called by every thread of the region, or
// by one thread outside a region; each ends with a barrier).
// The per-cell arrays cleared, the voltages at their class's start value.
void init_solver_arrays(SimulationState& s);
// out = net current into every cell of the sweep from its four links when the
// cells carry the potentials `in`.
void apply_conductance(const SimulationState& s, const double* in, double* out);
// Pixel currents, their extremes and the source's net current from the
// solved voltages.
void compute_pixel_currents(SimulationState& s);
