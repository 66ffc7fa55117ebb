// The start-up values that the batch tool takes as plain numbers are the ones
// the window's start-up puts into its widgets.
#include "window_setup.h"

#include "io/computation_log.h"
#include "settings/startup_defaults.h"
#include "ui/presets.h"
#include "ui/startup.h"
#include "ui/windows.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <gtest/gtest.h>

#include <cstdint>

TEST(StartupDefaults, AreTheValuesTheWindowStartsWith) {
    // A start-up of its own: windows that other tests built are replaced.
    ASSERT_NE(build_complete_user_interface(true), nullptr);

    EXPECT_EQ(voltage_input->value(), startup_source_voltage);
    EXPECT_EQ(temperature_output->value(), startup_temperature_c);
    EXPECT_EQ(pixel_x_input->value(), startup_pixel_um);
    EXPECT_EQ(pixel_y_input->value(), startup_pixel_um);
    EXPECT_EQ(max_iterations_input->value(), startup_max_iterations);
    EXPECT_EQ(cutoff_input->value(), startup_cutoff);
    EXPECT_EQ(colormap_choice->value(), startup_colormap);
    EXPECT_EQ(output_kind_choice->value(), startup_output_kind);
    EXPECT_EQ(thickness_choice->value(), default_copper_weight);

    const Fl_Choice* choosers[4] = {material1_choice, material2_choice, material3_choice, material4_choice};
    const Fl_Value_Input* conductivities[4] = {material1_conductivity, material2_conductivity,
                                               material3_conductivity, material4_conductivity};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(choosers[k]->value(), startup_material_presets[k]) << k;
        EXPECT_EQ(conductivities[k]->value(), preset_conductivity(startup_material_presets[k])) << k;
    }

    // The image check reads the swatches as 0xRRGGBB00 (an indexed black reads as 0).
    const Fl_Box* swatches[7] = {sink_swatch,      source_swatch,    substrate_swatch, material1_swatch,
                                 material2_swatch, material3_swatch, material4_swatch};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(static_cast<std::uint32_t>(swatches[k]->color()) & 0xFFFFFF00u, startup_material_colours[k])
            << k;
}
