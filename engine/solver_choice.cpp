#include "engine/solver_choice.h"

#include "engine/multigrid_solver.h"
#include "engine/solver.h"

#include <atomic>

namespace {

// Set on the thread that prepares a run, read by the worker that runs it.
std::atomic<SolverKind> chosen_solver{SolverKind::ConjugateGradient};

} // namespace

const char* solver_kind_name(SolverKind kind) {
    return kind == SolverKind::Multigrid ? "Multigrid (AMG)" : "Conjugate gradient";
}

void set_run_solver(SolverKind kind) { chosen_solver.store(kind); }

SolverKind run_solver() { return chosen_solver.load(); }

int solve_with_run_solver(SolveReport* report) {
    return run_solver() == SolverKind::Multigrid ? solve_voltages_multigrid(report) : solve_voltages(report);
}
