#include "engine/solver.h"

#include "engine/check.h"
#include "engine/conductance.h"
#include "engine/current_drive.h"
#include "engine/gui_hooks.h"
#include "engine/messages.h"
#include "engine/multigrid_runtime.h"
#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "engine/solver_choice.h"
#include "engine/team_sums.h"
#include "engine/worker.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace {

RunOutcome outcome = {};
int team_size_setting = 0;

// The three sums of an iteration, each in its own bank of the team's sums.
enum SumBank { ResidualBank = 0, DotBank = 1, SourceBank = 2 };
TeamSums team_sums;

// The second buffer of the search direction.
std::unique_ptr<double[]> spare_direction;
std::int64_t spare_direction_cells = 0;

void reserve_team_slots(int threads) { team_sums.reserve(threads); }
void publish(SumBank bank, double value) { team_sums.publish(bank, value); }
double team_total(SumBank bank) { return team_sums.total(bank); }

// This thread's share of the cell range [begin, end).
struct Block {
    std::int32_t begin;
    std::int32_t end;
};

Block thread_block(std::int32_t begin, std::int32_t end) {
    const ThreadBlock b = ::thread_block(begin, end);
    return {static_cast<std::int32_t>(b.begin), static_cast<std::int32_t>(b.end)};
}

bool grid_ready() {
    const SimulationState& s = simulation;
    const AnalysisGrid& g = s.grid;
    return s.link_conductance_x && s.link_conductance_y && s.residual && s.direction && s.direction_product &&
           s.current_magnitude && s.current_x && s.current_y && s.voltage && s.cell_class && s.pixel_index &&
           g.pixel_count > 0 && g.cell_count <= s.allocated_cells && g.pixel_count <= s.allocated_pixels &&
           g.grid_width == g.image_width + 2 && g.grid_height == g.image_height + 2;
}

// The net current into cell i from its four links when the cells carry the
// potentials value(j): the one formula of the conductance operator.
template <class Value>
inline double net_current(const double* gx, const double* gy, std::int32_t w, std::int32_t i, Value value) {
    return gy[i - w] * value(i - w) + gx[i - 1] * value(i - 1) + gx[i] * value(i + 1) + gy[i] * value(i + w) -
           (gy[i - w] + gx[i] + gx[i - 1] + gy[i]) * value(i);
}

// q = A p over [begin, end); returns the share of p.q.
double conductance_dot(std::int32_t begin, std::int32_t end, const double* p, double* q) {
    const SimulationState& s = simulation;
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
void direction_update(std::int32_t begin, std::int32_t end, double beta, const double* p_old, double* p_new) {
    const double* r = simulation.residual;
#pragma omp simd
    for (std::int32_t i = begin; i < end; ++i) p_new[i] = beta * p_old[i] + r[i];
}

// The direction update and the conductance operator fused into one pass over
// this thread's block: p_new = beta p_old + r, q = A p_new, and the block's
// share of p_new.q. The update runs one grid row ahead of the operator, so
// each row of p_new is still in cache when the operator reads it. Near the
// block's ends the operator needs p_new of the neighbouring threads' cells,
// which they are writing now: those values are computed here into `halo`
// (2 * grid_width doubles) from p_old and r, which nobody writes in this
// phase. Every value is computed exactly as the separate loops would.
double direction_conductance_block(const Block& b, double beta, const double* p_old, double* p_new, double* q,
                                   double* halo) {
    const SimulationState& s = simulation;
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
    direction_update(begin, std::min(begin + w, end), beta, p_old, p_new);
    for (std::int32_t row = begin; row < end; row += w) {
        const std::int32_t row_end = std::min(row + w, end);
        // The next row of p_new: the operator below reaches w cells ahead.
        direction_update(std::min(row + w, end), std::min(row_end + w, end), beta, p_old, p_new);
        if (row - w >= begin && row_end + w <= end) {
            dot += conductance_dot(row, row_end, p_new, q);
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
double step_block(const Block& b, double alpha, const double* p, const double* q) {
    const SimulationState& s = simulation;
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

void call_hook(void (*hook)()) {
    if (hook) hook();
}

} // namespace

WallClockStamp wall_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::int64_t>(now.tv_nsec / 1000)};
}

double elapsed_seconds(const WallClockStamp& start, const WallClockStamp& end) {
    std::int64_t seconds = 0;
    std::int64_t fraction = 0;
    std::int64_t micro = 0;
    // Stamps far apart enough to overflow are not a duration.
    if (__builtin_sub_overflow(end.seconds, start.seconds, &seconds) ||
        __builtin_sub_overflow(end.microseconds, start.microseconds, &fraction) ||
        __builtin_mul_overflow(seconds, std::int64_t{1000000}, &micro) ||
        __builtin_add_overflow(micro, fraction, &micro))
        return -1.0;
    if (micro < 0) micro = -1000000;
    return static_cast<double>(micro) * 1e-6;
}

const RunOutcome& last_run_outcome() { return outcome; }

int solver_thread_limit() { return std::max(16, omp_get_num_procs()); }

void set_solver_threads(int count) { team_size_setting = std::clamp(count, 0, solver_thread_limit()); }

int solver_threads() {
    if (team_size_setting > 0) return team_size_setting;
    return std::clamp(omp_get_max_threads(), 1, solver_thread_limit());
}

void prepare_run_tables() {
    SimulationState& s = simulation;
    const double v = s.source_voltage;
    const double start[class_count] = {0.0, v, 0.0, v / 2, v / 2, v / 2, v / 2};
    for (int k = 0; k < class_count; ++k) {
        s.initial_voltage[k] = start[k];
        s.run_conductance_x[k] = s.class_conductance_x[k];
        s.run_conductance_y[k] = s.class_conductance_y[k];
    }
    s.tolerance = s.grid.cell_count * s.cutoff;
    // A solve runs at most limit + 2 iterations: keep that count in range.
    s.iteration_limit = std::min(s.max_iterations, INT32_MAX - 2);
}

void init_solver_arrays() {
    SimulationState& s = simulation;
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
#pragma omp single
    {
        s.residual_norm2 = 0.0;
        s.direction_dot = 0.0;
    }
}

void build_pixel_index() {
    SimulationState& s = simulation;
    const std::int32_t width = s.grid.image_width;
    const std::int32_t height = s.grid.image_height;
    const std::int32_t w = s.grid.grid_width;
    std::int32_t* index = s.pixel_index;
#pragma omp for schedule(static)
    for (std::int32_t x = 1; x <= width; ++x)
        for (std::int32_t y = 1; y <= height; ++y) index[(x - 1) * height + (y - 1)] = y * w + x;
}

void apply_conductance(const double* in, double* out) {
    const SimulationState& s = simulation;
    const std::int32_t w = s.grid.grid_width;
    const std::int32_t begin = s.grid.first_cell;
    const std::int32_t end = s.grid.end_cell;
    const double* gx = s.link_conductance_x;
    const double* gy = s.link_conductance_y;
#pragma omp for schedule(static)
    for (std::int32_t i = begin; i < end; ++i) out[i] = net_current(gx, gy, w, i, [in](std::int32_t j) { return in[j]; });
}

void compute_pixel_currents() {
    SimulationState& s = simulation;
#pragma omp single
    {
        reserve_team_slots(omp_get_num_threads());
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
    const Block b = thread_block(s.grid.first_cell, s.grid.end_cell);
    for (std::int32_t i = b.begin; i < b.end; ++i) {
        const double xi = x[i];
        const double right = (xi - x[i + 1]) * gx[i];
        const double left = (x[i - 1] - xi) * gx[i - 1];
        const double down = (xi - x[i + w]) * gy[i];
        const double up = (x[i - w] - xi) * gy[i - w];
        const double ix = (right + left) / 2;
        const double iy = (down + up) / 2;
        const double v[3] = {std::sqrt(ix * ix + iy * iy), std::fabs(ix), std::fabs(iy)};
        magnitude[i] = v[0];
        current_x[i] = v[1];
        current_y[i] = v[2];
        if (cls[i] == Source) source_sum += left - right + up - down;
        const bool conductor = cls[i] >= Material1;
        for (int k = 0; k < 3; ++k) {
            if (v[k] > high[k]) high[k] = v[k];
            if (conductor && v[k] < low[k]) low[k] = v[k];
        }
    }
    publish(SourceBank, source_sum);
#pragma omp critical(tavelin_current_extremes)
    for (int k = 0; k < 3; ++k) {
        if (high[k] > s.max_current[k]) s.max_current[k] = high[k];
        if (low[k] < s.min_current[k]) s.min_current[k] = low[k];
    }
#pragma omp barrier
#pragma omp single
    s.source_current_sum = team_total(SourceBank);
}

int solve_voltages(SolveReport* report) {
    SimulationState& s = simulation;
    SolveReport ignored;
    SolveReport& why = report ? *report : ignored;
    why = SolveReport{};
    if (!grid_ready()) {
        why.failure = RunFailure::OutOfMemory;
        why.detail = "Allocating memory error!";
        return -1;
    }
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

    const int threads = solver_threads();
    reserve_team_slots(threads);
    const double tolerance = s.tolerance;
    const std::int32_t limit = s.iteration_limit;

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
    auto decide = [&] {
        keep_going = handshake.analysis_running.load(std::memory_order_relaxed) != 0;
        if (keep_going) {
            if (iterations > limit) {
                handshake.analysis_running.store(0, std::memory_order_relaxed);
                limit_passed = true;
            }
            ++iterations;
        }
    };

#pragma omp parallel num_threads(threads)
    {
        init_solver_arrays();
        build_pixel_index();
        setup_link_conductances();

        const Block b = thread_block(s.grid.first_cell, s.grid.end_cell);
        std::vector<double> halo(2 * static_cast<std::size_t>(s.grid.grid_width));
        const bool leader = omp_get_thread_num() == 0;

        // r = A x, cleared on the fixed and substrate cells; p = r.
        apply_conductance(s.voltage, s.residual);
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
                s.residual_norm2 = rho;
                show_progress_start(log_range);
            }

            // First step.
            publish(DotBank, conductance_dot(b.begin, b.end, p, s.direction_product));
#pragma omp barrier
            publish(ResidualBank, step_block(b, rho / team_total(DotBank), p, s.direction_product));
            if (leader) decide();
#pragma omp barrier
            double rho_next = team_total(ResidualBank);

            while (keep_going) {
                const double rho_old = rho;
                rho = rho_next;
                tested = rho;
                if (leader) {
                    s.residual_norm2 = rho;
                    show_progress(log_rho0 - std::log(rho));
                }
                if (tolerance > rho) {
                    compute_pixel_currents();
                    break;
                }
                // Not a number, or past the largest double: no later step
                // can bring it back.
                if (!std::isfinite(rho)) break;

                publish(DotBank, direction_conductance_block(b, rho / rho_old, p, p_spare, s.direction_product,
                                                             halo.data()));
                std::swap(p, p_spare);
#pragma omp barrier
                const double dot = team_total(DotBank);
                if (leader) s.direction_dot = dot;
                publish(ResidualBank, step_block(b, rho / dot, p, s.direction_product));
                if (leader) decide();
#pragma omp barrier
                rho_next = team_total(ResidualBank);
            }
        } else if (tolerance > rho) {
            // Converged before the first step: the start voltages are the
            // solution, and their currents are the result.
            compute_pixel_currents();
        }
        if (leader) rho_tested = tested;
    }

    reset_progress();
    if (tolerance > rho_tested) return iterations;
    why.relative_residual = std::sqrt(rho_tested / rho_start);
    why.needed_residual = std::sqrt(tolerance / rho_start);
    if (!std::isfinite(rho_tested))
        why.failure = RunFailure::NotANumber;
    else if (limit_passed)
        why.failure = RunFailure::IterationLimit;
    else
        why.failure = RunFailure::Aborted;
    return -1;
}

const char* run_failure_code(RunFailure failure) {
    switch (failure) {
    case RunFailure::NoFailure:
        return nullptr;
    case RunFailure::IterationLimit:
        return "iteration_limit";
    case RunFailure::Aborted:
        return "aborted";
    case RunFailure::NotANumber:
        return "not_a_number";
    case RunFailure::InvalidSettings:
        return "invalid_settings";
    case RunFailure::NoPath:
        return "no_path";
    case RunFailure::OutOfMemory:
        return "out_of_memory";
    case RunFailure::SolverFailed:
        return "solver_failed";
    }
    return "unknown";
}

namespace {

// The checks of a prepared run before any solve: the settings, then a
// conducting path from source to sink. Logs the line on conductor islands
// that carry no current. Returns false with the reason in `why`.
bool network_is_usable(const SimulationState& s, SolveReport& why) {
    why.detail = network_settings_problem(s);
    if (!why.detail.empty()) {
        why.failure = RunFailure::InvalidSettings;
        return false;
    }
    bool conducts[class_count];
    for (int k = 0; k < class_count; ++k)
        conducts[k] = s.run_conductance_x[k] > 0 && s.run_conductance_y[k] > 0;
    const Connectivity found = find_connectivity(s.grid, s.cell_class, conducts);
    if (!found.complete) {
        why.failure = RunFailure::OutOfMemory;
        why.detail = "Allocating memory error!";
        return false;
    }
    if (!found.connected) {
        why.failure = RunFailure::NoPath;
        why.detail = "Error! No conducting path between source and sink.";
        return false;
    }
    // Nothing reaches a window that is gone.
    if (found.islands > 0 && handshake.program_running.load() != 0)
        log_message_locked("%lld conductor pixels in %lld islands carry no current",
                           static_cast<long long>(found.island_pixels),
                           static_cast<long long>(found.islands));
    return true;
}

// The one line that says why a run failed.
std::string failure_line(const SolveReport& why, std::int32_t iteration_limit) {
    switch (why.failure) {
    case RunFailure::IterationLimit: {
        std::string line =
            format_message("Error! Iteration limit of %d passed at a relative residual of %.3g "
                           "(%.3g needed).",
                           iteration_limit, why.relative_residual, why.needed_residual);
        if (run_solver() == SolverKind::ConjugateGradient && multigrid_available())
            line += " Large boards converge in far fewer iterations with \"Multigrid (AMG)\" in Options "
                    "\xE2\x86\x92 Configure (tavelin-batch: --solver amg).";
        return line;
    }
    case RunFailure::Aborted:
        return "Aborted by the user";
    case RunFailure::NotANumber:
        return format_message(
            "Error! The residual became %g in the solve: the settings give currents out of range",
            why.relative_residual);
    default:
        return why.detail.empty() ? "Error! The solve failed" : why.detail;
    }
}

} // namespace

void run_analysis() {
    SimulationState& s = simulation;
    handshake.analysis_running.store(1);
    with_gui([] { call_hook(gui_hooks.run_started); });
    const WallClockStamp start = wall_clock_now();

    prepare_run_tables();
    SolveReport why;
    int count = -1;
    const bool solved = network_is_usable(s, why);
    // The solver the analysis set-up chose: this one, or the multigrid one.
    if (solved) count = solve_with_run_solver(&why);

    // Current drive scales the solution before anything is reported from it.
    if (count >= 0 && apply_current_drive(s) == 0.0) {
        count = -1;
        why.failure = RunFailure::InvalidSettings;
        why.detail =
            "Error! The source delivers no current at the set voltage: no supply current can be set.";
    }

    outcome = RunOutcome{};
    outcome.iterations = count;
    outcome.converged = count >= 0;
    outcome.resistance = -1.0;
    if (!outcome.converged) {
        outcome.failure = why.failure == RunFailure::NoFailure ? RunFailure::SolverFailed : why.failure;
        outcome.failure_reason = failure_line(why, s.iteration_limit);
    }
    if (handshake.program_running.load() == 0) {
        outcome.elapsed_seconds = elapsed_seconds(start, wall_clock_now());
        return; // the window is gone: no report, no widgets
    }

    // A run stopped before the solve has no iteration count to show.
    if (solved) log_message_locked("  Total iteration count     = %i\n", count);
    if (!outcome.converged) {
        log_message_locked("%s", outcome.failure_reason.c_str());
        log_message_locked("Simulation failed/aborted");
    } else {
        // The run's source voltage: the set one, or the one current drive found.
        const double v = s.initial_voltage[Source];
        const double current = s.source_current_sum;
        const double resistance = current == 0.0 ? -1.0 : -v / current;
        // + 0.0 shows a source that delivers nothing as 0, not -0.
        const double supply = -current + 0.0;
        // The pixel width of this run's set-up, whatever the inputs read now.
        const double density = s.max_current[0] / (s.pixel_width * s.layer_thickness) * 1e-6;

        // Voltage drive keeps the report as it always was; current drive says so first.
        if (supply_current_setting() > 0)
            log_message_locked("  Drive                     = supply current %g A (source voltage %.7g V)",
                               supply_current_setting(), v);
        log_message_locked("  Total supply current      = %14.7g  A", supply);
        log_message_locked("  Effective DC resistance   = %14.7g  Ohms", resistance);
        log_message_locked("  Maximal pixel current     = %14.7g  A", s.max_current[0]);
        log_message_locked("  Minimum pixel current     = %14.7g  A", s.min_current[0]);
        log_message_locked("  Peak current density      = %14.7g  MA/m^2", density);
        with_gui([] { call_hook(gui_hooks.run_succeeded); });

        outcome.supply_current = supply;
        outcome.source_voltage = v;
        outcome.resistance = resistance;
        outcome.max_pixel_current = s.max_current[0];
        outcome.min_pixel_current = s.min_current[0];
        outcome.peak_current_density = density;
    }

    // Power, hotspots and the limit check only from a run that succeeded.
    update_result_figures(outcome.converged);

    outcome.elapsed_seconds = elapsed_seconds(start, wall_clock_now());
    log_message_locked("Finished in %f s", outcome.elapsed_seconds);
    log_message_locked("%s", log_separator);

    // The flag is cleared before the controls come back, so a press on the
    // re-enabled button starts a new run. When the program is ending the
    // flags are already cleared and no widget is touched.
    with_gui([] {
        handshake.analysis_running.store(0);
        call_hook(gui_hooks.run_ended);
    });
}
