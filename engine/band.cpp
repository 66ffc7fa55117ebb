/*
 * Divides the rows of a grid into contiguous bands of roughly equal work and presents a band as a
 * smaller grid. Grid rows 1..H hold the image, and rows 0 and H + 1 are the border. Neighbouring
 * entries of band_starts delimit one band and fit the half-open row range that band_view takes.
 */
#include "engine/band.h"

#include <algorithm>

std::vector<std::int32_t> band_starts(const std::vector<std::int64_t>& unknowns_per_row, int parts) {
    const std::int32_t last_row = static_cast<std::int32_t>(unknowns_per_row.size()) - 2; // H
    std::int64_t total = 0;
    for (std::int32_t row = 1; row <= last_row; ++row)
        total += unknowns_per_row[static_cast<std::size_t>(row)];

    // Band k starts at the first row above which lie at least k / parts of
    // the unknowns.
    std::vector<std::int32_t> starts(static_cast<std::size_t>(parts) + 1, 1);
    std::int64_t above = 0;
    std::int32_t row = 1;
    for (int k = 1; k < parts; ++k) {
        // Cross-multiplying avoids a rounded division, and row and above carry on from band to
        // band, so the rows are walked once. Counts {0, 4, 1, 1, 6, 0} in two parts give starts
        // {1, 4, 5}, six unknowns each. One heavy row can satisfy several k and leave empty bands:
        // {0, 10, 1, 0} in three parts gives {1, 2, 2, 3}.
        while (row <= last_row && above * parts < total * k)
            above += unknowns_per_row[static_cast<std::size_t>(row++)];
        starts[static_cast<std::size_t>(k)] = row;
    }
    starts[static_cast<std::size_t>(parts)] = last_row + 1;
    return starts;
}

int band_of_row(const std::vector<std::int32_t>& starts, std::int32_t row) {
    // The last band that starts at or above the row: empty bands before it
    // start at the same row.
    const auto after = std::upper_bound(starts.begin(), starts.end() - 1, row);
    return static_cast<int>(after - starts.begin()) - 1;
}

void band_view(const SimulationState& s, std::int32_t first_row, std::int32_t end_row, SimulationState& v) {
    v = SimulationState::ViewOf{s};
    AnalysisGrid& g = v.grid;
    // Rows 4 to 8 (end_row 9) make 5 image rows and 7 grid rows, the outer two being the
    // neighbouring rows of s.
    const std::int32_t rows = end_row - first_row;
    g.image_height = rows;
    g.grid_height = rows + 2;
    g.cell_count = g.grid_width * g.grid_height;
    g.pixel_count = g.image_width * rows;
    g.first_cell = g.grid_width;
    g.end_cell = g.cell_count - g.grid_width - 1;
    g.last_row = rows + 1;
    v.allocated_cells = g.cell_count;

    // The view's row 0 is s's row first_row - 1.
    const std::size_t offset =
        static_cast<std::size_t>(first_row - 1) * static_cast<std::size_t>(s.grid.grid_width);
    // A null array stays null instead of becoming a bogus address. The others point into the
    // memory of s, so s must outlive the view and writes through it change s.
    const auto shift = [offset](auto* pointer) { return pointer ? pointer + offset : pointer; };
    v.link_conductance_x = shift(s.link_conductance_x);
    v.link_conductance_y = shift(s.link_conductance_y);
    v.residual = shift(s.residual);
    v.direction = shift(s.direction);
    v.direction_product = shift(s.direction_product);
    v.current_magnitude = shift(s.current_magnitude);
    v.current_x = shift(s.current_x);
    v.current_y = shift(s.current_y);
    v.voltage = shift(s.voltage);
    v.cell_class = shift(s.cell_class);
    // The input image has no border, so its row first_row - 1 is grid row first_row, and its
    // stride differs from the grid's.
    if (s.input_pixels)
        v.input_pixels = s.input_pixels + static_cast<std::size_t>(first_row - 1) *
                                              static_cast<std::size_t>(s.grid.image_width) *
                                              static_cast<std::size_t>(s.grid.image_depth);
}
