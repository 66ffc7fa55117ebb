/*
 * Holds which solver the next run uses and sends the solve to it. Separate atomics keep the
 * choice, whether it was made automatically, and the size threshold. The choice is set before
 * solve_with_run_solver reads it; that function takes the multigrid path when chosen and turns to
 * the plain solve when the runtime does not start or the network is declined.
 */
#include "engine/solver_choice.h"

#include "engine/multigrid_runtime.h"
#include "engine/cg_solver.h"
#include "engine/job.h"
#include "engine/multigrid_solver.h"
#include "engine/run_outcome.h"

#include <atomic>

namespace {

// Set on the thread that prepares a run, read by the worker that runs it.
std::atomic<SolverKind> chosen_solver{SolverKind::ConjugateGradient};
std::atomic<bool> chosen_automatically{false};
std::atomic<std::int64_t> threshold{default_multigrid_threshold};

} // namespace

const char* solver_kind_name(SolverKind kind) {
    switch (kind) {
    case SolverKind::Multigrid:
        return "Multigrid (AMG)";
    case SolverKind::Automatic:
        return "Automatic";
    default:
        return "Conjugate gradient";
    }
}

void set_multigrid_threshold(std::int64_t conductor_pixels) {
    // Zero is kept as a threshold: a board with even one conductor pixel then goes to multigrid.
    threshold.store(conductor_pixels < 0 ? default_multigrid_threshold : conductor_pixels);
}

std::int64_t multigrid_threshold() { return threshold.load(); }

SolverKind automatic_solver(std::int64_t conductor_pixels) {
    // Only the multigrid solve is spread over the processes of a job.
    if (in_job()) return SolverKind::Multigrid;
    // A board exactly at the threshold stays with conjugate gradient: with 60000, multigrid begins
    // at 60001.
    return conductor_pixels > multigrid_threshold() ? SolverKind::Multigrid : SolverKind::ConjugateGradient;
}

void set_run_solver(SolverKind kind, bool automatically) {
    // Automatic is stored as ConjugateGradient, so callers have to resolve it with
    // automatic_solver first.
    chosen_solver.store(kind == SolverKind::Multigrid ? kind : SolverKind::ConjugateGradient);
    chosen_automatically.store(automatically);
}

SolverKind run_solver() { return chosen_solver.load(); }

bool run_solver_chosen_automatically() { return chosen_automatically.load(); }

std::string multigrid_unavailable_line() {
    return "Multigrid (AMG) solver unavailable: " + multigrid_unavailable_reason() +
           "; solving with the conjugate-gradient solver";
}

int solve_with_run_solver(SimulationState& network, const SolveControl& control, const SolveObserver& observer,
                          SolveReport* report) {
    const auto log = [&observer](const std::string& line) {
        if (observer.log_line) observer.log_line(line.c_str());
    };
    if (run_solver() == SolverKind::Multigrid && !start_multigrid_runtime()) {
        log(multigrid_unavailable_line());
        chosen_solver.store(SolverKind::ConjugateGradient);
    }
    // The choice is read again because a failed start has just changed it.
    if (run_solver() != SolverKind::Multigrid) return solve_voltages(network, control, observer, report);
    // A local report keeps the reason for a decline at hand even when report is null, and out of
    // the caller's report, which the plain solve then fills.
    SolveReport why;
    const int result = solve_voltages_multigrid(network, control, observer, &why);
    if (result == multigrid_declined) {
        log(why.detail);
        return solve_voltages(network, control, observer, report);
    }
    if (report) *report = why;
    return result;
}
