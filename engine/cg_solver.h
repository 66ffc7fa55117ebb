// The conjugate-gradient solver of the network.
#pragma once

struct SolveReport;

// Solves the node voltages from the run tables. Returns the number of loop
// iterations on convergence (0 when the start residual is already below the
// tolerance; the pixel currents are computed in both cases), else -1
// (aborted, iteration limit passed, not a number, no grid), with the reason
// in `report` when one is given.
int solve_voltages(SolveReport* report = nullptr);
