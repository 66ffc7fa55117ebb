/*
 * Rescales a finished solution so that the source delivers a requested current. This works because
 * voltages and currents in a linear network grow in proportion.
 */
#include "engine/current_drive.h"

#include <cmath>

double supply_current_from(double amperes) {
    return std::isfinite(amperes) && amperes > 0 ? amperes : 0.0;
}

// Returns the factor applied, 1 when no current is requested and 0 when the solution cannot be
// scaled. A request of 2 A with a source sum of -0.5 A gives 4.
double apply_current_drive(SimulationState& s) {
    const double requested_current = s.supply_current;
    if (!(requested_current > 0)) return 1.0;
    // The source's net current is negative: current leaves the source cells.
    const double delivered = -s.source_current_sum;
    if (!(delivered > 0) || !std::isfinite(delivered)) return 0.0;
    const double factor = requested_current / delivered;
    const std::int32_t n = s.grid.cell_count;
    double* v = s.voltage;
    double* m = s.current_magnitude;
    double* cx = s.current_x;
    double* cy = s.current_y;
#pragma omp parallel for schedule(static)
    for (std::int32_t i = 0; i < n; ++i) {
        v[i] *= factor;
        m[i] *= factor;
        cx[i] *= factor;
        cy[i] *= factor;
    }
    // A positive factor keeps every minimum a minimum.
    for (int k = 0; k < 3; ++k) {
        s.max_current[k] *= factor;
        s.min_current[k] *= factor;
    }
    s.source_current_sum *= factor;
    for (int k = 0; k < class_count; ++k)
        s.initial_voltage[k] *= factor;
    return factor;
}
