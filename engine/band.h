// Bands of grid rows: how the processes of a distributed solve share the
// grid, and a record that shows one band to the network code.
#pragma once

#include "engine/simulation_state.h"

#include <cstdint>
#include <vector>

// Splits the image rows 1..H of the grid (`unknowns_per_row` has one entry
// per grid row, H + 2 in all) into `parts` contiguous bands with about equal
// numbers of unknowns. Returns parts + 1 row numbers: band k holds the grid
// rows [starts[k], starts[k + 1]); starts[0] is 1 and starts[parts] is H + 1.
// A band may be empty (equal starts): more parts than rows with unknowns.
// The same inputs give the same bands on every process.
std::vector<std::int32_t> band_starts(const std::vector<std::int64_t>& unknowns_per_row, int parts);

// The part that holds grid row `row` (1..H): the one non-empty band that
// contains it.
int band_of_row(const std::vector<std::int32_t>& starts, std::int32_t row);

// Makes `v` a view of the record `s` (see SimulationState::ViewOf) whose grid is the image rows [first_row,
// end_row) of s's grid (first_row < end_row, within 1..H + 1), with one row of s's grid above and one below
// as its border rows, and whose per-cell array pointers point into s's arrays at those rows. The operator,
// the link conductances and the start voltages work on the band through it as they do on the whole grid, and
// touch s's arrays only within those rows.
void band_view(const SimulationState& s, std::int32_t first_row, std::int32_t end_row, SimulationState& v);
