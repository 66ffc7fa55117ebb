// The 4000 x 4000 result the rendering benchmarks draw: a smooth field over
// the whole range with some cells at and below the minimum, in every result
// array of the record given. Made once per program.
#pragma once

#include "engine/simulation_state.h"

#include <cmath>

constexpr int big_result_side = 4000;

inline void make_big_result(SimulationState& record) {
    static bool made = false;
    if (made) return;
    made = true;
    record.grid.image_width = big_result_side;
    record.grid.image_height = big_result_side;
    allocate_grid(record);
    const int wg = record.grid.grid_width;
    for (int i = 0; i < record.grid.cell_count; ++i) {
        const double x = (i % wg) * 0.0021;
        const double y = (i / wg) * 0.0017;
        const double v = 0.5 + 0.45 * std::sin(x) * std::cos(y) + 0.08 * std::sin(7 * x + 3 * y);
        record.current_magnitude[i] = v;
        record.current_x[i] = v * std::fabs(std::cos(y));
        record.current_y[i] = 0.25 * v * std::fabs(std::sin(x));
        record.voltage[i] = 5 * v;
    }
    for (int f = 0; f < 3; ++f) {
        record.min_current[f] = 0.05;
        record.max_current[f] = f == 2 ? 0.25 : 1.0;
    }
    record.initial_voltage[Sink] = 0;
    record.initial_voltage[Source] = 5;
}
