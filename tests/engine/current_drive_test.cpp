// Scaling a solved network to a supply current.
#include "engine/current_drive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A state over four cells whose source delivered `delivered` amperes at 1 V,
// to be driven with `supply_current`.
struct SolvedCells {
    std::vector<double> voltage{1.0, 0.75, 0.25, 0.0};
    std::vector<double> magnitude{0.5, 0.5, 0.5, 0.0}, x{0.5, -0.5, 0.5, 0.0}, y{0.0, 0.25, -0.25, 0.0};
    SimulationState s{};

    SolvedCells(double delivered, double supply_current) {
        s.supply_current = supply_current;
        s.grid.cell_count = 4;
        s.voltage = voltage.data();
        s.current_magnitude = magnitude.data();
        s.current_x = x.data();
        s.current_y = y.data();
        s.source_current_sum = -delivered;
        s.initial_voltage[Source] = 1.0;
        s.max_current[1] = 0.5;
        s.min_current[1] = -0.5;
    }
    // The arrays are the vectors' own, not the record's to free.
    ~SolvedCells() { s.voltage = s.current_magnitude = s.current_x = s.current_y = nullptr; }
};

TEST(CurrentDrive, ScalesEveryFieldToTheSupplyCurrentOrRefusesANetworkWithoutCurrent) {
    SolvedCells voltage_driven(2.0, 0.0);
    EXPECT_EQ(apply_current_drive(voltage_driven.s), 1.0);
    EXPECT_EQ(voltage_driven.voltage[1], 0.75);

    SolvedCells driven(2.0, 5.0);
    EXPECT_DOUBLE_EQ(apply_current_drive(driven.s), 2.5);
    EXPECT_DOUBLE_EQ(-driven.s.source_current_sum, 5.0);
    EXPECT_DOUBLE_EQ(driven.s.initial_voltage[Source], 2.5);
    EXPECT_DOUBLE_EQ(driven.voltage[1], 1.875);
    EXPECT_DOUBLE_EQ(driven.x[1], -1.25);
    EXPECT_DOUBLE_EQ(driven.y[2], -0.625);
    EXPECT_DOUBLE_EQ(driven.magnitude[0], 1.25);
    EXPECT_DOUBLE_EQ(driven.s.max_current[1], 1.25);
    EXPECT_DOUBLE_EQ(driven.s.min_current[1], -1.25);

    SolvedCells dead(0.0, 5.0);
    EXPECT_EQ(apply_current_drive(dead.s), 0.0);
    EXPECT_EQ(dead.voltage[1], 0.75);

    // Nothing but a current above 0 drives with a current.
    for (double none : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(supply_current_from(none), 0.0) << none;
    EXPECT_EQ(supply_current_from(5.0), 5.0);
}

} // namespace
