/*
 * Prepares a run's resistor network, applies its conductance operator and turns solved voltages
 * into pixel currents. prepare_run_tables has to come before init_solver_arrays, which looks up
 * each cell's start voltage in the table filled there; init_solver_arrays also clears the link
 * conductances, so they must be set after it. The team steps share out their work without opening
 * a parallel region: they bind to the caller's team, and every thread of it must call them in the
 * same order. Their partial results meet in the shared record and in source_sums.
 */
#include "engine/network.h"

#include "engine/conductance.h"
#include "engine/simulation_state.h"
#include "engine/team_sums.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

int team_size_setting = 0;

// The source's net current, summed over the team.
TeamSums source_sums;

} // namespace

int solver_thread_limit() {
    return std::max(16, omp_get_num_procs());
}

void set_solver_threads(int count) {
    // A negative count ends as 0 and so selects the OpenMP default; with a limit of 16, a count of
    // 40 is stored as 16.
    team_size_setting = std::clamp(count, 0, solver_thread_limit());
}

int solver_threads() {
    if (team_size_setting > 0) return team_size_setting;
    return std::clamp(omp_get_max_threads(), 1, solver_thread_limit());
}

void prepare_run_tables(SimulationState& s) {
    const double v = s.source_voltage;
    const double start[class_count] = {0.0, v, 0.0, v / 2, v / 2, v / 2, v / 2};
    for (int k = 0; k < class_count; ++k) {
        s.initial_voltage[k] = start[k];
        s.run_conductance_x[k] = s.class_conductance_x[k];
        s.run_conductance_y[k] = s.class_conductance_y[k];
    }
    // rho is a sum of squares, so the threshold grows with the grid: 10000 cells at a cutoff of
    // 1e-20 give 1e-16.
    s.tolerance = s.grid.cell_count * s.cutoff;
    // A solve runs at most limit + 2 iterations: keep that count in range.
    s.iteration_limit = std::min(s.max_iterations, INT32_MAX - 2);
}

void report_not_converged(double rho_tested, double rho_start, double tolerance, bool limit_passed,
                          SolveReport& why) {
    // Square roots turn the sums of squares into ratios of residual norms: rho_tested 1e-8 against
    // rho_start 1 reports 1e-4.
    why.relative_residual = std::sqrt(rho_tested / rho_start);
    why.needed_residual = std::sqrt(tolerance / rho_start);
    if (!std::isfinite(rho_tested))
        why.failure = RunFailure::NotANumber;
    else if (limit_passed)
        why.failure = RunFailure::IterationLimit;
    else
        why.failure = RunFailure::Aborted;
}

bool network_ready(const SimulationState& s) {
    const AnalysisGrid& g = s.grid;
    // The border of one cell on each side keeps the four neighbours of every image cell inside the
    // arrays.
    return s.link_conductance_x && s.link_conductance_y && s.residual && s.direction && s.direction_product &&
           s.current_magnitude && s.current_x && s.current_y && s.voltage && s.cell_class &&
           g.pixel_count > 0 && g.cell_count <= s.allocated_cells &&
           g.grid_width == g.image_width + 2 && g.grid_height == g.image_height + 2;
}

bool begin_solve_report(const SimulationState& s, SolveReport& why) {
    why = SolveReport{};
    if (network_ready(s)) return true;
    why.failure = RunFailure::OutOfMemory;
    why.detail = "Allocating memory error!";
    return false;
}

void init_solver_arrays(SimulationState& s) {
    const std::int32_t n = s.grid.cell_count;
    const std::uint8_t* cls = s.cell_class;
#pragma omp for schedule(static)
    for (std::int32_t i = 0; i < n; ++i) {
        s.link_conductance_x[i] = 0.0;
        s.link_conductance_y[i] = 0.0;
        s.residual[i] = 0.0;
        s.direction[i] = 0.0;
        s.direction_product[i] = 0.0;
        s.current_magnitude[i] = 0.0;
        s.current_x[i] = 0.0;
        s.current_y[i] = 0.0;
        s.voltage[i] = s.initial_voltage[cls[i]];
    }
}

std::vector<std::int32_t> pixel_cells_by_column(const AnalysisGrid& g) {
    std::vector<std::int32_t> cells;
    cells.reserve(static_cast<std::size_t>(g.pixel_count));
    // A 2 x 2 image has a grid width of 4 and gives the cells 5, 9, 6, 10.
    for (std::int32_t x = 1; x <= g.image_width; ++x)
        for (std::int32_t y = 1; y <= g.image_height; ++y) cells.push_back(y * g.grid_width + x);
    return cells;
}

void apply_conductance(const SimulationState& s, const double* in, double* out) {
    // in and out must be different arrays: threads read neighbours that other threads may be
    // writing.
    const std::int32_t w = s.grid.grid_width;
    const std::int32_t begin = s.grid.first_cell;
    const std::int32_t end = s.grid.end_cell;
    const double* gx = s.link_conductance_x;
    const double* gy = s.link_conductance_y;
#pragma omp for schedule(static)
    for (std::int32_t i = begin; i < end; ++i)
        out[i] = net_current(gx, gy, w, i, [in](std::int32_t j) { return in[j]; });
}

void compute_pixel_currents(SimulationState& s) {
#pragma omp single
    {
        // The barrier that ends this single block keeps any thread from merging its extremes
        // before they are reset.
        source_sums.reserve(omp_get_num_threads());
        s.source_current_sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            s.max_current[k] = -HUGE_VAL;
            s.min_current[k] = HUGE_VAL;
        }
    }

    const std::int32_t w = s.grid.grid_width;
    const double* x = s.voltage;
    const double* gx = s.link_conductance_x;
    const double* gy = s.link_conductance_y;
    const std::uint8_t* cls = s.cell_class;
    double* magnitude = s.current_magnitude;
    double* current_x = s.current_x;
    double* current_y = s.current_y;

    // Every cell is compared with the maximum and every conductor cell with
    // the minimum, per thread; the thread extremes are merged below.
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double source_sum = 0.0;
    const ThreadBlock b = thread_block(s.grid.first_cell, s.grid.end_cell);
    for (std::int32_t i = static_cast<std::int32_t>(b.begin); i < b.end; ++i) {
        const double xi = x[i];
        const double right = (xi - x[i + 1]) * gx[i];
        const double left = (x[i - 1] - xi) * gx[i - 1];
        const double down = (xi - x[i + w]) * gy[i];
        const double up = (x[i - w] - xi) * gy[i - w];
        // The mean of what enters on one side and leaves on the other: 2 A passing straight
        // through gives 2 A, not 4 A.
        const double ix = (right + left) / 2;
        const double iy = (down + up) / 2;
        const double v[3] = {std::sqrt(ix * ix + iy * iy), std::fabs(ix), std::fabs(iy)};
        magnitude[i] = v[0];
        current_x[i] = v[1];
        current_y[i] = v[2];
        // Counts current into the cell as positive, so a source that delivers 2 A adds -2;
        // run_analysis flips the sign for its report.
        if (cls[i] == Source) source_sum += left - right + up - down;
        const bool conductor = cls[i] >= Material1;
        for (int k = 0; k < 3; ++k) {
            if (v[k] > high[k]) high[k] = v[k];
            if (conductor && v[k] < low[k]) low[k] = v[k];
        }
    }
    // The critical section does not make threads wait for each other, so the barrier after it is
    // what ensures that every share is published before one thread adds them up.
    source_sums.publish(0, source_sum);
#pragma omp critical(tavelin_current_extremes)
    for (int k = 0; k < 3; ++k) {
        if (high[k] > s.max_current[k]) s.max_current[k] = high[k];
        if (low[k] < s.min_current[k]) s.min_current[k] = low[k];
    }
#pragma omp barrier
#pragma omp single
    s.source_current_sum = source_sums.total(0);
}
