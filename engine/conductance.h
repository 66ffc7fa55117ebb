// The conductance model: how conductivity and temperature become one
// conductance per cell class and direction, how two neighbouring cells
// combine into one link, and the per-cell link arrays of the grid.
#pragma once

#include "engine/simulation_state.h"

// Conductivity in S/m of a material entered as `conductivity_ms_per_m` MS/m
// with a temperature coefficient in units of 1e-3 per degree C, corrected
// linearly around 20 degrees C. A factor of zero or below is used as it is.
double corrected_conductivity(double conductivity_ms_per_m, double coefficient, double temperature_c);

// Conductance in S of one cell of conductivity sigma (S/m) for current along
// x (sigma * dy * t / dx) and along y (sigma * dx * t / dy); metres in.
double cell_conductance_x(double sigma, double dx, double dy, double thickness);
double cell_conductance_y(double sigma, double dx, double dy, double thickness);

// Fills the two per-class tables from the conductivities of materials 1..4
// (S/m). Sink and source conduct like material 1; substrate is 0.
void compute_class_conductances(const double sigma[4], double dx, double dy, double thickness,
                                double conductance_x[class_count], double conductance_y[class_count]);

// Series connection of two half cells: 2 ga gb / (ga + gb), 0 when either is 0.
double series_conductance(double ga, double gb);

// Builds the pair tables from run_conductance_x/y and then the link arrays
// over the cell sweep from the cell classes. Called by every thread of a
// parallel region (or outside one, by a single thread); both phases are
// statically shared loops that end with a barrier.
void setup_link_conductances(SimulationState& s);
