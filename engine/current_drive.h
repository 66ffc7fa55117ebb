// Current drive. The resistor network is linear: the solution for a supply
// current I is the solution at the set source voltage scaled by I over the
// current that voltage drives. The run solves at the set voltage and, when a
// supply current is asked for, scales the voltages, the currents and their
// extremes before anything is reported or derived from them.
#pragma once

#include "engine/simulation_state.h"

// The supply current the next runs are driven with, in amperes; 0 (the start
// value) drives them with the set source voltage.
void set_supply_current(double amperes);
double supply_current_setting();

// After a converged solve at the run's source voltage: scales the cell
// voltages, the pixel currents, their extremes, the source's net current and
// the run's source voltage so that the source delivers the set supply
// current. Returns the factor applied (1 under voltage drive), or 0 when the
// solve delivered no current to scale (nothing is changed then).
double apply_current_drive(SimulationState& s);
