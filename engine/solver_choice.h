// Which solver a run uses. The conjugate-gradient solver is the default; the
// multigrid-preconditioned one is for large boards, whose plain iteration
// count grows with their width.
#pragma once

enum class SolverKind {
    ConjugateGradient = 0,
    Multigrid = 1, // conjugate gradient preconditioned with one BoomerAMG V-cycle
};
constexpr int solver_kind_count = 2;

// "Conjugate gradient" or "Multigrid (AMG)": the texts of the configuration
// panel's chooser and of the parameter block.
const char* solver_kind_name(SolverKind kind);

// The solver of the next run. The analysis set-up sets it; the start value
// is the conjugate-gradient solver.
void set_run_solver(SolverKind kind);
SolverKind run_solver();

struct SolveReport;

// Solves the node voltages with the run's solver; the result and the report
// are those of solve_voltages.
int solve_with_run_solver(SolveReport* report = nullptr);
