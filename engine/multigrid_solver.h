// The multigrid-preconditioned conjugate-gradient solver for large boards.
//
// It solves the same network as the conjugate-gradient solver and shows the same things: the
// residual r is the net current into each conductor cell, the run converges
// when rho = sum of r^2 over the image pixels falls below the tolerance, the
// progress bar shows ln(rho0 / rho), the abort flag is read once per
// iteration, the iteration limit and the result codes are those of
// solve_voltages, and compute_pixel_currents runs at convergence. Only the
// search direction differs: z = M^-1 r, with M one BoomerAMG V-cycle (hypre)
// built over the conductor cells that a source or sink cell reaches. The
// fixed-potential cells are eliminated; conductor cells with no path to one
// would make the matrix singular and keep their start voltage, as they do in
// the plain solve.
//
// In a launched job (in_job(), job.h) the solve is spread over all the job's
// processes, each holding a band of the grid's rows (distributed_solver.h);
// every process returns the same result and report, and only process 0's
// record receives the voltages and currents.
#pragma once

#include "engine/network.h"

struct SolveReport;

// solve_voltages_multigrid's result for a network it cannot take: the
// runtime is not started, or a conductance is negative (which no V-cycle can
// precondition). The report's detail holds the log line that says so; the
// caller solves with the conjugate-gradient solver.
constexpr int multigrid_declined = -2;

// Solves the node voltages of the network, within what the control allows. Returns the number of loop
// iterations on convergence (0 when the start residual is already below the
// tolerance; the pixel currents are computed in both cases), else -1
// (aborted, iteration limit passed, not a number, no grid, set-up failed),
// with the reason in `report` as solve_voltages gives it, or
// multigrid_declined. Needs start_multigrid_runtime.
int solve_voltages_multigrid(SimulationState& network, const SolveControl& control, const SolveObserver& observer,
                             SolveReport* report = nullptr);

// hypre ends the process when it runs out of memory, so a solve whose
// multigrid hierarchy would not fit into the free memory (MemAvailable) is
// refused with the result -1, and out of memory as the reason; in a job each
// process checks its own band against its own free memory, and the message
// names the first process short of it. A limit of 0 bytes or more replaces
// the free memory in that test (for tests); below 0 restores it.
void set_multigrid_memory_limit(double bytes);
