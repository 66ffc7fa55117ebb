// Current drive. The resistor network is linear: the solution for a supply
// current I is the solution at the set source voltage scaled by I over the
// current that voltage drives. The run solves at the set voltage and, when a
// supply current is asked for, scales the voltages, the currents and their
// extremes before anything is reported or derived from them.
#pragma once

#include "engine/simulation_state.h"

// The supply current a run is driven with when `amperes` is asked for: the
// value when it is finite and above 0, else 0 (drive with the source voltage).
double supply_current_from(double amperes);

// After a converged solve at the run's source voltage: scales the cell
// voltages, the pixel currents, their extremes, the source's net current and
// the run's source voltage so that the source delivers s.supply_current.
// Returns the factor applied (1 under voltage drive), or 0 when the solve
// delivered no current to scale (nothing is changed then).
double apply_current_drive(SimulationState& s);
