// The set-up of an analysis: the numbers a front end reads from its inputs,
// converted to SI units and stored in the record of the run, with the
// parameter block of the log. The window's Analyze command and the batch
// tool both call prepare_analysis before they request the run.
#pragma once

#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "engine/solver_choice.h"

#include <string>

struct AnalysisSettings {
    double threads;           // size of the solver's thread team, truncated
    double max_iterations;    // iteration limit, truncated towards zero
    double cutoff;            // allowed mean squared residual current per cell, A^2
    double source_voltage;    // V
    double supply_current = 0; // A the source delivers (current drive); 0 drives with the voltage
    double pixel_x_um;        // pixel size along image rows, micrometres
    double pixel_y_um;        // pixel size across image rows, micrometres
    double temperature_c;     // degrees C
    double layer_thickness_m; // metres
    double conductivity[4];   // materials 1..4 as entered, MS/m
    double temperature_coefficient[4]; // materials 1..4, 1e-3 per degree C
    std::string material_name[4];      // name of each material's preset
    SolverKind solver = SolverKind::ConjugateGradient;
    FigureSettings figures{}; // what the run's figures are computed with
};

// What a prepare_analysis was given and chose, for reports.
struct AnalysisRecord {
    AnalysisSettings settings;
    int threads = 0;
    SolverKind solver = SolverKind::ConjugateGradient;
};

// Bounds the thread count to what the solver can use (logging the bound when
// it applies), sets it, stores the parameters and the class conductances in
// `s`, chooses the run's solver and logs the parameter block. The automatic
// choice takes the multigrid solver for a board of more conductor pixels (as
// the last check of `s` counted them) than multigrid_threshold(); a multigrid
// choice after a failed start of its runtime becomes the conjugate-gradient
// one, with a log line. Returns what it was given and chose (the thread count
// used among it); the front end keeps it with the run's result.
AnalysisRecord prepare_analysis(SimulationState& s, const AnalysisSettings& settings);

// Truncates towards zero and saturates into the range of the iteration
// limit; a value that is not a number gives 0.
int iteration_limit_from(double value);
