// The GUI start-up up to showing the main window: every window built once,
// the toolkit prepared and the start-up defaults in the widgets.
#include "window_setup.h"

#include "engine/messages.h"
#include "io/computation_log.h"
#include "render/image_view.h"
#include "ui/material_windows.h"
#include "ui/presets.h"
#include "ui/startup.h"
#include "ui/windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>
#include <omp.h>
// After the test framework: the X headers define None and Bool as macros.
#include <FL/x.H>
#include <X11/Xatom.h>

#include <cstdio>
#include <string>

namespace {

// Each test sees the state the start-up leaves, untouched by other tests.
class Startup : public ::testing::Test {
protected:
    // Passing true makes the helper delete the eight windows and the log and build them anew
    // before each test, so widget pointers must be read from the globals inside a test body; one
    // kept from an earlier test would dangle.
    void SetUp() override { build_complete_user_interface(true); }
};

// Two lowercase digits, zero-padded: 0 gives "0x00" and 215 gives "0xd7". The buffer is sized for
// components of 0 to 255, and a longer result would be cut off by snprintf.
std::string hex(int component) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", component);
    return text;
}

TEST_F(Startup, PreparesTheToolkitAndBuildsEveryWindowUnshown) {
    EXPECT_STREQ(Fl::scheme(), "plastic");
    // The table has to be the identity, so display values pass through unchanged; the assertion
    // stops at the first wrong entry.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(display_gamma[i], i);

    Fl_Double_Window* const windows[] = {main_window,   about_window,     config_panel,     source_window,
                                         sink_window,   substrate_window, material1_window, materials_window};
    for (Fl_Double_Window* window : windows) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->shown()) << window->label();
    }
    EXPECT_TRUE(about_window->modal());
    EXPECT_TRUE(config_panel->modal());
    // FLTK's non_modal() is also true for a modal window, so both checks are needed to tell a
    // window that merely stays above the main one from one that blocks it.
    for (Fl_Double_Window* window : {source_window, sink_window, substrate_window, material1_window, materials_window}) {
        EXPECT_FALSE(window->modal()) << window->label();
        EXPECT_TRUE(window->non_modal()) << window->label();
    }
    EXPECT_EQ(main_window->x(), 0);
    EXPECT_EQ(main_window->y(), 0);
    EXPECT_EQ(main_window->w(), 880);
    EXPECT_EQ(main_window->h(), 649);
    EXPECT_EQ(main_window->callback(), &on_main_window_close);

    // Built from the version macros of the FLTK headers, so the expected text follows the toolkit
    // the test is compiled against.
    std::string toolkit = "fltk " + std::to_string(FL_MAJOR_VERSION) + "." + std::to_string(FL_MINOR_VERSION) + "." +
                          std::to_string(FL_PATCH_VERSION);
    EXPECT_EQ(std::string(toolkit_line->label()), toolkit);
}

TEST_F(Startup, LogShowsTheBannerAndTheSpinnerItsThreadCount) {
    ASSERT_NE(computation_log, nullptr);
    EXPECT_EQ(computation_log->view, log_browser);
    EXPECT_EQ(log_browser->has_scrollbar(), Fl_Browser_::VERTICAL_ALWAYS);
    EXPECT_GE(log_browser->size(), 8);
    // Browser lines count from 1. The std::string on one side makes this a comparison of text and
    // not of pointers.
    EXPECT_EQ(log_browser->text(1), std::string(log_separator));

    // The range only: a larger OpenMP maximum stays as the banner set it.
    EXPECT_EQ(threads_spinner->minimum(), 1);
    EXPECT_EQ(threads_spinner->maximum(), 16);
    EXPECT_EQ(threads_spinner->value(), omp_get_max_threads());
    EXPECT_EQ(thickness_choice->value(), default_copper_weight);
}

TEST_F(Startup, DefinitionWindowsShowTheDefaultColours) {
    const struct {
        MaterialSlot slot;
        int rgb[3];
    } defaults[] = {
        {SlotSource, {0, 255, 0}},      {SlotSink, {0, 0, 255}},         {SlotSubstrate, {0, 0, 0}},
        {SlotMaterial1, {255, 0, 0}},   {SlotMaterial2, {192, 192, 192}}, {SlotMaterial3, {255, 215, 0}},
        {SlotMaterial4, {128, 128, 128}},
    };
    for (const auto& row : defaults) {
        SCOPED_TRACE(row.slot);
        const Fl_Color stored = slot_swatch(row.slot)->color();
        // Black is stored as the palette index FL_BLACK, the other colours as packed 0xRRGGBB00
        // values: 255, 215, 0 becomes 0xFFD70000.
        if (row.slot == SlotSubstrate)
            EXPECT_EQ(stored, FL_BLACK);
        else
            EXPECT_EQ(stored, fl_rgb_color(row.rgb[0], row.rgb[1], row.rgb[2]));
        // The number, the text in the input field and the hex readout are separate states that
        // must agree: a component of 215 shows as "215" and "0xd7".
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(color_inputs[row.slot][c]->value(), row.rgb[c]);
            EXPECT_EQ(std::to_string(row.rgb[c]), color_inputs[row.slot][c]->input.value());
            EXPECT_EQ(hex(row.rgb[c]), color_readouts[row.slot][c]->value());
        }
    }
    // Written-out literals, so these two do not depend on the hex() helper that the loop uses.
    EXPECT_STREQ(color_readouts[SlotSource][1]->value(), "0xff");
    EXPECT_STREQ(color_readouts[SlotMaterial3][1]->value(), "0xd7");
}

TEST_F(Startup, ConductorsStartWithTheirPresets) {
    const struct {
        Fl_Choice* chooser;
        Fl_Value_Input* conductivity;
        // The same index selects the chooser's entry and the row of material_presets, so the two
        // must keep the same order.
        int item;
        const char* shown;
        Fl_Box* swatch;
        const char* tooltip;
    } conductors[] = {
        {material1_choice, material1_conductivity, 5, "58.0046", material1_swatch, nullptr},
        {material2_choice, material2_conductivity, 14, "61.3497", material2_swatch, "Silver (Ag)"},
        {material3_choice, material3_conductivity, 6, "59.0319", material3_swatch, "Copper Pure (Cu)"},
        {material4_choice, material4_conductivity, 15, "7.93651", material4_swatch, "Tin (Sn)"},
    };
    for (const auto& row : conductors) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(row.chooser->value(), row.item);
        // The input keeps the full quotient while its text has six significant digits: a
        // resistivity of 12.6 gives 7.936507..., shown as "7.93651".
        EXPECT_EQ(row.conductivity->value(), 100 / material_presets[row.item].resistivity);
        EXPECT_STREQ(row.conductivity->input.value(), row.shown);
        if (row.tooltip)
            EXPECT_STREQ(row.swatch->tooltip(), row.tooltip);
        else
            EXPECT_EQ(row.swatch->tooltip(), nullptr);
    }
}

// The icon reaches the window system as the window's _NET_WM_ICON property:
// width, height, then one ARGB word per pixel.
TEST_F(Startup, MainWindowCarriesTheApplicationIcon) {
    const Fl_RGB_Image* icon = application_icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w(), 32);
    EXPECT_EQ(icon->h(), 32);
    EXPECT_EQ(icon->d(), 3);

    // The X window, and with it the property, exists only once the window is shown; fl_xid() needs
    // that too.
    main_window->show();
    for (int i = 0; i < 20; ++i) Fl::check();
    const Atom net_wm_icon = XInternAtom(fl_display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units: 2 for the size plus 1024 pixels, 1026 in all. False leaves
    // the property in place after reading.
    const int status = XGetWindowProperty(fl_display, fl_xid(main_window), net_wm_icon, 0, 2 + 32 * 32, False,
                                          XA_CARDINAL, &type, &format, &count, &remaining, &data);
    // Hidden before the assertions, so one that ends the test early does not leave the window
    // open. The data is a client-side copy and outlives this.
    main_window->hide();
    for (int i = 0; i < 20; ++i) Fl::check();
    ASSERT_EQ(status, Success);
    ASSERT_NE(data, nullptr);
    // Xlib returns format 32 data as an array of long, even where long has 64 bits, so the words
    // must not be read as 32-bit integers.
    const unsigned long* words = reinterpret_cast<const unsigned long*>(data);
    EXPECT_EQ(format, 32);
    // Must hold before the words are indexed. Pixel (x, y) is word 2 + y * 32 + x, so the centre
    // (16, 16) is word 530; the mask below drops its alpha byte.
    ASSERT_EQ(count, 2u + 32 * 32);
    EXPECT_EQ(words[0], 32u);
    EXPECT_EQ(words[1], 32u);
    // Not a blank picture: the corner (board edge) and the centre differ.
    EXPECT_NE(words[2] & 0xffffff, words[2 + 16 * 32 + 16] & 0xffffff);
    // Xlib allocated the buffer, so XFree releases it, and only after the last use of words, which
    // points into it.
    XFree(data);
}

} // namespace
