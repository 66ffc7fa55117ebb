// The 4000 x 4000 result the rendering benchmarks draw: a smooth field over
// the whole range with some cells at and below the minimum, in every result
// array of the simulation state. Made once per program.
#pragma once

#include "engine/simulation_state.h"

#include <cmath>

constexpr int big_result_side = 4000;

inline void make_big_result() {
    static bool made = false;
    if (made) return;
    made = true;
    simulation.grid.image_width = big_result_side;
    simulation.grid.image_height = big_result_side;
    allocate_grid();
    const int wg = simulation.grid.grid_width;
    for (int i = 0; i < simulation.grid.cell_count; ++i) {
        const double x = (i % wg) * 0.0021;
        const double y = (i / wg) * 0.0017;
        const double v = 0.5 + 0.45 * std::sin(x) * std::cos(y) + 0.08 * std::sin(7 * x + 3 * y);
        simulation.current_magnitude[i] = v;
        simulation.current_x[i] = v * std::fabs(std::cos(y));
        simulation.current_y[i] = 0.25 * v * std::fabs(std::sin(x));
        simulation.voltage[i] = 5 * v;
    }
    for (int f = 0; f < 3; ++f) {
        simulation.min_current[f] = 0.05;
        simulation.max_current[f] = f == 2 ? 0.25 : 1.0;
    }
    simulation.initial_voltage[Sink] = 0;
    simulation.initial_voltage[Source] = 5;
}
