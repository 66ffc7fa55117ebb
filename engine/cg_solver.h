// The conjugate-gradient solver of the network.
#pragma once

#include "engine/network.h"

struct SolveReport;

// Solves the node voltages of the network from its start voltages and link
// conductances, within what the control allows. Returns the number of loop
// iterations on convergence (0 when the start residual is already below the
// tolerance; the pixel currents are computed in both cases), else -1
// (aborted, iteration limit passed, not a number, no grid), with the reason
// in `report` when one is given.
int solve_voltages(SimulationState& network, const SolveControl& control, const SolveObserver& observer,
                   SolveReport* report = nullptr);
