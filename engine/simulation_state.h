// The record of one analysis: image size, the padded grid, the per-cell
// arrays, the material colour table, parameters, run tables and result
// extremes. A front end owns one (the window one for its life, the batch tool
// one per run) and passes it to every engine function that works on it.
#pragma once

#include <cstddef>
#include <cstdint>

// Class byte of one grid cell.
enum CellClass : std::uint8_t {
    Sink = 0,      // fixed at 0 V
    Source = 1,    // fixed at the source voltage
    Substrate = 2, // non-conducting: FR-4, unknown colours, the border
    Material1 = 3,
    Material2 = 4,
    Material3 = 5,
    Material4 = 6,
};

constexpr int class_count = 7;
constexpr int unknown_entry = 7; // last entry of material_table

// Result fields as the queries number them.
enum ResultField {
    FieldCurrentMagnitude = 0,
    FieldCurrentX = 1,
    FieldCurrentY = 2,
    FieldVoltage = 3,
};

// One entry of the colour table.
struct MaterialDefinition {
    std::uint32_t colour;        // 0xRRGGBB00
    std::int32_t matched_pixels; // pixels matched at the last classification
};

// The image surrounded by a one-cell substrate border, cells numbered row by row.
struct AnalysisGrid {
    std::int32_t image_width;  // W
    std::int32_t image_height; // H
    std::int32_t image_depth;  // bytes per pixel of the image data
    std::int32_t grid_width;   // W + 2
    std::int32_t grid_height;  // H + 2
    std::int32_t cell_count;   // (W + 2)(H + 2)
    std::int32_t pixel_count;  // W * H
    std::int32_t first_cell;   // W + 2
    std::int32_t end_cell;     // (H + 1)(W + 2) - 1, end of the half-open cell sweep
    std::int32_t last_column;  // W + 1
    std::int32_t last_row;     // H + 1
};

struct SimulationState {
    SimulationState() = default;
    // The record owns its per-cell arrays: one record, never copied.
    ~SimulationState();

    // A view of another record: the same values, its arrays shared, not
    // owned (a band of its rows, for one). It must not outlive that record.
    struct ViewOf {
        const SimulationState& record;
    };
    SimulationState& operator=(ViewOf view) {
        if (this != &view.record) {
            if (owns_arrays) free_arrays();
            *this = view.record;
            owns_arrays = false;
        }
        return *this;
    }

    AnalysisGrid grid{};

    // Pixel data of the loaded image: image_height rows of image_width *
    // image_depth bytes, top row first, no padding. Null until an image is
    // loaded. The image itself is owned by the loader.
    const unsigned char* input_pixels = nullptr;

    // Per-cell arrays (cell_count entries); null while they do not exist.
    double* link_conductance_x = nullptr;
    double* link_conductance_y = nullptr;
    double* residual = nullptr;
    double* direction = nullptr;
    double* direction_product = nullptr;
    double* current_magnitude = nullptr;
    double* current_x = nullptr;
    double* current_y = nullptr;
    double* voltage = nullptr;
    std::uint8_t* cell_class = nullptr;
    // Capacity of the arrays above, so a smaller grid can reuse them.
    std::int64_t allocated_cells = 0;

    MaterialDefinition material_table[8] = {};

    // Parameters, written by the Analyze command.
    std::int32_t max_iterations = 0;
    double cutoff = 0;
    double source_voltage = 0;                    // V
    double supply_current = 0;                    // A the source delivers; 0 drives with the source voltage
    double layer_thickness = 0;                   // m
    double pixel_width = 0;                       // m, along image rows
    double pixel_height = 0;                      // m, across image rows
    double conductivity[4] = {};                  // S/m of materials 1..4, corrected for temperature
    double class_conductance_x[class_count] = {}; // S
    double class_conductance_y[class_count] = {}; // S

    // Run tables, written at the start of every run.
    double initial_voltage[class_count] = {};
    double run_conductance_x[class_count] = {};
    double run_conductance_y[class_count] = {};
    double pair_conductance_x[class_count * class_count] = {};
    double pair_conductance_y[class_count * class_count] = {};
    double tolerance = 0;
    std::int32_t iteration_limit = 0;

    // Results.
    double source_current_sum = 0;
    double max_current[3] = {};
    double min_current[3] = {};

  private:
    SimulationState(const SimulationState&) = default;
    SimulationState& operator=(const SimulationState&) = default;
    void free_arrays();
    bool owns_arrays = true; // false for a view
};

// Sizes the grid of `s` for s.grid.image_width x image_height and makes sure
// the per-cell arrays are long enough (reusing them when they are). Returns 0,
// or -1 when the image is too large for the grid's 32-bit cell numbering (an
// error is reported and nothing is changed). A failed allocation leaves every
// array pointer null.
int allocate_grid(SimulationState& s);

// Releases every per-cell array and sets its pointer to null.
void free_grid(SimulationState& s);

// True when an image of this size can be numbered with 32-bit cell indices.
bool grid_size_fits(std::int64_t width, std::int64_t height);

// Value range of a result field (see ResultField); unknown fields leave the
// outputs unchanged.
void value_range(const SimulationState& s, int field, double* minimum, double* maximum);

// Value of a result field at image pixel (x, y); HUGE_VAL outside the image,
// for an unknown field or while the arrays do not exist.
double value_at(const SimulationState& s, int x, int y, int field);

// Index of image pixel (x, y) in the per-cell arrays.
inline std::int32_t cell_of_pixel(const AnalysisGrid& g, int x, int y) {
    return (y + 1) * g.grid_width + x + 1;
}
