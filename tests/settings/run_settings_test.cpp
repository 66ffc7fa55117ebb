// A configuration taken over into a run's settings, and the one conversion
// into the engine's analysis set-up that both front ends use.
#include "settings/run_settings.h"

#include "settings/configuration.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

TEST(RunSettings, AConfigurationSetsEveryValueAndItsPresetRows) {
    ConfigurationValues c{};
    c.voltage = 0.25;
    c.conductivity[0] = 45.4549; // gold at two decimals
    c.conductivity[1] = 61.35;   // silver
    c.conductivity[2] = 123.456; // no preset
    c.conductivity[3] = 7.94;    // tin
    c.thickness_index = -1;      // no item chosen: 1/4 oz
    c.threads = 3;
    c.max_iterations = 500;
    c.cutoff = 1e-12;
    c.colormap_index = -1;
    c.pixel_x = 20;
    c.pixel_y = 30;

    RunSettings s = startup_settings(8);
    apply_configuration(c, s);
    EXPECT_EQ(s.colormap, -1);
    EXPECT_EQ(s.temperature_c, 20); // not in the file
    const AnalysisSettings a = analysis_settings(s);
    EXPECT_EQ(a.source_voltage, 0.25);
    EXPECT_EQ(a.threads, 3);
    EXPECT_EQ(a.max_iterations, 500);
    EXPECT_EQ(a.cutoff, 1e-12);
    EXPECT_EQ(a.pixel_x_um, 20);
    EXPECT_EQ(a.pixel_y_um, 30);
    EXPECT_DOUBLE_EQ(a.layer_thickness_m, 0.25 * copper_thickness_per_oz);
    const char* names[4] = {"Gold (Au)", "Silver (Ag)", "Conductive Material", "Tin (Sn)"};
    const double coefficients[4] = {4, 4.1, 0, 4.6};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.conductivity[k], c.conductivity[k]) << k; // the value itself, not the preset's
        EXPECT_EQ(a.material_name[k], names[k]) << k;
        EXPECT_EQ(a.temperature_coefficient[k], coefficients[k]) << k;
    }
}

TEST(RunSettings, ARowOutsideTheTableReadsAsTheUnmatchedMaterial) {
    RunSettings s = startup_settings(1);
    s.preset_row[0] = -1; // a chooser with nothing selected
    s.preset_row[1] = material_preset_count;
    const AnalysisSettings a = analysis_settings(s);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(a.material_name[k], "Conductive Material") << k;
        EXPECT_EQ(a.temperature_coefficient[k], 0) << k;
    }
    EXPECT_EQ(a.material_name[2], "Copper Pure (Cu)");
}
