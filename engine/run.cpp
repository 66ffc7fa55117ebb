#include "engine/run.h"

#include "engine/check.h"
#include "engine/current_drive.h"
#include "engine/gui_hooks.h"
#include "engine/handshake.h"
#include "engine/job.h"
#include "engine/messages.h"
#include "engine/multigrid_runtime.h"
#include "engine/network.h"
#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "engine/solver_choice.h"

#include <ctime>
#include <string>

namespace {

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

bool run_holds_results() {
    return job_rank() == 0;
}

SolveControl run_control(const SimulationState& s) {
    return {s.tolerance, s.iteration_limit, solver_threads(), &handshake.analysis_running};
}

namespace {

void log_line(const char* line) {
    log_message_locked("%s", line);
}

} // namespace

SolveObserver run_observer() {
    return {show_progress_start, show_progress, reset_progress, log_line};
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

void run_analysis(SimulationState& s, RunResult& result) {
    handshake.analysis_running.store(1);
    with_gui([] { call_hook(gui_hooks.run_started); });
    const WallClockStamp start = wall_clock_now();

    prepare_run_tables(s);
    SolveReport why;
    int count = -1;
    const bool solved = network_is_usable(s, why);
    // The solver the analysis set-up chose: this one, or the multigrid one.
    if (solved) count = solve_with_run_solver(s, run_control(s), run_observer(), &why);

    // In a job only process 0 has the solution; the others end their run
    // with the solve's outcome, which every process shares.
    const bool reports = run_holds_results();

    // Current drive scales the solution before anything is reported from it.
    if (count >= 0 && reports && apply_current_drive(s) == 0.0) {
        count = -1;
        why.failure = RunFailure::InvalidSettings;
        why.detail =
            "Error! The source delivers no current at the set voltage: no supply current can be set.";
    }

    RunOutcome& outcome = result.outcome;
    outcome = RunOutcome{};
    outcome.iterations = count;
    outcome.converged = count >= 0;
    outcome.resistance = -1.0;
    if (!outcome.converged) {
        outcome.failure = why.failure == RunFailure::NoFailure ? RunFailure::SolverFailed : why.failure;
        outcome.failure_reason = failure_line(why, s.iteration_limit);
    }
    if (!reports) {
        outcome.elapsed_seconds = elapsed_seconds(start, wall_clock_now());
        with_gui([] {
            handshake.analysis_running.store(0);
            call_hook(gui_hooks.run_ended);
        });
        return;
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
        if (s.supply_current > 0)
            log_message_locked("  Drive                     = supply current %g A (source voltage %.7g V)",
                               s.supply_current, v);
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
    update_result_figures(s, result.analysis.settings.figures, result.figures, outcome.converged);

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
