// Which solver a run uses. The conjugate-gradient solver is the window's
// default; the multigrid-preconditioned one is for large boards, whose plain
// iteration count grows with their width; the automatic choice takes the
// multigrid solver for boards above a size where it is the faster one.
#pragma once

#include <cstdint>
#include <string>

enum class SolverKind {
    ConjugateGradient = 0,
    Multigrid = 1, // conjugate gradient preconditioned with one BoomerAMG V-cycle
    Automatic = 2, // a choice, never a run's solver: one of the two above, by the board's size
};
constexpr int solver_kind_count = 3;

// "Conjugate gradient", "Multigrid (AMG)" or "Automatic": the texts of the
// configuration panel's chooser and of the parameter block.
const char* solver_kind_name(SolverKind kind);

// The automatic choice takes the multigrid solver for a board with more
// conductor pixels (the unknowns of the network) than this. Measured with
// bench/multigrid_bench.cpp (BM_crossover: square copper sheets with three
// round holes between a source and a sink column, default cutoff, one solver
// thread, medians of 3) on a shared 2-core machine under heavy load: the
// multigrid solve was the faster at every size, from 128 x 128 (12,400
// conductor pixels: 17 ms against 51 ms), but the first one also starts MPI,
// which cost 0.22 s of processor time (0.9 s wall) per tavelin-batch run on
// that machine. Solve plus start crosses the plain solve between the 256 x 256
// sheet (50,100 pixels: 0.06 + 0.22 s against 0.22 s of processor time) and
// the 384 x 384 one (113,000 pixels: 0.17 + 0.22 s against 0.89 s), at about
// 57,000 pixels in processor time and 64,000 in wall time.
constexpr std::int64_t default_multigrid_threshold = 60000;

// The threshold the automatic choice uses; tests set another one. A value
// below 0 restores the default.
void set_multigrid_threshold(std::int64_t conductor_pixels);
std::int64_t multigrid_threshold();

// The solver the automatic choice takes for a board with this many conductor
// pixels, before anything is known of the multigrid solver's availability;
// in a job (job.h) always the multigrid solver, the one spread over its
// processes.
SolverKind automatic_solver(std::int64_t conductor_pixels);

// The solver of the next run (never Automatic) and whether the automatic
// choice named it. The analysis set-up sets them; the start value is the
// conjugate-gradient solver, not chosen automatically. A run whose multigrid
// solver cannot be started changes it to the conjugate-gradient solver, so
// after the run it names the solver that ran.
void set_run_solver(SolverKind kind, bool chosen_automatically = false);
SolverKind run_solver();
bool run_solver_chosen_automatically();

// The log line of a multigrid run that solves with the conjugate-gradient
// solver because the multigrid runtime could not be started, with the reason.
std::string multigrid_unavailable_line();

#include "engine/network.h"

struct SolveReport;

// Solves the node voltages with the run's solver; the result and the report
// are those of solve_voltages. The first multigrid solve starts the multigrid
// runtime; when it cannot be started, the observer logs why and solves with the
// conjugate-gradient solver, as it does when the multigrid solver declines the
// network.
int solve_with_run_solver(SimulationState& network, const SolveControl& control, const SolveObserver& observer,
                          SolveReport* report = nullptr);
