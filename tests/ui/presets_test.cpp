// The menus built from the material and copper-weight tables, and the widget
// operations that connect a conductivity input and a material chooser.
#include "ui/presets.h"

#include "ui/windows.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include <limits>

namespace {

// A chooser and a conductivity input standing in for material 2's, put into
// the handles for the length of a test.
class PresetPair : public ::testing::Test {
protected:
    // The handles must point at these widgets before a test calls apply_preset, which is given
    // only the chooser and reaches the input through material2_conductivity. The old handles are
    // saved first so that TearDown can put them back.
    void SetUp() override {
        fill_preset_menu();
        saved_choice_ = material2_choice;
        saved_input_ = material2_conductivity;
        material2_choice = &choice;
        material2_conductivity = &input;
        choice.menu(preset_menu);
    }
    // The two widgets die with the fixture, so handles left pointing at them would dangle in later
    // tests of the same process.
    void TearDown() override {
        material2_choice = saved_choice_;
        material2_conductivity = saved_input_;
    }

    Fl_Choice choice{0, 0, 120, 20};
    Fl_Value_Input input{0, 30, 70, 24};

private:
    Fl_Choice* saved_choice_ = nullptr;
    Fl_Value_Input* saved_input_ = nullptr;
};

TEST(Presets, MenusCarryTheTableLabels) {
    fill_preset_menu();
    fill_preset_menu(); // a second call changes nothing
    for (int i = 0; i < matchable_preset_count; ++i) {
        EXPECT_EQ(preset_menu[i].label(), material_presets[i].name) << i;
        EXPECT_EQ(preset_menu[i].labelsize(), 12) << i;
        EXPECT_EQ(preset_menu[i].shortcut(), 0) << i;
        EXPECT_EQ(preset_menu[i].callback(), nullptr) << i;
        EXPECT_EQ(preset_menu[i].flags, 0) << i;
    }
    EXPECT_STREQ(preset_menu[29].label(), "");
    EXPECT_EQ(preset_menu[29].labelsize(), 12);
    EXPECT_EQ(preset_menu[30].label(), nullptr);
    // size() counts the terminating item with the null label: 30 rows, the last of them blank,
    // plus the end make 31.
    EXPECT_EQ(preset_menu[0].size(), 31);

    EXPECT_EQ(copper_weight_menu[0].size(), copper_weight_count + 1);
    EXPECT_STREQ(copper_weight_menu[0].label(), "4.257\xC2\xB5m (1/8oz)");
    // The labels scale from the 1 oz thickness: 34.057 / 8 gives 4.257 and 34.057 * 3 gives
    // 102.171.
    EXPECT_STREQ(copper_weight_menu[6].label(), "34.057\xC2\xB5m (1oz)");
    EXPECT_STREQ(copper_weight_menu[10].label(), "102.171\xC2\xB5m (3oz)");
    for (int i = 0; i < copper_weight_count; ++i) EXPECT_EQ(copper_weight_menu[i].labelsize(), 12) << i;
}

TEST_F(PresetPair, TypedConductivitySelectsTheMatchingPreset) {
    // A typed value need not be exact: 58.004 still selects row 5 but 58.005 selects none, so the
    // edge lies between them, as it does between 7.94 and 7.95 for row 15. NaN compares false with
    // everything and must also end at the unmatched row.
    const struct {
        double typed;
        int row;
    } cases[] = {{58, 5},     {58.004, 5}, {58.005, unmatched_preset}, {59.03, 6},
                 {6.675, 19}, {7.94, 15},  {7.95, unmatched_preset},   {0, unmatched_preset},
                 {-58, unmatched_preset},  {1e300, unmatched_preset},
                 {std::numeric_limits<double>::quiet_NaN(), unmatched_preset}};
    for (const auto& c : cases) {
        input.value(c.typed);
        // No case expects row 0, so a call that leaves the chooser alone fails here instead of
        // passing on the previous case's row.
        choice.value(0);
        match_preset(&input, &choice);
        EXPECT_EQ(choice.value(), c.row) << c.typed;
        EXPECT_EQ(match_preset_index(c.typed), c.row) << c.typed;
    }
    // Matching moves only the chooser; the value stays as typed.
    input.value(58.004);
    match_preset(&input, &choice);
    EXPECT_EQ(input.value(), 58.004);
}

TEST_F(PresetPair, ChosenPresetSetsTheConductivity) {
    choice.value(14); // Silver
    apply_preset(&choice);
    // The comparison is exact, so the input must receive the full double, not a value rounded for
    // display.
    EXPECT_EQ(input.value(), 61.34969325153374);
    EXPECT_EQ(input.value(), 100 / 1.63);

    choice.value(unmatched_preset); // the blank item leaves the value alone
    apply_preset(&choice);
    EXPECT_EQ(input.value(), 100 / 1.63);

    // 12.5 differs from the silver value still in the input, so applying the earlier choice again
    // would show.
    input.value(12.5);
    choice.value(-1); // no selection
    apply_preset(&choice);
    EXPECT_EQ(input.value(), 12.5);
}

TEST_F(PresetPair, MissingOrForeignWidgetsChangeNothing) {
    input.value(12.5);
    choice.value(14);

    // This chooser has the same menu and the same row as the fixture's but is not in the handle,
    // so only the widget's identity can tell them apart.
    Fl_Choice stranger(0, 60, 120, 20);
    stranger.menu(preset_menu);
    stranger.value(14);
    apply_preset(&stranger);
    apply_preset(&input);
    apply_preset(nullptr);
    EXPECT_EQ(input.value(), 12.5);

    // Here the chooser is the right one but its input is gone; the handle is put back before the
    // value is checked.
    material2_conductivity = nullptr;
    apply_preset(&choice);
    material2_conductivity = &input;
    EXPECT_EQ(input.value(), 12.5);

    match_preset(nullptr, &choice);
    match_preset(&input, nullptr);
    EXPECT_EQ(choice.value(), 14);
}

} // namespace
