// Figures derived from a solved run for the engineer: the dissipated power per
// area and in total, the hotspots of the current density, and the check
// against an optional current-density limit. The run fills the ResultFigures
// its front end keeps beside the record, only when it succeeded.
//
// Current density of a pixel: its current magnitude over the cross-section of
// one pixel column, dx * t, as the run report's peak current density.
//
// Hotspots: a spot is a 4-connected region of conducting pixels (source, sink
// and materials) around a local maximum of the current density, holding every
// pixel reached from that maximum whose density is at least half the
// maximum's (`hotspot_region_fraction`). Spots are taken in falling order of
// their peaks; a pixel belongs to at most one spot, so the neighbours of a
// peak, the flanks of a neck and a plateau along a uniform trace count once.
// A spot is reported at its peak pixel, with the pixel centre's position.
// Maxima below `hotspot_noise_fraction` of the highest are the solve's
// rounding (a dead-end pixel that carries 1e-16 A where it carries none),
// not spots: they are neither listed nor counted.
#pragma once

#include "engine/simulation_state.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int default_hotspot_count = 10;
constexpr double hotspot_region_fraction = 0.5;
constexpr double hotspot_noise_fraction = 1e-9;

struct Hotspot {
    int column;  // image pixel, from the left
    int row;     // image pixel, from the top
    double x_mm; // centre of the pixel from the image's top-left corner
    double y_mm;
    double density; // A/mm^2
    double current; // pixel current magnitude, A
};

// Pixel size and layer thickness of a run, metres.
struct RunGeometry {
    double pixel_width;
    double pixel_height;
    double thickness;
    double material1_conductivity; // S/m at the run's temperature: the sheet of the squares count
};

// What the figures are computed with; the front ends give it with a run's settings.
struct FigureSettings {
    int hotspot_count = default_hotspot_count;
    double density_limit = 0; // A/mm^2; 0 (or anything not above 0) for none
};

struct HotspotSearch {
    bool has_peak = false;              // false when no pixel carries current
    Hotspot peak{};                     // the highest pixel (the first spot's peak)
    std::vector<Hotspot> spots;         // the hotspot_count highest, highest first
    std::int64_t pixels_over_limit = 0; // pixels whose density exceeds the limit
    int spots_over_limit = 0;           // spots whose peak exceeds it (all of them, not only those listed)
    double largest_excess = 0;          // highest density minus the limit, A/mm^2, when exceeded
};

struct ResultFigures {
    bool valid = false; // filled from a run that succeeded
    RunGeometry geometry{};
    FigureSettings settings{};
    double total_power = 0;       // W, sum over all links of G dV^2
    double min_power_density = 0; // W/mm^2, over conductor cells
    double max_power_density = 0; // W/mm^2, over all cells
    HotspotSearch hotspots;
    std::vector<double> power_density; // W/mm^2 per grid cell (cell_count entries); 0 off the sweep
};

// The pixel size, layer thickness and material 1 conductivity `s` was set up with.
RunGeometry run_geometry(const SimulationState& s);

// Power per area of every cell in W/mm^2 into `out` (cell_count entries):
// each link's power G dV^2, half to each of its two cells, over the cell
// area. Returns the total power in W. Runs on the current OpenMP team size.
double compute_power_density(const AnalysisGrid& grid, const double* voltage, const double* link_x,
                             const double* link_y, const RunGeometry& geometry, double* out);

// The hotspots of a current-magnitude field (A per cell) over the cells of
// the classes given; `count` spots at most are listed, all spots are counted
// against `limit` (A/mm^2, none when not above 0).
HotspotSearch find_hotspots(const AnalysisGrid& grid, const double* current_magnitude,
                            const std::uint8_t* cell_class, const RunGeometry& geometry, int count,
                            double limit);

// Called at the end of every run with its success flag: on success computes
// every figure of `figures` from the solved record `s` with `settings` and
// logs the total power, the hotspots and the limit check
// (log_message_locked); otherwise empties the figures (the power density
// block keeps its place, zeroed).
void update_result_figures(const SimulationState& s, const FigureSettings& settings, ResultFigures& figures,
                           bool run_succeeded);

struct RunOutcome;

// The key figures of a successful run for a picture or a report, one short
// line each: supply current, resistance, power, peak density and its place,
// and the limit check; none for a run without figures.
std::vector<std::string> key_figure_lines(const RunOutcome& run, const ResultFigures& figures);

// The report lines of the figures, without a line end, as the log shows them.
std::vector<std::string> result_figure_lines(const ResultFigures& figures);
