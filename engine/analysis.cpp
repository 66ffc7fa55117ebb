/*
 * Turns the settings entered in a front end into the parameters of a run, stored in the run's
 * record and logged as one block. The thread count comes first, then the solver, then the
 * conductivities and the class conductances derived from them. The record must already hold the
 * image size and the pixel counts of a classification, because both are read here and neither is
 * computed.
 */
#include "engine/analysis.h"

#include "engine/conductance.h"
#include "engine/current_drive.h"
#include "engine/messages.h"
#include "engine/multigrid_runtime.h"
#include "engine/network.h"
#include "engine/simulation_state.h"

#include <omp.h>

#include <climits>
#include <cmath>

namespace {

constexpr double mil_per_metre = 39370.07874015748;
constexpr double inch_per_metre = 39.37007874015748;

// The team size the solver will use: truncated, within [1, limit].
int bounded_thread_count(double requested) {
    const int limit = solver_thread_limit();
    const double truncated = std::trunc(requested);
    // Both bounds are compared as doubles, so the cast sees only values an int can hold. A request
    // of 2.9 gives 2 without a log line, while 0.7 truncates to 0 and is logged as 1.
    if (truncated >= 1.0 && truncated <= limit) return static_cast<int>(truncated);
    const int used = truncated > limit ? limit : 1; // NaN, zero and below give 1
    log_message("Thread count %g out of range, using %d", requested, used);
    return used;
}

// The conductor pixels of the last classification: the unknowns of the network.
std::int64_t conductor_pixel_count(const SimulationState& s) {
    std::int64_t count = 0;
    // The table is indexed by class code, so the four material codes must stay consecutive.
    for (int k = Material1; k <= Material4; ++k)
        count += s.material_table[k].matched_pixels;
    return count;
}

} // namespace

int iteration_limit_from(double value) {
    // NaN would fail both range tests below and reach the cast, where the conversion is undefined.
    if (std::isnan(value)) return 0;
    const double truncated = std::trunc(value);
    // Saturating before the cast keeps it defined: 3e9 gives 2147483647, and -2.7 gives -2.
    if (truncated >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (truncated <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int>(truncated);
}

AnalysisRecord prepare_analysis(SimulationState& s, const AnalysisSettings& settings) {
    const int threads = bounded_thread_count(settings.threads);
    omp_set_num_threads(threads);
    set_solver_threads(threads);
    log_message("Number of threads: %d", threads);

    // Kept apart from the solver itself, so that set_run_solver still learns that the choice was
    // automatic after a fallback has changed the solver.
    const bool automatic = settings.solver == SolverKind::Automatic;
    SolverKind solver = automatic ? automatic_solver(conductor_pixel_count(s)) : settings.solver;
    // The runtime starts with the first multigrid solve; once a start has failed, the choice is known here.
    if (solver == SolverKind::Multigrid && multigrid_start_failed()) {
        log_message("%s", multigrid_unavailable_line().c_str());
        solver = SolverKind::ConjugateGradient;
    }
    set_run_solver(solver, automatic);

    const double dx = settings.pixel_x_um * 1e-6;
    const double dy = settings.pixel_y_um * 1e-6;
    const double t = settings.layer_thickness_m;
    const double temperature = settings.temperature_c;
    s.layer_thickness = t;
    s.max_iterations = iteration_limit_from(settings.max_iterations);
    s.cutoff = settings.cutoff;
    s.source_voltage = settings.source_voltage;
    s.supply_current = supply_current_from(settings.supply_current);
    s.pixel_width = dx;
    s.pixel_height = dy;

    // Materials 1..4 sit at indices 0..3 here, but at Material1 + k in the class tables. The
    // values are in S/m, hence the 1e-6 when they are logged in MS/m. They must be corrected for
    // temperature before the class conductances are computed from them.
    double* sigma = s.conductivity;
    for (int k = 0; k < 4; ++k)
        sigma[k] = corrected_conductivity(settings.conductivity[k], settings.temperature_coefficient[k], temperature);
    compute_class_conductances(sigma, dx, dy, t, s.class_conductance_x, s.class_conductance_y);

    const double width = s.grid.image_width;
    const double height = s.grid.image_height;
    log_message("Simulation parameters:");
    log_message("  Max. iterations           = %d", s.max_iterations);
    log_message("  Cutoff                    = %g", s.cutoff);
    // The default solver adds nothing to the block.
    if (solver != SolverKind::ConjugateGradient)
        log_message("  Solver                    = %s", solver_kind_name(solver));
    // The two escapes are the UTF-8 bytes of the micro sign. A hex escape takes in every hex digit
    // after it, and the m that follows is not one. A pixel of 25.4 micrometres prints as 1 mil.
    log_message("  Pixel dimensions          = %g x %g \xC2\xB5m (%g x %g mil)", dx * 1e6, dy * 1e6,
                dx * mil_per_metre, dy * mil_per_metre);
    log_message("  Image dimensions          = %g x %g mm (%g x %g in)", width * dx * 1000, height * dy * 1000,
                width * dx * inch_per_metre, height * dy * inch_per_metre);
    log_message("  Layer thickness           = %g \xC2\xB5m (%g mil)", t * 1e6, t * mil_per_metre);
    log_message("  Source voltage            = %g V", s.source_voltage);
    if (s.supply_current > 0)
        log_message("  Supply current            = %g A (the solution is scaled to it)", s.supply_current);
    log_message("  Initial temperature       = %g deg C", temperature);
    for (int k = 0; k < 4; ++k)
        log_message("  Material %d conductivity   = %10.6g MS/m   %s", k + 1, sigma[k] * 1e-6,
                    settings.material_name[k].c_str());
    for (int k = 0; k < 4; ++k)
        log_message("  Material %d conductance    = %g S/pixel  ", k + 1, s.class_conductance_x[Material1 + k]);
    // The solver returned is the one left after the automatic choice and any fallback, while
    // settings.solver keeps what was asked for, so a report can show both.
    return {settings, threads, solver};
}
