#include "engine/simulation_state.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

void set_image_size(int w, int h) {
    simulation.grid.image_width = w;
    simulation.grid.image_height = h;
}

} // namespace

TEST(Grid, OnePixelImageGivesThreeByThreeGrid) {
    set_image_size(1, 1);
    ASSERT_EQ(allocate_grid(), 0);
    const AnalysisGrid& g = simulation.grid;
    EXPECT_EQ(g.grid_width, 3);
    EXPECT_EQ(g.grid_height, 3);
    EXPECT_EQ(g.cell_count, 9);
    EXPECT_EQ(g.pixel_count, 1);
    EXPECT_EQ(g.first_cell, 3);
    EXPECT_EQ(g.end_cell, 5);
    EXPECT_EQ(g.last_column, 2);
    EXPECT_EQ(g.last_row, 2);
    EXPECT_EQ(cell_of_pixel(g, 0, 0), 4);
}

TEST(Grid, ReusesArraysThatAreLongEnoughAndReallocatesOtherwise) {
    set_image_size(40, 30);
    ASSERT_EQ(allocate_grid(), 0);
    ASSERT_NE(simulation.voltage, nullptr);
    const std::int64_t cells = simulation.allocated_cells;

    set_image_size(30, 40); // same cell count: kept
    ASSERT_EQ(allocate_grid(), 0);
    EXPECT_EQ(simulation.allocated_cells, cells);
    EXPECT_EQ(simulation.grid.grid_width, 32);

    set_image_size(10, 10); // fewer cells and pixels: kept
    ASSERT_EQ(allocate_grid(), 0);
    EXPECT_EQ(simulation.allocated_cells, cells);

    set_image_size(100, 100); // more: reallocated
    ASSERT_EQ(allocate_grid(), 0);
    EXPECT_EQ(simulation.allocated_cells, 102 * 102);
    for (double* a : {simulation.link_conductance_x, simulation.link_conductance_y, simulation.residual,
                      simulation.direction, simulation.direction_product, simulation.current_magnitude,
                      simulation.current_x, simulation.current_y, simulation.voltage})
        EXPECT_NE(a, nullptr);
    EXPECT_NE(simulation.cell_class, nullptr);
}

TEST(Grid, RefusesAnImageWhoseCellCountOverflows) {
    CaptureLog log;
    set_image_size(10, 10);
    ASSERT_EQ(allocate_grid(), 0);
    const AnalysisGrid before = simulation.grid;
    double* voltage = simulation.voltage;

    set_image_size(70000, 70000); // (W + 2)(H + 2) is past 2^31
    EXPECT_EQ(allocate_grid(), -1);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0].rfind("Error! ", 0), 0u);
    EXPECT_EQ(simulation.grid.cell_count, before.cell_count);
    EXPECT_EQ(simulation.grid.grid_width, before.grid_width);
    EXPECT_EQ(simulation.voltage, voltage);

    EXPECT_TRUE(grid_size_fits(46338, 46338)); // 46340^2 < 2^31
    EXPECT_FALSE(grid_size_fits(46339, 46339));
    EXPECT_FALSE(grid_size_fits(INT_MAX, 1));
}

TEST(Grid, FreeGridNullsEveryArray) {
    set_image_size(4, 4);
    ASSERT_EQ(allocate_grid(), 0);
    free_grid();
    EXPECT_EQ(simulation.voltage, nullptr);
    EXPECT_EQ(simulation.cell_class, nullptr);
    EXPECT_EQ(value_at(0, 0, FieldVoltage), HUGE_VAL);
}

TEST(Queries, ValueAtReadsTheFieldsAndRefusesOutsideTheImage) {
    set_image_size(3, 2);
    ASSERT_EQ(allocate_grid(), 0);
    const int i = cell_of_pixel(simulation.grid, 2, 1);
    EXPECT_EQ(i, 2 * 5 + 3);
    simulation.current_magnitude[i] = 1.5;
    simulation.current_x[i] = 2.5;
    simulation.current_y[i] = 3.5;
    simulation.voltage[i] = 4.5;
    EXPECT_EQ(value_at(2, 1, FieldCurrentMagnitude), 1.5);
    EXPECT_EQ(value_at(2, 1, FieldCurrentX), 2.5);
    EXPECT_EQ(value_at(2, 1, FieldCurrentY), 3.5);
    EXPECT_EQ(value_at(2, 1, FieldVoltage), 4.5);
    EXPECT_EQ(value_at(3, 0, FieldVoltage), HUGE_VAL);
    EXPECT_EQ(value_at(0, 2, FieldVoltage), HUGE_VAL);
    EXPECT_EQ(value_at(-1, 0, FieldVoltage), HUGE_VAL);
    EXPECT_EQ(value_at(0, 0, 4), HUGE_VAL);
    EXPECT_EQ(value_at(0, 0, -1), HUGE_VAL);
}

TEST(Queries, ValueAtStaysInsideTheGridOfTheLastCheck) {
    set_image_size(3, 2);
    ASSERT_EQ(allocate_grid(), 0);
    set_image_size(300, 200); // a new image, not yet checked
    EXPECT_EQ(value_at(100, 100, FieldVoltage), HUGE_VAL);
}

TEST(Queries, ValueRange) {
    SimulationState saved = simulation;
    simulation.initial_voltage[Sink] = 0;
    simulation.initial_voltage[Source] = 0;
    double lo = -7, hi = -7;
    value_range(FieldVoltage, &lo, &hi); // before any run
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    simulation.initial_voltage[Source] = 2.5;
    simulation.min_current[1] = 0.25;
    simulation.max_current[1] = 4;
    value_range(FieldVoltage, &lo, &hi);
    EXPECT_EQ(hi, 2.5);
    value_range(FieldCurrentX, &lo, &hi);
    EXPECT_EQ(lo, 0.25);
    EXPECT_EQ(hi, 4);
    lo = hi = -7;
    value_range(9, &lo, &hi);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, -7);
    simulation = saved;
}
