// The material and copper-weight tables and their look-ups.
#include "settings/presets.h"

#include <gtest/gtest.h>

// Pins single rows of the preset tables by index, then checks that the look-ups by name, by row
// and by thickness index agree with them. Inputs that match no row are covered too, since each
// look-up has its own fallback: -1, 0 or a quarter ounce.
TEST(Presets, TablesHoldTheirRows) {
    EXPECT_STREQ(material_presets[0].name, "Aluminum (Al)");
    EXPECT_STREQ(material_presets[16].name, "Tungsten (W) ");
    EXPECT_STREQ(material_presets[20].name, "Solder Castin Sn96.1Ag2.6Cu0.8Sb0.5");
    EXPECT_STREQ(material_presets[28].name, "Solder Sn42.0Bi58.0");
    EXPECT_STREQ(material_presets[unmatched_preset].name, "Conductive Material");
    EXPECT_EQ(material_presets[unmatched_preset].resistivity, 0);
    EXPECT_EQ(material_presets[unmatched_preset].temperature_coefficient, 0);
    EXPECT_EQ(material_presets[13].temperature_coefficient, 3.92);
    for (int i = 0; i < matchable_preset_count; ++i)
        EXPECT_GT(material_presets[i].resistivity, 0) << i;

    // The trailing space belongs to the stored name, and the match is exact, so the trimmed
    // spelling finds nothing.
    EXPECT_EQ(find_material_preset("Tungsten (W) "), 16);
    EXPECT_EQ(find_material_preset("Tungsten (W)"), -1);
    EXPECT_EQ(find_material_preset("Conductive Material"), unmatched_preset);
    EXPECT_EQ(find_material_preset(nullptr), -1);

    // Conductivity is 100 divided by the row's resistivity: 100 / 1.63 is about 61.35. The
    // unmatched row has resistivity 0 and must give 0, not an infinite quotient.
    EXPECT_EQ(preset_conductivity(14), 100 / 1.63);
    EXPECT_EQ(preset_conductivity(unmatched_preset), 0);
    EXPECT_EQ(preset_conductivity(-1), 0);
}

TEST(Presets, LayerThicknessFollowsTheSelectedIndex) {
    const struct {
        int index;
        double micrometres; // as the menu's table gives it, to 5 decimals
    } rows[] = {{0, 4.25714},  {1, 5.67618},  {2, 8.51428},  {3, 11.35237}, {4, 17.02855},  {5, 25.54283},
                {6, 34.05710}, {7, 51.08565}, {8, 68.11421}, {9, 85.14276}, {10, 102.17131}};
    for (const auto& row : rows)
        EXPECT_NEAR(layer_thickness_m(row.index) * 1e6, row.micrometres, 5e-6) << row.index;
    EXPECT_EQ(layer_thickness_m(6), 3.4057102904199995e-5);
    EXPECT_EQ(layer_thickness_m(-1), 0.25 * 3.4057102904199995e-5); // nothing selected
    // One past the last row falls back to a quarter ounce, 8.51428 micrometres, as in row 2.
    EXPECT_EQ(layer_thickness_m(11), layer_thickness_m(2));
    EXPECT_EQ(copper_weight_oz(3), 1.0 / 3);
}
