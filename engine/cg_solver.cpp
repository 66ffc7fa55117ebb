#include "engine/cg_solver.h"

#include "engine/conductance.h"
#include "engine/network.h"
#include "engine/run_outcome.h"
#include "engine/simulation_state.h"
#include "engine/team_sums.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// The two sums of an iteration, each in its own bank of the team's sums.
enum SumBank { ResidualBank = 0, DotBank = 1 };
TeamSums team_sums;

// The second buffer of the search direction.
std::unique_ptr<double[]> spare_direction;
std::int64_t spare_direction_cells = 0;

void reserve_team_slots(int threads) {
    team_sums.reserve(threads);
}
void publish(SumBank bank, double value) {
    team_sums.publish(bank, value);
}
double team_total(SumBank bank) {
    return team_sums.total(bank);
}

// This thread's share of the cell range [begin, end).
struct Block {
    std::int32_t begin;
    std::int32_t end;
};

Block thread_block(std::int32_t begin, std::int32_t end) {
    const ThreadBlock b = ::thread_block(begin, end);
    return {static_cast<std::int32_t>(b.begin), static_cast<std::int32_t>(b.end)};
}

// q = A p over [begin, end); returns the share of p.q.
double conductance_dot(const SimulationState& s, std::int32_t begin, std::int32_t end, const double* p, double* q) {
    const std::int32_t w = s.grid.grid_width;
    const double* gx = s.link_conductance_x;
    const double* gy = s.link_conductance_y;
    double dot = 0.0;
#pragma omp simd reduction(+ : dot)
    for (std::int32_t i = begin; i < end; ++i) {
        const double value = net_current(gx, gy, w, i, [p](std::int32_t j) { return p[j]; });
        q[i] = value;
        dot += p[i] * value;
    }
    return dot;
}

// p_new = beta p_old + r over [begin, end).
void direction_update(const double* r, std::int32_t begin, std::int32_t end, double beta, const double* p_old,
                      double* p_new) {
#pragma omp simd
    for (std::int32_t i = begin; i < end; ++i)
        p_new[i] = beta * p_old[i] + r[i];
}

// The direction update and the conductance operator fused into one pass over
// this thread's block: p_new = beta p_old + r, q = A p_new, and the block's
// share of p_new.q. The update runs one grid row ahead of the operator, so
// each row of p_new is still in cache when the operator reads it. Near the
// block's ends the operator needs p_new of the neighbouring threads' cells,
// which they are writing now: those values are computed here into `halo`
// (2 * grid_width doubles) from p_old and r, which nobody writes in this
// phase. Every value is computed exactly as the separate loops would.
double direction_conductance_block(const SimulationState& s, const Block& b, double beta, const double* p_old,
                                   double* p_new, double* q, double* halo) {
    const std::int32_t w = s.grid.grid_width;
    const std::int32_t first = s.grid.first_cell;
    const std::int32_t last = s.grid.end_cell;
    const double* gx = s.link_conductance_x;
    const double* gy = s.link_conductance_y;
    const double* r = s.residual;
    const std::int32_t begin = b.begin;
    const std::int32_t end = b.end;
    if (begin >= end) return 0.0;

    // Outside the cell sweep the direction stays 0 (both buffers hold 0 there).
    auto fresh = [&](std::int32_t j) { return j >= first && j < last ? beta * p_old[j] + r[j] : p_old[j]; };
    double* before = halo;    // p_new of [begin - w, begin)
    double* after = halo + w; // p_new of [end, end + w)
    for (std::int32_t k = 0; k < w; ++k) {
        before[k] = fresh(begin - w + k);
        after[k] = fresh(end + k);
    }
    auto value = [&](std::int32_t j) {
        if (j < begin) return before[j - (begin - w)];
        if (j >= end) return after[j - end];
        return p_new[j];
    };

    double dot = 0.0;
    direction_update(r, begin, std::min(begin + w, end), beta, p_old, p_new);
    for (std::int32_t row = begin; row < end; row += w) {
        const std::int32_t row_end = std::min(row + w, end);
        // The next row of p_new: the operator below reaches w cells ahead.
        direction_update(r, std::min(row + w, end), std::min(row_end + w, end), beta, p_old, p_new);
        if (row - w >= begin && row_end + w <= end) {
            dot += conductance_dot(s, row, row_end, p_new, q);
        } else {
            for (std::int32_t i = row; i < row_end; ++i) {
                const double v = net_current(gx, gy, w, i, value);
                q[i] = v;
                dot += value(i) * v;
            }
        }
    }
    return dot;
}

// x -= alpha p; r -= alpha q on the unknowns (0 elsewhere); returns the
// block's share of r.r.
double step_block(SimulationState& s, const Block& b, double alpha, const double* p, const double* q) {
    double* x = s.voltage;
    double* r = s.residual;
    const std::uint8_t* cls = s.cell_class;
    double rho = 0.0;
#pragma omp simd reduction(+ : rho)
    for (std::int32_t i = b.begin; i < b.end; ++i) {
        x[i] = x[i] - alpha * p[i];
        const double ri = cls[i] >= Material1 ? r[i] - alpha * q[i] : 0.0;
        r[i] = ri;
        rho += ri * ri;
    }
    return rho;
}

} // namespace

int solve_voltages(SimulationState& s, const SolveControl& control, const SolveObserver& observer,
                   SolveReport* report) {
    SolveReport ignored;
    SolveReport& why = report ? *report : ignored;
    if (!begin_solve_report(s, why)) return -1;
    // The direction alternates between two buffers: the fused update reads the
    // old one while it writes the new one.
    const std::int64_t cells = s.grid.cell_count;
    if (spare_direction_cells < cells) {
        spare_direction.reset(new (std::nothrow) double[static_cast<std::size_t>(cells)]);
        spare_direction_cells = spare_direction ? cells : 0;
        if (!spare_direction) {
            why.failure = RunFailure::OutOfMemory;
            why.detail = "Allocating memory error!";
            return -1;
        }
    }

    // Outside the cell sweep the direction is 0 in both buffers; inside it the
    // first update writes the spare buffer before anything reads it.
    double* spare = spare_direction.get();
    std::fill(spare, spare + s.grid.first_cell, 0.0);
    std::fill(spare + s.grid.end_cell, spare + s.grid.cell_count, 0.0);

    const int threads = std::max(control.threads, 1);
    reserve_team_slots(threads);
    const double tolerance = control.tolerance;
    const std::int32_t limit = control.iteration_limit;
    std::atomic<std::int32_t>& running = *control.running;

    // Shared by the team. keep_going and iterations are written by thread 0
    // only, before the barrier after which the team reads them.
    std::int32_t iterations = 0;
    bool keep_going = false;
    bool limit_passed = false;
    // The first residual and the one last compared with the tolerance.
    double rho_start = 0.0;
    double rho_tested = 0.0;

    // One thread decides for the whole team whether another iteration runs;
    // an iteration that starts past the limit stops the next one.
    auto decide = [&] { keep_going = next_iteration_runs(running, limit, iterations, limit_passed); };

#pragma omp parallel num_threads(threads)
    {
        init_solver_arrays(s);
        setup_link_conductances(s);

        const Block b = thread_block(s.grid.first_cell, s.grid.end_cell);
        std::vector<double> halo(2 * static_cast<std::size_t>(s.grid.grid_width));
        const bool leader = omp_get_thread_num() == 0;

        // r = A x, cleared on the fixed and substrate cells; p = r.
        apply_conductance(s, s.voltage, s.residual);
        double* p = s.direction;
        double* p_spare = spare_direction.get();
        {
            double* r = s.residual;
            const std::uint8_t* cls = s.cell_class;
            double local = 0.0;
            for (std::int32_t i = b.begin; i < b.end; ++i) {
                if (cls[i] < Material1) r[i] = 0.0;
                p[i] = r[i];
                local += r[i] * r[i];
            }
            publish(ResidualBank, local);
        }
#pragma omp barrier
        // Every thread holds the same rho, so every test below comes out alike
        // in the whole team.
        double rho = team_total(ResidualBank);
        double tested = rho;
        if (leader) rho_start = rho;

        if (rho >= tolerance) { // not below the tolerance, and a number
            const double log_rho0 = std::log(rho);
            const double log_range = log_rho0 - std::log(tolerance);
            if (leader) {
                if (observer.progress_start) observer.progress_start(log_range);
            }

            // First step.
            publish(DotBank, conductance_dot(s, b.begin, b.end, p, s.direction_product));
#pragma omp barrier
            publish(ResidualBank, step_block(s, b, rho / team_total(DotBank), p, s.direction_product));
            if (leader) decide();
#pragma omp barrier
            double rho_next = team_total(ResidualBank);

            while (keep_going) {
                const double rho_old = rho;
                rho = rho_next;
                tested = rho;
                if (leader) {
                    if (observer.progress) observer.progress(log_rho0 - std::log(rho));
                }
                if (tolerance > rho) {
                    compute_pixel_currents(s);
                    break;
                }
                // Not a number, or past the largest double: no later step
                // can bring it back.
                if (!std::isfinite(rho)) break;

                publish(DotBank, direction_conductance_block(s, b, rho / rho_old, p, p_spare,
                                                             s.direction_product, halo.data()));
                std::swap(p, p_spare);
#pragma omp barrier
                const double dot = team_total(DotBank);
                publish(ResidualBank, step_block(s, b, rho / dot, p, s.direction_product));
                if (leader) decide();
#pragma omp barrier
                rho_next = team_total(ResidualBank);
            }
        } else if (tolerance > rho) {
            // Converged before the first step: the start voltages are the
            // solution, and their currents are the result.
            compute_pixel_currents(s);
        }
        if (leader) rho_tested = tested;
    }

    if (observer.progress_reset) observer.progress_reset();
    if (tolerance > rho_tested) return iterations;
    report_not_converged(rho_tested, rho_start, tolerance, limit_passed, why);
    return -1;
}
