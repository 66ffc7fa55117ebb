// Bands of grid rows: balanced by their unknowns, not by their rows, and
// empty where there are more bands than rows with unknowns.
#include "engine/band.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(Bands, SplitTheUnknownsEvenly) {
    const struct {
        std::vector<std::int64_t> per_row; // one entry per grid row, border rows included
        int parts;
        std::vector<std::int32_t> starts;
    } cases[] = {
        {{0, 10, 0, 0, 10, 0}, 2, {1, 2, 5}}, // by rows it would be {1, 3, 5}
        {{0, 3, 3, 3, 3, 0}, 2, {1, 3, 5}},    {{0, 3, 3, 3, 3, 0}, 1, {1, 5}},
        {{0, 5, 0}, 3, {1, 2, 2, 2}},          // one row, three bands
        {{0, 0, 4, 4, 0, 0}, 3, {1, 3, 4, 5}}, // empty rows at either end
        {{0, 0, 0, 0}, 2, {1, 1, 3}},          // no unknowns at all
    };
    for (const auto& c : cases) {
        const std::vector<std::int32_t> starts = band_starts(c.per_row, c.parts);
        EXPECT_EQ(starts, c.starts) << c.per_row.size() << " rows in " << c.parts;
        // Every row lies in exactly one band, the one band_of_row names.
        for (std::int32_t row = 1; row + 1 < static_cast<std::int32_t>(c.per_row.size()); ++row) {
            const int band = band_of_row(starts, row);
            EXPECT_LE(starts[static_cast<std::size_t>(band)], row);
            EXPECT_LT(row, starts[static_cast<std::size_t>(band) + 1]);
        }
    }
}

TEST(Bands, AViewSharesTheRecordsArraysAtItsRows) {
    SimulationState s;
    s.grid.image_width = 3;
    s.grid.image_height = 4;
    ASSERT_EQ(allocate_grid(s), 0);
    ASSERT_EQ(s.grid.cell_count, 30);
    {
        SimulationState v;
        band_view(s, 2, 4, v); // image rows 1 and 2, grid rows 1..4
        EXPECT_EQ(v.grid.image_height, 2);
        EXPECT_EQ(v.grid.grid_height, 4);
        EXPECT_EQ(v.grid.cell_count, 20);
        EXPECT_EQ(v.grid.first_cell, 5);
        EXPECT_EQ(v.grid.end_cell, 14);
        EXPECT_EQ(v.voltage, s.voltage + 5);
        EXPECT_EQ(v.residual, s.residual + 5);
        EXPECT_EQ(v.cell_class, s.cell_class + 5);
    }
    // The view's end leaves the record's arrays to the record.
    EXPECT_NE(s.voltage, nullptr);
    s.voltage[29] = 1.0;
}
