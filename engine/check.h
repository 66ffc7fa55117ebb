// Pixel classification and the image check: the seven material colours must
// differ, every image pixel gets the class of the material whose colour it
// has, and an image without sink, source or conductor pixels is refused.
#pragma once

#include "engine/simulation_state.h"

#include <cstdint>
#include <string>
#include <vector>

// Stores the seven colours (order sink, source, substrate, material 1..4; the
// low byte is ignored) into the material_table of `s`, zeroes all eight counts, and
// reports every equal pair. Returns 0 when all differ, 1 otherwise.
int check_material_colours(SimulationState& s, const std::uint32_t colours[7]);

// Classifies s.input_pixels into `classes` (cell_count bytes, the
// grid already sized for the image) and counts the pixels of every entry.
// Returns 0, or -1 when the array is missing or sink, source or conductor
// pixels are absent (the first failing condition is reported).
int classify_pixels(SimulationState& s, std::uint8_t* classes);

// The whole check as both front ends run it: colours, grid, classification and
// the pixel-count lines. Returns 0 when the image may be analysed, else -1.
int run_image_check(SimulationState& s, const std::uint32_t colours[7]);

// The settings of a prepared run (simulation parameters and class
// conductances) that the network needs: pixel dimensions from 0.001 to
// 10000 um, a layer thickness above 0, a source voltage of magnitude 1e-12
// to 1e12 V, a cutoff of 0 or above, and for material 1 (whose conductance the
// source and sink cells share) and every other material the image uses a
// finite conductivity of 0 or above (above 0 for material 1) whose
// conductances lie within 1e-30 to 1e30 S. Returns an empty text when all
// hold, else the "Error! ..." line that names the first setting that fails.
std::string network_settings_problem(const SimulationState& s);

// What a flood fill through the conducting cells found.
struct Connectivity {
    bool complete = false;          // false when the fill ran out of memory
    bool connected = false;         // a source cell reaches a sink cell
    std::int64_t island_pixels = 0; // conductor cells of components without a source or sink cell
    std::int64_t islands = 0;       // those components
};

// Marks of find_connectivity; 0 for a cell that does not conduct.
constexpr std::uint8_t joined_to_pad = 1; // joined to a source or sink cell
constexpr std::uint8_t in_island = 2;     // in an island without either

// Flood fill over the cell sweep of `grid` through the cells whose class
// conducts (conducts[class]); neighbours are the four cells that share an
// edge. Linear in the cell count, iterative, one byte per cell and a queue
// of about the fill's front. The border cells must not conduct. When `marks`
// is given it receives the mark of every cell.
Connectivity find_connectivity(const AnalysisGrid& grid, const std::uint8_t* classes,
                               const bool conducts[class_count], std::vector<std::uint8_t>* marks = nullptr);
