/*
 * Turns conductivities into conductances per class, then into one conductance per pair of classes,
 * and finally into links between neighbouring cells. The pair tables reduce the work per cell to
 * two lookups by class.
 */
#include "engine/conductance.h"

// For 58 MS/m, a coefficient of 3.9 and 70 degrees the factor is 1 - 3.9 * 50 * 0.001 = 0.805,
// which gives 46.69e6 S/m.
double corrected_conductivity(double conductivity_ms_per_m, double coefficient, double temperature_c) {
    const double factor = 1.0 - coefficient * (temperature_c - 20.0) * 0.001;
    return factor * conductivity_ms_per_m * 1e6;
}

double cell_conductance_x(double sigma, double dx, double dy, double thickness) {
    return sigma * dy * thickness / dx;
}

double cell_conductance_y(double sigma, double dx, double dy, double thickness) {
    return sigma * dx * thickness / dy;
}

void compute_class_conductances(const double sigma[4], double dx, double dy, double thickness,
                                double conductance_x[class_count], double conductance_y[class_count]) {
    for (int k = 0; k < 4; ++k) {
        conductance_x[Material1 + k] = cell_conductance_x(sigma[k], dx, dy, thickness);
        conductance_y[Material1 + k] = cell_conductance_y(sigma[k], dx, dy, thickness);
    }
    conductance_x[Sink] = conductance_x[Source] = conductance_x[Material1];
    conductance_y[Sink] = conductance_y[Source] = conductance_y[Material1];
    conductance_x[Substrate] = 0.0;
    conductance_y[Substrate] = 0.0;
}

double series_conductance(double ga, double gb) {
    // Also avoids 0 / 0 when neither cell conducts.
    if (ga == 0.0 || gb == 0.0) return 0.0;
    // Half a cell conducts twice as much as a whole one, so the halves 2 ga and 2 gb in series
    // give this: 2 S and 6 S make 24 / 8 = 3 S.
    return 2.0 * ga * gb / (ga + gb);
}

void setup_link_conductances(SimulationState& s) {

    // Row a writes [a][b] for b <= a and the mirrors [b][a]: no entry is
    // written by two rows.
#pragma omp for schedule(static)
    for (int a = 0; a < class_count; ++a) {
        for (int b = 0; b <= a; ++b) {
            if (a == b) {
                s.pair_conductance_x[class_count * a + a] = s.run_conductance_x[a];
                s.pair_conductance_y[class_count * a + a] = s.run_conductance_y[a];
                continue;
            }
            const double gx = series_conductance(s.run_conductance_x[a], s.run_conductance_x[b]);
            const double gy = series_conductance(s.run_conductance_y[a], s.run_conductance_y[b]);
            s.pair_conductance_x[class_count * a + b] = s.pair_conductance_x[class_count * b + a] = gx;
            s.pair_conductance_y[class_count * a + b] = s.pair_conductance_y[class_count * b + a] = gy;
        }
    }

    const std::int32_t w = s.grid.grid_width;
    const std::int32_t begin = s.grid.first_cell;
    const std::int32_t end = s.grid.end_cell;
    const std::uint8_t* cls = s.cell_class;
    double* gx = s.link_conductance_x;
    double* gy = s.link_conductance_y;
    const double* px = s.pair_conductance_x;
    const double* py = s.pair_conductance_y;
#pragma omp for schedule(static)
    // The barrier ending the loop above guarantees finished pair tables here. Cell i holds the
    // links to its right and lower neighbours; the link to its left is entry i - 1. The last row
    // reads classes from the row below the sweep.
    for (std::int32_t i = begin; i < end; ++i) {
        gx[i] = px[class_count * cls[i] + cls[i + 1]];
        gy[i] = py[class_count * cls[i] + cls[i + w]];
    }
}
