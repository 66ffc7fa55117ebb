// The batch tool's command line and the settings of one run: the window's
// start-up values, then the configuration file the way the window loads it,
// then the single settings given as options.
#pragma once

#include "engine/analysis.h"
#include "engine/result_figures.h"
#include "imaging/value_range.h"
#include "settings/run_settings.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// Exit statuses of the batch tool (the BSD sysexits numbers).
enum BatchExit {
    ExitSuccess = 0,
    ExitLimitExceeded = 1, // the run succeeded and the current density exceeds --limit-density
    ExitUsage = 64,        // bad command line
    ExitDataError = 65,    // unusable image, colours or settings
    ExitNoInput = 66,      // image or configuration file cannot be opened
    ExitUnavailable = 69,  // gerbv cannot be run, or failed
    ExitSoftware = 70,     // the solve failed or was aborted
    ExitCannotCreate = 73, // an output file cannot be written
};

// A Gerber copper layer in place of the image: rendered with gerbv, its
// source and sink pads marked at board points (millimetres).
struct GerberOptions {
    std::string layer_path; // empty: an image is analysed
    std::string drill_path; // empty: none
    double dpi = 0;
    double source_at[2] = {};
    double sink_at[2] = {};
    bool has_frame = false;
    double frame[4] = {};        // min x, min y, max x, max y
    std::string save_image_path; // empty: the painted picture is not kept
};

// What the command line asked for. Unset optionals keep the value that the
// start-up defaults and the configuration file give.
struct BatchOptions {
    std::string image_path;  // empty with --gerber
    std::string config_path; // empty: no configuration file

    std::optional<double> voltage;     // V
    std::optional<double> current;     // A the source delivers (current drive)
    std::optional<double> temperature; // degrees C
    std::optional<double> pixel_x;     // um
    std::optional<double> pixel_y;     // um
    std::optional<int> thickness;      // copper weight index
    std::optional<int> threads;
    std::optional<int> max_iterations;
    std::optional<double> cutoff;
    std::optional<int> material_preset[4];  // preset rows of materials 1..4
    std::optional<double> conductivity[4];  // MS/m
    std::optional<std::uint32_t> colour[7]; // sink, source, substrate, material 1..4; 0xRRGGBB00
    std::optional<int> output_kind;
    std::optional<int> colormap;
    std::optional<SolverKind> solver;
    RangeChoice range;                    // --range and --log-scale; manual ends in the unit of --show
    int hotspots = default_hotspot_count; // hotspots listed in the log and the summary
    std::optional<double> limit_density;  // A/mm^2

    GerberOptions gerber;

    std::string log_path;    // empty: standard output
    std::string json_path;   // empty: none; "-": standard output
    std::string data_path;   // empty: none
    std::string png_path;    // empty: none
    std::string legend_path; // empty: none; the picture with its colour bar and figures
    std::string report_path; // empty: none; the HTML report
    std::string sweep_path;  // empty: one run; else the table of runs
    bool quiet = false;
};

// parse_batch_options's result when the run should go ahead.
constexpr int ParseContinue = -1;

// Reads the command line into options. Returns ParseContinue, or the exit
// status: ExitSuccess after --help or --version (text on out), ExitUsage after
// a bad command line (message on err).
int parse_batch_options(int argc, const char* const* argv, BatchOptions& options, std::ostream& out,
                        std::ostream& err);

// Option values. Each returns true and sets its result, or returns false.
// A preset row 0 to 28 or a preset's exact name (rows with a conductivity).
bool parse_preset(const std::string& text, int* row);
// "R,G,B" with three integers 0 to 255, packed 0xRRGGBB00.
bool parse_colour(const std::string& text, std::uint32_t* colour);
// An item text of the "Show" chooser or its index.
bool parse_output_kind(const std::string& text, int* kind);
// An item text of the "Colormap" chooser or its index.
bool parse_colormap(const std::string& text, int* colormap);
// "full", "p99", "p999" or "MIN:MAX" (two finite numbers with a decimal
// point, MIN below MAX): the mode and, for MIN:MAX, the ends.
bool parse_range(const std::string& text, RangeChoice* range);
// "auto" (by the board's size), "cg" (conjugate gradient) or "amg" (multigrid).
bool parse_solver(const std::string& text, SolverKind* solver);

// Board coordinates: `count` numbers separated by commas, ending in the unit
// "mm", "in" or "inch" ("12.5,3.2mm"), in millimetres.
bool parse_board_numbers(const std::string& text, int count, double* mm);

// The runs of a sweep table: a header row naming options (with or without
// their leading "--", e.g. "thickness,temperature"), then one run per line,
// one value per column; blank lines are skipped and a value may be quoted
// with double quotes ("" for a quote inside). Each run becomes its option
// arguments ("--thickness=3", ...). Options that name the sweep's own
// outputs (--sweep, --json, --log, --quiet) cannot be columns. Returns false
// with a message ("Error! ...") when the table is unusable.
bool parse_sweep_table(const std::string& text, std::vector<std::vector<std::string>>* runs,
                       std::string* error);

// Every setting of one run (settings/run_settings.h).
using BatchSettings = RunSettings;

// The window's start-up settings, but for the solver: the batch tool chooses
// it by the board's size (SolverKind::Automatic) where the window starts with
// the conjugate-gradient solver.
BatchSettings batch_startup_settings(int max_threads);

// Applies the single settings of the command line. --pixel-x also sets the
// pixel height, as typing into the window's pixel input does, unless
// --pixel-y is given.
void apply_options(const BatchOptions& options, BatchSettings& settings);
