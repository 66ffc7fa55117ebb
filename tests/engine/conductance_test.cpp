#include "engine/conductance.h"

#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Conductance, SeriesRule) {
    const double g = 2.5;
    struct Case {
        double ga, gb, expected;
    };
    const Case cases[] = {
        {g, 4 * g, 1.6 * g}, {4 * g, g, 1.6 * g}, {g, g, g}, {g, 0.0, 0.0}, {0.0, g, 0.0}, {0.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(series_conductance(c.ga, c.gb), c.expected, 1e-12) << c.ga << " " << c.gb;
}

TEST(Conductance, TemperatureCorrection) {
    struct Case {
        double conductivity, coefficient, temperature, factor;
    };
    const Case cases[] = {
        {58.0, 3.9, 70.0, 0.805},  // copper foil at 70 degrees
        {58.0, 3.9, 20.0, 1.0},    // reference temperature
        {58.0, 3.9, 0.0, 1.078},   // colder conducts better
        {1.0, 6.8, 200.0, -0.224}, // a factor below zero is kept
        {7.0, 0.0, 150.0, 1.0},    // a coefficient of 0 ignores temperature
    };
    for (const Case& c : cases)
        EXPECT_NEAR(corrected_conductivity(c.conductivity, c.coefficient, c.temperature),
                    c.factor * c.conductivity * 1e6, 1e-9 * c.conductivity * 1e6)
            << c.coefficient << " at " << c.temperature;
}

TEST(Conductance, ClassConductances) {
    const double t = 35e-6;
    const double sigma[4] = {58e6, 0.0, 10e6, -1e6};
    struct Case {
        double dx, dy, x_factor, y_factor; // G_x = sigma t x_factor, G_y = sigma t y_factor
    };
    const Case cases[] = {{10e-6, 10e-6, 1.0, 1.0}, {10e-6, 20e-6, 2.0, 0.5}, {30e-6, 10e-6, 1.0 / 3, 3.0}};
    for (const Case& c : cases) {
        double gx[class_count];
        double gy[class_count];
        compute_class_conductances(sigma, c.dx, c.dy, t, gx, gy);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(gx[Material1 + k], sigma[k] * t * c.x_factor, 1e-9 * 58e6 * t);
            EXPECT_NEAR(gy[Material1 + k], sigma[k] * t * c.y_factor, 1e-9 * 58e6 * t);
        }
        for (int cls : {Sink, Source}) {
            EXPECT_EQ(gx[cls], gx[Material1]);
            EXPECT_EQ(gy[cls], gy[Material1]);
        }
        EXPECT_EQ(gx[Substrate], 0.0);
        EXPECT_EQ(gy[Substrate], 0.0);
    }
}

// Link arrays of a 3 x 2 image with materials of conductance g and 4g, one of
// conductivity 0 and a sink, built by a team of one and of two threads.
TEST(Conductance, LinkArraysCellByCell) {
    fixture::EngineTest state;
    const fixture::Image image = fixture::Image::from_rows({"124", "41G"});
    image.load(state.record);
    ASSERT_EQ(allocate_grid(state.record), 0);
    // Classify without the check's count rules (this image has no source).
    check_material_colours(state.record, fixture::default_colours);
    classify_pixels(state.record, state.record.cell_class);

    // Non-square pixels: x and y differ. Material 4 does not conduct.
    const double gx_class[class_count] = {2.0, 2.0, 0.0, 2.0, 8.0, 5.0, 0.0};
    const double gy_class[class_count] = {0.5, 0.5, 0.0, 0.5, 2.0, 1.25, 0.0};
    for (int k = 0; k < class_count; ++k) {
        state.record.run_conductance_x[k] = gx_class[k];
        state.record.run_conductance_y[k] = gy_class[k];
    }

    // Grid 5 x 4, row by row. Rows 0 and 3 and the columns 0 and 4 are border.
    // Row 1: | 1 2 4 |  x links: border-1 0, 1-2 3.2, 2-4 0, 4-border 0
    // Row 2: | 4 1 G |  x links: 4-1 0, 1-G 2, G-border 0
    // y links row 1 -> 2: 1 over 4 0, 2 over 1 0.8, 4 over G 0; row 2 -> 3 all 0.
    const std::vector<double> expected_x = {0, 0, 0, 0, 0, /**/ 0, 3.2, 0, 0, 0, /**/ 0, 0, 2, 0, 0, /**/ 0, 0, 0, 0, 0};
    const std::vector<double> expected_y = {0, 0, 0, 0, 0, /**/ 0, 0, 0.8, 0, 0, /**/ 0, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0};

    for (int threads : {1, 2}) {
        for (int i = 0; i < state.record.grid.cell_count; ++i)
            state.record.link_conductance_x[i] = state.record.link_conductance_y[i] = 99.0;
#pragma omp parallel num_threads(threads)
        {
            init_solver_arrays(state.record);
            setup_link_conductances(state.record);
        }
        for (int i = 0; i < state.record.grid.cell_count; ++i) {
            EXPECT_NEAR(state.record.link_conductance_x[i], expected_x[static_cast<std::size_t>(i)], 1e-12)
                << "x link of cell " << i << " with " << threads << " threads";
            EXPECT_NEAR(state.record.link_conductance_y[i], expected_y[static_cast<std::size_t>(i)], 1e-12)
                << "y link of cell " << i << " with " << threads << " threads";
        }
        // The pair tables are symmetric.
        for (int a = 0; a < class_count; ++a)
            for (int b = 0; b < class_count; ++b) {
                EXPECT_EQ(state.record.pair_conductance_x[7 * a + b],
                          state.record.pair_conductance_x[7 * b + a]);
                EXPECT_EQ(state.record.pair_conductance_y[7 * a + b],
                          state.record.pair_conductance_y[7 * b + a]);
            }
    }
}
