/*
 * Sizes, allocates and releases a record's per-cell arrays and answers point and range queries on
 * its results. allocate_grid reads the image size already stored in the record, derives the padded
 * grid from it and then keeps or replaces the arrays. It leaves them as a full set or none, so
 * cell_class alone tells it whether they are present, while allocated_cells holds their capacity,
 * which may exceed the current cell count.
 */
#include "simulation_state.h"

#include "messages.h"

#include <climits>
#include <cmath>
#include <new>

namespace {

template <class T> T* allocate_array(std::int64_t count) {
    // The elements start with indeterminate values; a failed allocation gives null instead of
    // throwing.
    return new (std::nothrow) T[static_cast<std::size_t>(count)];
}

template <class T> void release(T*& pointer) {
    // Deleting null does nothing, so a partly allocated set can be released too.
    delete[] pointer;
    pointer = nullptr;
}

} // namespace

bool grid_size_fits(std::int64_t width, std::int64_t height) {
    if (width < 0 || height < 0) return false;
    return (width + 2) * (height + 2) <= INT32_MAX;
}

SimulationState::~SimulationState() {
    // A view shares another record's arrays and must leave them to it.
    if (owns_arrays) free_grid(*this);
}

void SimulationState::free_arrays() {
    free_grid(*this);
}

void free_grid(SimulationState& s) {
    release(s.link_conductance_x);
    release(s.link_conductance_y);
    release(s.residual);
    release(s.direction);
    release(s.direction_product);
    release(s.current_magnitude);
    release(s.current_x);
    release(s.current_y);
    release(s.voltage);
    release(s.cell_class);
    s.allocated_cells = 0;
}

int allocate_grid(SimulationState& s) {
    const std::int64_t w = s.grid.image_width;
    const std::int64_t h = s.grid.image_height;
    if (!grid_size_fits(w, h)) {
        log_error("Error! Image of %lld x %lld pixels is too large to analyse.", static_cast<long long>(w),
                  static_cast<long long>(h));
        return -1;
    }
    AnalysisGrid& g = s.grid;
    g.last_column = static_cast<std::int32_t>(w + 1);
    g.last_row = static_cast<std::int32_t>(h + 1);
    g.grid_width = static_cast<std::int32_t>(w + 2);
    g.grid_height = static_cast<std::int32_t>(h + 2);
    g.cell_count = static_cast<std::int32_t>((w + 2) * (h + 2));
    g.pixel_count = static_cast<std::int32_t>(w * h);
    g.first_cell = static_cast<std::int32_t>(w + 2);
    // One past the last pixel's cell. A 3 x 2 image gives a 5 x 4 grid of 20 cells, so the sweep
    // starts at 5, its end is 20 - 5 - 1 = 14, and cell 13 is the last pixel.
    g.end_cell = g.cell_count - g.grid_width - 1;

    const bool present = s.cell_class != nullptr;
    // A smaller grid keeps the larger capacity, and the arrays keep their old contents.
    if (present && s.allocated_cells >= g.cell_count) return 0;

    free_grid(s);
    const std::int64_t cells = g.cell_count;
    s.link_conductance_x = allocate_array<double>(cells);
    s.link_conductance_y = allocate_array<double>(cells);
    s.residual = allocate_array<double>(cells);
    s.direction = allocate_array<double>(cells);
    s.direction_product = allocate_array<double>(cells);
    s.current_magnitude = allocate_array<double>(cells);
    s.current_x = allocate_array<double>(cells);
    s.current_y = allocate_array<double>(cells);
    s.voltage = allocate_array<double>(cells);
    s.cell_class = allocate_array<std::uint8_t>(cells);
    const bool complete = s.link_conductance_x && s.link_conductance_y && s.residual && s.direction &&
                          s.direction_product && s.current_magnitude && s.current_x && s.current_y &&
                          s.voltage && s.cell_class;
    if (!complete) {
        // Never partly present: the classification reports the missing arrays.
        free_grid(s);
        // Only an oversized image returns -1; after a failed allocation the caller has to test the
        // array pointers.
        return 0;
    }
    s.allocated_cells = cells;
    return 0;
}

void value_range(const SimulationState& s, int field, double* minimum, double* maximum) {
    // These three fields double as indices into the extremes; voltage takes its range from the run
    // table, without a scan.
    if (field >= FieldCurrentMagnitude && field <= FieldCurrentY) {
        *minimum = s.min_current[field];
        *maximum = s.max_current[field];
    } else if (field == FieldVoltage) {
        *minimum = s.initial_voltage[Sink];
        *maximum = s.initial_voltage[Source];
    }
}

double value_at(const SimulationState& s, int x, int y, int field) {
    if (!s.current_magnitude || !s.current_x || !s.current_y || !s.voltage) return HUGE_VAL;
    if (x < 0 || x >= s.grid.image_width || y < 0 || y >= s.grid.image_height) return HUGE_VAL;
    // A newly loaded image may not have been checked yet: stay inside the grid.
    if (x >= s.grid.grid_width - 2 || y >= s.grid.grid_height - 2) return HUGE_VAL;
    const std::int32_t i = cell_of_pixel(s.grid, x, y);
    switch (field) {
    case FieldCurrentMagnitude:
        return s.current_magnitude[i];
    case FieldCurrentX:
        return s.current_x[i];
    case FieldCurrentY:
        return s.current_y[i];
    case FieldVoltage:
        return s.voltage[i];
    default:
        return HUGE_VAL;
    }
}
