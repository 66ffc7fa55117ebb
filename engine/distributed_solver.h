// The multigrid-preconditioned conjugate-gradient loop over bands of grid
// rows, one band per process of a communicator: the processes of a launched
// job (MPI_COMM_WORLD), or this process alone (MPI_COMM_SELF), whose one band
// is the whole grid. solve_voltages_multigrid (multigrid_solver.h) runs it;
// see there for what a solve reports.
//
// Every process holds the same record: the image, the classification of the
// whole grid and the run tables. From them each one computes, without
// communication, the same bands (balanced by their unknowns) and the same
// global numbering of the unknowns (in cell order), so it knows the numbers of
// its band's cells and of the rows just above and below it. It builds only its
// band's links, its rows of hypre's matrix and its band's part of the fields;
// the operator needs the search direction of one row of each neighbouring
// band, exchanged every iteration, and every sum and every decision
// (convergence, limit, abort, breakdown) is reduced over all processes, so
// they all stop at the same iteration with the same outcome. At convergence
// process 0 gathers the voltages of all bands and computes the link
// conductances and pixel currents of the whole grid; the other records hold
// no results.
#pragma once

#include "engine/network.h"

struct SolveReport;

// What the band solve needs of its caller.
struct BandSolveSettings {
    bool over_job;            // the processes of the job, else this process alone
    double bytes_per_unknown; // memory of the hierarchy per unknown, for the check
    double available_bytes;   // this process's free memory; below 0 when unknown
};

// Solves with the runtime held. Returns the iteration count, else -1 with
// the reason in `why`; sets *fall_back (and returns -1) when a conductance is
// negative somewhere. Every process of the communicator returns the same.
int solve_on_bands(SimulationState& s, const SolveControl& control, const SolveObserver& observer,
                   const BandSolveSettings& settings, bool* fall_back, SolveReport& why);
