// Every setting of one analysis run in the units of the window's inputs, as
// the window's widgets or the batch tool's options give them, and the one
// conversion into the engine's analysis set-up.
#pragma once

#include "engine/analysis.h"

#include <cstdint>

struct ConfigurationValues;

struct RunSettings {
    double voltage;       // V
    double supply_current = 0; // A; 0: voltage drive. Not part of the configuration file
    double temperature_c; // degrees C
    double pixel_x_um;
    double pixel_y_um;
    int thickness_index; // copper weight index; -1 for none (1/4 oz)
    double threads;
    double max_iterations;
    double cutoff;
    double conductivity[4]; // MS/m
    int preset_row[4];      // selected preset row of materials 1..4 (29: none matches)
    std::uint32_t colours[7];
    int colormap; // -1 for none (renders as "Default")
    int output_kind;
    SolverKind solver; // not part of the configuration file
};

// The window's start-up settings; max_threads is the thread count it starts
// with (the OpenMP maximum that the banner reports).
RunSettings startup_settings(int max_threads);

// Takes over the twelve values of a configuration file, as the window's "Open
// configuration" does: each conductivity selects its matching preset, the
// thickness and colormap index -1 clear the selection.
void apply_configuration(const ConfigurationValues& values, RunSettings& settings);

// The analysis set-up of the settings: thickness from the copper weight,
// temperature coefficient and name from each material's preset row.
AnalysisSettings analysis_settings(const RunSettings& settings);
