/*
 * Checks how a SimulationState's grid is sized, allocated and freed, and how single values and
 * ranges are read from it. The grid puts a border one cell wide around the image, so W x H pixels
 * need (W + 2)(H + 2) cells. Setting the image size changes nothing else until allocate_grid
 * succeeds, and several tests rely on that gap. Queries that cannot be answered give HUGE_VAL from
 * value_at, or leave the outputs of value_range untouched.
 */
#include "engine/simulation_state.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

void set_image_size(SimulationState& record, int w, int h) {
    record.grid.image_width = w;
    record.grid.image_height = h;
}

} // namespace

TEST(Grid, OnePixelImageGivesThreeByThreeGrid) {
    SimulationState record;
    set_image_size(record, 1, 1);
    ASSERT_EQ(allocate_grid(record), 0);
    const AnalysisGrid& g = record.grid;
    EXPECT_EQ(g.grid_width, 3);
    EXPECT_EQ(g.grid_height, 3);
    EXPECT_EQ(g.cell_count, 9);
    EXPECT_EQ(g.pixel_count, 1);
    EXPECT_EQ(g.first_cell, 3);
    EXPECT_EQ(g.end_cell, 5);
    EXPECT_EQ(g.last_column, 2);
    EXPECT_EQ(g.last_row, 2);
    // Row and column both shift by one for the border: (0 + 1) * 3 + 0 + 1 = 4, the centre of the
    // 3 x 3 grid.
    EXPECT_EQ(cell_of_pixel(g, 0, 0), 4);
}

TEST(Grid, ReusesArraysThatAreLongEnoughAndReallocatesOtherwise) {
    SimulationState record;
    set_image_size(record, 40, 30);
    ASSERT_EQ(allocate_grid(record), 0);
    ASSERT_NE(record.voltage, nullptr);
    // The capacity of the arrays, 42 * 32 = 1344 here. It may exceed the cell count of a smaller
    // image that comes later.
    const std::int64_t cells = record.allocated_cells;

    set_image_size(record, 30, 40); // same cell count: kept
    ASSERT_EQ(allocate_grid(record), 0);
    EXPECT_EQ(record.allocated_cells, cells);
    // The row stride follows the new image even though the arrays are kept, so cell indices from
    // the old layout no longer apply.
    EXPECT_EQ(record.grid.grid_width, 32);

    set_image_size(record, 10, 10); // fewer cells and pixels: kept
    ASSERT_EQ(allocate_grid(record), 0);
    EXPECT_EQ(record.allocated_cells, cells);

    set_image_size(record, 100, 100); // more: reallocated
    ASSERT_EQ(allocate_grid(record), 0);
    EXPECT_EQ(record.allocated_cells, 102 * 102);
    for (double* a : {record.link_conductance_x, record.link_conductance_y, record.residual, record.direction,
                      record.direction_product, record.current_magnitude, record.current_x, record.current_y,
                      record.voltage})
        EXPECT_NE(a, nullptr);
    EXPECT_NE(record.cell_class, nullptr);
}

TEST(Grid, RefusesAnImageWhoseCellCountOverflows) {
    SimulationState record;
    CaptureLog log;
    set_image_size(record, 10, 10);
    ASSERT_EQ(allocate_grid(record), 0);
    // A copy to compare with, since a refused size must leave the previous grid and its arrays
    // usable.
    const AnalysisGrid before = record.grid;
    double* voltage = record.voltage;

    // 70002 squared is 4900280004, which wrapped to 32 bits would be the positive 605312708, so a
    // test for a negative product would miss it.
    set_image_size(record, 70000, 70000); // (W + 2)(H + 2) is past 2^31
    EXPECT_EQ(allocate_grid(record), -1);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0].rfind("Error! ", 0), 0u);
    EXPECT_EQ(record.grid.cell_count, before.cell_count);
    EXPECT_EQ(record.grid.grid_width, before.grid_width);
    EXPECT_EQ(record.voltage, voltage);

    EXPECT_TRUE(grid_size_fits(46338, 46338)); // 46340^2 < 2^31
    EXPECT_FALSE(grid_size_fits(46339, 46339));
    // Adding the border to INT_MAX would itself overflow an int, so the width has to be handled
    // before any int sum.
    EXPECT_FALSE(grid_size_fits(INT_MAX, 1));
}

TEST(Grid, FreeGridNullsEveryArray) {
    SimulationState record;
    set_image_size(record, 4, 4);
    ASSERT_EQ(allocate_grid(record), 0);
    free_grid(record);
    EXPECT_EQ(record.voltage, nullptr);
    EXPECT_EQ(record.cell_class, nullptr);
    // The pixel was inside the image, yet with the arrays gone the query must refuse rather than
    // read through null.
    EXPECT_EQ(value_at(record, 0, 0, FieldVoltage), HUGE_VAL);
}

TEST(Queries, ValueAtReadsTheFieldsAndRefusesOutsideTheImage) {
    SimulationState record;
    set_image_size(record, 3, 2);
    ASSERT_EQ(allocate_grid(record), 0);
    const int i = cell_of_pixel(record.grid, 2, 1);
    EXPECT_EQ(i, 2 * 5 + 3);
    // Four different values, so reading the wrong array cannot pass unnoticed.
    record.current_magnitude[i] = 1.5;
    record.current_x[i] = 2.5;
    record.current_y[i] = 3.5;
    record.voltage[i] = 4.5;
    EXPECT_EQ(value_at(record, 2, 1, FieldCurrentMagnitude), 1.5);
    EXPECT_EQ(value_at(record, 2, 1, FieldCurrentX), 2.5);
    EXPECT_EQ(value_at(record, 2, 1, FieldCurrentY), 3.5);
    EXPECT_EQ(value_at(record, 2, 1, FieldVoltage), 4.5);
    // This and the next two positions map to border cells 9, 16 and 5 of the 20 in the grid. They
    // are valid array indices, so the refusal has to come from the image bounds.
    EXPECT_EQ(value_at(record, 3, 0, FieldVoltage), HUGE_VAL);
    EXPECT_EQ(value_at(record, 0, 2, FieldVoltage), HUGE_VAL);
    EXPECT_EQ(value_at(record, -1, 0, FieldVoltage), HUGE_VAL);
    EXPECT_EQ(value_at(record, 0, 0, 4), HUGE_VAL);
    EXPECT_EQ(value_at(record, 0, 0, -1), HUGE_VAL);
}

TEST(Queries, ValueAtStaysInsideTheGridOfTheLastCheck) {
    SimulationState record;
    set_image_size(record, 3, 2);
    ASSERT_EQ(allocate_grid(record), 0);
    set_image_size(record, 300, 200); // a new image, not yet checked
    // The pixel is inside the new image size, but with the old stride of 5 its cell would be 101 *
    // 5 + 101 = 606, far past the 20 allocated.
    EXPECT_EQ(value_at(record, 100, 100, FieldVoltage), HUGE_VAL);
}

TEST(Queries, ValueRange) {
    SimulationState record;
    record.initial_voltage[Sink] = 0;
    record.initial_voltage[Source] = 0;
    // The value -7 marks outputs that were not written.
    double lo = -7, hi = -7;
    // No grid is allocated here: the voltage range comes from the pads' initial voltages, not from
    // the voltage array.
    value_range(record, FieldVoltage, &lo, &hi); // before any run
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    record.initial_voltage[Source] = 2.5;
    // Entry 1 of the current ranges is the one that FieldCurrentX reads below.
    record.min_current[1] = 0.25;
    record.max_current[1] = 4;
    value_range(record, FieldVoltage, &lo, &hi);
    EXPECT_EQ(hi, 2.5);
    value_range(record, FieldCurrentX, &lo, &hi);
    EXPECT_EQ(lo, 0.25);
    EXPECT_EQ(hi, 4);
    lo = hi = -7;
    // An unknown field number must leave both outputs as the caller set them.
    value_range(record, 9, &lo, &hi);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, -7);
}
