// The main window's layout, start-up states, small actions and resizing, and
// the widget hooks the engine drives.
#include "window_setup.h"

#include "engine/gui_hooks.h"
#include "render/color_legend.h"
#include "render/image_view.h"
#include "render/marked_image_view.h"
#include "ui/startup.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <gtest/gtest.h>
// After the test framework: the X11 headers define None and Bool as macros.
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstring>
#include <functional>
#include <string>

namespace {

struct WidgetRow {
    const char* name;
    std::function<Fl_Widget*()> widget;
    std::function<bool(Fl_Widget*)> is_kind;
    const char* kind;
    const char* label; // null: no label
    int x, y, w, h;    // x < 0: position not checked (windows)
    int label_size;
    int shortcut;
    std::function<Fl_Widget*()> parent;
};

#define ROW(handle, Kind, label, x, y, w, h, size, shortcut, parent)                                           \
    WidgetRow {                                                                                                \
#handle, [] { return static_cast<Fl_Widget*>(handle); },                                                     \
            [](Fl_Widget* widget) { return dynamic_cast<Kind*>(widget) != nullptr; }, #Kind, label, x, y, w, h, size, shortcut, \
            [] { return static_cast<Fl_Widget*>(parent); } \
    }

const WidgetRow widget_rows[] = {
    ROW(main_window, Fl_Double_Window, "Tavelin", -1, -1, 880, 649, 14, 0, nullptr),
    ROW(progress_bar, Fl_Progress, "Activity", 514, 29, 210, 20, 14, 0, main_window),
    ROW(main_tabs, Fl_Tabs, nullptr, 5, 30, 870, 610, 14, 0, main_window),
    ROW(input_tab, Fl_Group, "Input", 5, 55, 870, 585, 14, 0, main_tabs),
    ROW(analyze_tab, Fl_Group, "Analyze", 5, 55, 870, 585, 14, 0, main_tabs),
    ROW(output_tab, Fl_Group, "Output", 5, 55, 870, 585, 14, 0, main_tabs),
    // Input page
    ROW(input_side_group, Fl_Group, nullptr, 705, 70, 170, 560, 14, 0, input_tab),
    ROW(source_swatch, Fl_Box, "Current Source", 725, 202, 120, 35, 14, 0, input_side_group),
    ROW(sink_swatch, Fl_Box, "Current Sink", 725, 257, 120, 35, 14, 0, input_side_group),
    ROW(substrate_swatch, Fl_Box, "Substrate", 725, 312, 120, 35, 14, 0, input_side_group),
    ROW(material1_swatch, Fl_Box, nullptr, 725, 392, 120, 35, 14, 0, input_side_group),
    ROW(material2_swatch, Fl_Box, "Material 2", 725, 451, 65, 23, 14, 0, input_side_group),
    ROW(material3_swatch, Fl_Box, "Material 3", 725, 489, 65, 25, 14, 0, input_side_group),
    ROW(material4_swatch, Fl_Box, "Material 4", 725, 530, 65, 28, 14, 0, input_side_group),
    ROW(open_image_button, Fl_Button, "&Open image", 720, 71, 95, 24, 12, FL_CTRL + 'o', input_side_group),
    ROW(check_button, Fl_Button, "Chec&k", 720, 106, 95, 23, 12, FL_CTRL + 'k', input_side_group),
    ROW(open_config_button, Fl_Button, "Open configuration", 715, 575, 130, 24, 12, 0, input_side_group),
    ROW(save_config_button, Fl_Button, "Save configuration", 715, 605, 130, 24, 12, 0, input_side_group),
    ROW(source_edit_button, Fl_Button, "Edit", 790, 210, 45, 20, 14, 0, input_side_group),
    ROW(pick_toggles[SlotSource], Fl_Button, "Pick", 735, 210, 45, 20, 14, 0, input_side_group),
    ROW(sink_edit_button, Fl_Button, "Edit", 790, 265, 45, 20, 14, 0, input_side_group),
    ROW(pick_toggles[SlotSink], Fl_Button, "Pick", 735, 265, 45, 20, 14, 0, input_side_group),
    ROW(substrate_edit_button, Fl_Button, "Edit", 790, 320, 45, 20, 14, 0, input_side_group),
    ROW(pick_toggles[SlotSubstrate], Fl_Button, "Pick", 735, 320, 45, 20, 14, 0, input_side_group),
    ROW(material1_edit_button, Fl_Button, "Edit", 790, 400, 45, 20, 14, 0, input_side_group),
    ROW(pick_toggles[SlotMaterial1], Fl_Button, "Pick", 735, 400, 45, 20, 14, 0, input_side_group),
    ROW(material1_choice, Fl_Choice, "Material", 725, 370, 120, 20, 14, 0, input_side_group),
    ROW(materials_edit_button, Fl_Button, "Edit", 799, 490, 40, 23, 14, 0, input_side_group),
    ROW(pick_toggles[SlotMaterial2], Fl_Button, "Pick", 740, 455, 35, 15, 11, 0, input_side_group),
    ROW(pick_toggles[SlotMaterial3], Fl_Button, "Pick", 740, 494, 35, 15, 11, 0, input_side_group),
    ROW(pick_toggles[SlotMaterial4], Fl_Button, "Pick", 740, 537, 35, 15, 11, 0, input_side_group),
    ROW(input_view, Fl_Image_Display, nullptr, 15, 70, 685, 530, 14, 0, input_tab),
    // Analyze page
    ROW(analyze_side_group, Fl_Group, nullptr, 740, 70, 120, 560, 14, 0, analyze_tab),
    ROW(analyze_button, Fl_Button, "A&nalyze", 740, 85, 120, 24, 12, FL_CTRL + 'n', analyze_side_group),
    ROW(show_button, Fl_Button, "Sho&w", 740, 129, 120, 24, 12, FL_CTRL + 'w', analyze_side_group),
    ROW(pixel_x_input, Fl_Value_Input, "Pixel dimension (um)", 740, 196, 65, 24, 12, 0, analyze_side_group),
    ROW(thickness_choice, Fl_Choice, "Layer thickness", 740, 244, 120, 24, 12, 0, analyze_side_group),
    ROW(threads_spinner, Fl_Spinner, "Threads", 800, 282, 60, 24, 12, 0, analyze_side_group),
    ROW(save_log_button, Fl_Button, "Save log", 740, 319, 120, 24, 12, FL_ALT + 'l', analyze_side_group),
    ROW(quick_save_log_button, Fl_Button, "Quick Save log", 740, 356, 120, 24, 12, FL_ALT + 'l',
        analyze_side_group),
    ROW(voltage_input, Fl_Value_Input, "Source Voltage", 775, 411, 50, 24, 14, 0, analyze_side_group),
    ROW(temperature_output, Fl_Value_Input, "Deg. C", 780, 566, 45, 24, 14, 0, analyze_side_group),
    ROW(temperature_dial, Fl_Dial, "Temperature", 765, 470, 70, 70, 14, 0, analyze_side_group),
    ROW(log_browser, Fl_Browser, "Computation Log", 15, 80, 715, 550, 12, 0, analyze_tab),
    // Output page
    ROW(output_side_group, Fl_Group, nullptr, 740, 70, 125, 560, 14, 0, output_tab),
    ROW(colormap_choice, Fl_Choice, "Colormap", 740, 95, 120, 24, 12, 0, output_side_group),
    ROW(output_kind_choice, Fl_Choice, "Show", 740, 135, 120, 24, 12, 0, output_side_group),
    ROW(save_image_button, Fl_Button, "&Save image", 740, 210, 120, 24, 12, FL_CTRL + 's', output_side_group),
    ROW(save_data_button, Fl_Button, "Save &data", 740, 240, 120, 24, 12, FL_CTRL + 'd', output_side_group),
    ROW(pixel_rgb_outputs[0], Fl_Value_Output, "R", 740, 295, 33, 24, 14, 0, output_side_group),
    ROW(pixel_rgb_outputs[1], Fl_Value_Output, "G", 780, 295, 33, 24, 14, 0, output_side_group),
    ROW(pixel_rgb_outputs[2], Fl_Value_Output, "B", 820, 295, 33, 24, 14, 0, output_side_group),
    ROW(total_current_output, Fl_Value_Output, "Total pixel current [A]", 740, 345, 105, 24, 12, 0,
        output_side_group),
    ROW(x_current_output, Fl_Value_Output, "X pixel current [A]", 740, 385, 105, 24, 12, 0,
        output_side_group),
    ROW(y_current_output, Fl_Value_Output, "Y pixel current [A]", 740, 425, 105, 24, 12, 0,
        output_side_group),
    ROW(pixel_voltage_output, Fl_Value_Output, "Pixel voltage [V]", 740, 465, 105, 24, 12, 0,
        output_side_group),
    ROW(current_density_output, Fl_Value_Output, "Density [A/mm\xc2\xb2]", 740, 505, 105, 24, 12, 0,
        output_side_group),
    ROW(probe_pixel_output, Fl_Output, "Pixel (column, row)", 740, 545, 120, 24, 12, 0, output_side_group),
    ROW(probe_position_output, Fl_Output, "Position [mm]", 740, 585, 120, 24, 12, 0, output_side_group),
    ROW(save_legend_image_button, Fl_Button, "Save image with legend", 740, 164, 125, 20, 10, 0,
        output_side_group),
    ROW(save_report_button, Fl_Button, "Save report", 740, 186, 125, 20, 10, 0, output_side_group),
    ROW(hotspot_markers_button, Fl_Check_Button, "Hotspot markers", 620, 580, 118, 20, 12, 0, output_tab),
    ROW(color_legend, Fl_Color_Legend, nullptr, 15, 578, 380, 52, 14, 0, output_tab),
    ROW(range_mode_choice, Fl_Choice, "Range", 445, 580, 85, 20, 12, 0, output_tab),
    ROW(log_scale_button, Fl_Check_Button, "Log scale", 535, 580, 80, 20, 12, 0, output_tab),
    ROW(range_minimum_input, Fl_Value_Input, "Min", 445, 606, 80, 20, 12, 0, output_tab),
    ROW(range_maximum_input, Fl_Value_Input, "Max", 555, 606, 60, 20, 12, 0, output_tab),
    ROW(output_view, Fl_Marked_Image_Display, nullptr, 15, 70, 715, 503, 14, 0, output_tab),
    // Configuration panel and about window
    ROW(config_panel, Fl_Double_Window, "Configuration Settings", -1, -1, 386, 398, 14, 0, nullptr),
    ROW(cutoff_input, Fl_Value_Input, "Cutoff", 80, 111, 120, 24, 12, 0, nullptr),
    ROW(max_iterations_input, Fl_Value_Input, "Max. iterations", 80, 171, 120, 24, 12, 0, nullptr),
    ROW(pixel_y_input, Fl_Value_Input, "Pixel y dimension", 175, 237, 65, 23, 14, 0, nullptr),
    ROW(supply_current_input, Fl_Value_Input, "Supply current [A]", 220, 111, 120, 24, 12, 0, nullptr),
    ROW(density_limit_input, Fl_Value_Input, "Density limit [A/mm\xC2\xB2]", 220, 171, 120, 24, 12, 0,
        nullptr),
    ROW(about_window, Fl_Double_Window, "Tavelin", -1, -1, 240, 349, 14, 0, nullptr),
};

#undef ROW

std::string text(const char* s) { return s ? s : "(none)"; }

Fl_Menu_Bar* find_menu_bar() {
    for (int i = 0; i < main_window->children(); ++i)
        if (Fl_Menu_Bar* bar = dynamic_cast<Fl_Menu_Bar*>(main_window->child(i))) return bar;
    return nullptr;
}

// Types text into a value input the way its inner text field reports it.
void type_into(Fl_Value_Input* input, const char* typed) {
    input->input.value(typed);
    input->input.do_callback();
}

Fl_Input* spinner_text(Fl_Spinner* spinner) { return dynamic_cast<Fl_Input*>(spinner->child(0)); }

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { build_main_windows(); }
};

TEST_F(MainWindow, EveryHandleHasItsKindLabelAndPlace) {
    for (const WidgetRow& row : widget_rows) {
        SCOPED_TRACE(row.name);
        Fl_Widget* w = row.widget();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(row.is_kind(w)) << "not a " << row.kind;
        EXPECT_EQ(text(w->label()), text(row.label));
        if (row.x >= 0) {
            EXPECT_EQ(w->x(), row.x);
            EXPECT_EQ(w->y(), row.y);
        }
        EXPECT_EQ(w->w(), row.w);
        EXPECT_EQ(w->h(), row.h);
        EXPECT_EQ(w->labelsize(), row.label_size);
        if (Fl_Button* b = dynamic_cast<Fl_Button*>(w)) {
            EXPECT_EQ(b->shortcut(), row.shortcut);
        }
        if (Fl_Widget* parent = row.parent()) {
            EXPECT_EQ(w->parent(), parent);
        }
    }
}

// The markers switch holds its label (beside its check box) at the window's
// smallest size: the text ends before the side column, and a click on any
// letter reaches the switch.
TEST_F(MainWindow, TheMarkersSwitchHoldsItsLabel) {
    Fl_Button* const b = hotspot_markers_button;
    fl_font(b->labelfont(), b->labelsize());
    int w = 0, h = 0;
    fl_measure(b->label(), w, h, 0);
    EXPECT_LE(b->labelsize() + 4 + w, b->w());
    EXPECT_LE(h, b->h());
}

TEST_F(MainWindow, InputsReadoutsAndChoosersHaveTheirSettings) {
    struct Valuator {
        const char* name;
        Fl_Valuator* v;
        double minimum, maximum, step, value;
    };
    const Valuator valuators[] = {
        {"pixel_x_input", pixel_x_input, 0, 10000, 0.01, 10},
        {"voltage_input", voltage_input, 0, 1, 0.01, 0.1},
        {"temperature_output", temperature_output, -50, 200, 0.1, 20},
        {"temperature_dial", temperature_dial, -50, 200, 1, 20},
        {"total_current_output", total_current_output, 0, 1, 0, 0},
        {"cutoff_input", cutoff_input, 0, 1, 0, 1e-16},
        {"max_iterations_input", max_iterations_input, 1, 50000, 1, 10000},
        {"pixel_y_input", pixel_y_input, 0, 10000, 0.01, 10},
    };
    for (const Valuator& row : valuators) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.v->minimum(), row.minimum);
        EXPECT_EQ(row.v->maximum(), row.maximum);
        EXPECT_DOUBLE_EQ(row.v->step(), row.step);
        EXPECT_EQ(row.v->value(), row.value);
    }
    EXPECT_EQ(temperature_dial->type(), FL_LINE_DIAL);
    EXPECT_EQ(log_browser->type(), FL_MULTI_BROWSER);
    EXPECT_EQ(log_browser->textfont(), FL_COURIER);
    EXPECT_EQ(threads_spinner->textfont(), FL_COURIER);
    EXPECT_EQ(threads_spinner->textsize(), 12);
    EXPECT_STREQ(threads_spinner->format(), "%.0f");
    EXPECT_EQ(threads_spinner->step(), 1);

    struct Tip {
        Fl_Widget* w;
        const char* tooltip;
    };
    const Tip tips[] = {
        {pixel_x_input, "Not needed for resistance only."}, {material2_swatch, "Undefined"},
        {material3_swatch, "Undefined"},                     {material4_swatch, "Undefined"},
        {save_image_button, "Save current image"},           {total_current_output, "Total pixel current"},
        {x_current_output, "Horizontal pixel current"},     {y_current_output, "Vertical pixel current"},
        {pixel_voltage_output, "Pixel voltage"},
    };
    for (const Tip& tip : tips) EXPECT_STREQ(tip.w->tooltip(), tip.tooltip) << tip.w->label();
    EXPECT_EQ(material1_swatch->tooltip(), nullptr);

    const char* const colormaps[] = {"Default", "Gray", "Jet", "Hot", "Cold"};
    ASSERT_EQ(colormap_choice->size(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(colormap_choice->menu()[i].label(), colormaps[i]);
    const char* const kinds[] = {"Current density", "Current density X", "Current density Y", "Current X vs Y",
                                 "Voltage", "Power density"};
    ASSERT_EQ(output_kind_choice->size(), 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(output_kind_choice->menu()[i].label(), kinds[i]);
        EXPECT_EQ(output_kind_choice->menu()[i].labelsize(), i == 4 ? 14 : 12);
    }
    EXPECT_EQ(colormap_choice->value(), 0);
    EXPECT_EQ(output_kind_choice->value(), 0);
    EXPECT_EQ(thickness_choice->menu(), copper_weight_menu);
    EXPECT_EQ(material1_choice->menu(), preset_menu);
}

TEST_F(MainWindow, StartsOnTheInputPageWithTheRunCommandsOff) {
    EXPECT_FALSE(check_button->active());
    EXPECT_FALSE(analyze_button->active());
    EXPECT_FALSE(show_button->active());
    EXPECT_FALSE(analyze_tab->visible());
    EXPECT_FALSE(output_tab->visible());
    EXPECT_FALSE(output_tab->active());
    EXPECT_TRUE(input_tab->visible());
    EXPECT_EQ(main_tabs->value(), input_tab);
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(open_image_button), static_cast<Fl_Widget*>(analyze_tab),
                         static_cast<Fl_Widget*>(save_log_button), static_cast<Fl_Widget*>(pixel_x_input)})
        EXPECT_TRUE(w->active()) << w->label();
    EXPECT_FALSE(main_window->shown());
}

TEST_F(MainWindow, MenuShowsThePanelAndTheAboutWindow) {
    Fl_Menu_Bar* bar = find_menu_bar();
    ASSERT_NE(bar, nullptr);
    const Fl_Menu_Item* quit = bar->find_item("&File/&Quit");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), FL_CTRL + 'q');

    const struct {
        const char* path;
        Fl_Double_Window* window;
    } items[] = {{"&Options/Configure", config_panel}, {"&Help/About", about_window}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.path);
        const Fl_Menu_Item* entry = bar->find_item(item.path);
        ASSERT_NE(entry, nullptr);
        entry->do_callback(bar);
        settle();
        EXPECT_TRUE(item.window->shown());
        EXPECT_TRUE(item.window->visible());
        EXPECT_TRUE(item.window->modal());
        item.window->hide();
        settle();
    }
}

TEST_F(MainWindow, QuitEndsTheProcessWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Fl_Menu_Bar* bar = find_menu_bar();
            bar->find_item("&File/&Quit")->do_callback(bar);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MainWindow, EditButtonsShowTheirDefinitionWindowOnceItExists) {
    const struct {
        Fl_Button* button;
        Fl_Double_Window** window;
    } edits[] = {{source_edit_button, &source_window},
                 {sink_edit_button, &sink_window},
                 {substrate_edit_button, &substrate_window},
                 {material1_edit_button, &material1_window},
                 {materials_edit_button, &materials_window}};
    for (const auto& edit : edits) {
        Fl_Double_Window* built = *edit.window;
        *edit.window = nullptr; // not built yet: pressing does nothing
        edit.button->do_callback();
        *edit.window = built;
    }
    Fl_Double_Window* window = make_source_window();
    source_edit_button->do_callback();
    settle();
    EXPECT_TRUE(window->shown());
    window->hide();
    settle();
}

TEST_F(MainWindow, PixelWidthIsCopiedIntoThePixelHeight) {
    ASSERT_FALSE(config_panel->shown());
    type_into(pixel_x_input, "25");
    EXPECT_EQ(pixel_x_input->value(), 25);
    EXPECT_EQ(pixel_y_input->value(), 25);

    type_into(pixel_y_input, "30");
    EXPECT_EQ(pixel_y_input->value(), 30);
    EXPECT_EQ(pixel_x_input->value(), 25);

    type_into(pixel_x_input, "10");
    EXPECT_EQ(pixel_y_input->value(), 10);
}

TEST_F(MainWindow, TypedTemperatureTurnsTheDialWithinTheRange) {
    const struct {
        const char* typed;
        double shown;
    } rows[] = {{"35.5", 35.5}, {"-12", -12}, {"500", 200}, {"-80", -50}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        type_into(temperature_output, row.typed);
        EXPECT_EQ(temperature_output->value(), row.shown);
        EXPECT_EQ(temperature_dial->value(), row.shown);
    }
    type_into(temperature_output, "20");
}

TEST_F(MainWindow, TemperatureDialAndReadoutFollowEachOther) {
    temperature_dial->value(35);
    temperature_dial->do_callback();
    EXPECT_EQ(temperature_output->value(), 35);

    temperature_output->value(35.7);
    temperature_output->do_callback();
    EXPECT_EQ(temperature_dial->value(), 35.7);
    EXPECT_EQ(temperature_output->value(), 35.7);

    temperature_dial->value(20);
    temperature_dial->do_callback();
}

TEST_F(MainWindow, ThreadsSpinnerClampsTypedValuesAndWrapsAtItsEnds) {
    Fl_Input* typed = spinner_text(threads_spinner);
    ASSERT_NE(typed, nullptr);
    const double before = threads_spinner->value();

    typed->value("40");
    typed->do_callback();
    EXPECT_EQ(threads_spinner->value(), 16);
    EXPECT_STREQ(typed->value(), "16");

    threads_spinner->child(1)->do_callback(); // up button
    EXPECT_EQ(threads_spinner->value(), 1);
    EXPECT_STREQ(typed->value(), "1");

    threads_spinner->child(2)->do_callback(); // down button
    EXPECT_EQ(threads_spinner->value(), 16);

    threads_spinner->value(before);
}

TEST_F(MainWindow, CannotShrinkBelowItsMinimumAndGrowsItsViews) {
    main_window->show();
    settle();
    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(fl_display, fl_xid(main_window), &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 880);
    EXPECT_EQ(hints.min_height, 645);
    EXPECT_FALSE((hints.flags & PMaxSize) && hints.max_width < 10000);

    const int dw = 320, dh = 251;
    main_window->resize(main_window->x(), main_window->y(), 880 + dw, 649 + dh);
    settle();
    const struct {
        const char* name;
        Fl_Widget* grows;
        Fl_Group* side;
        int side_x, side_w;
    } pages[] = {
        {"input", input_view, input_side_group, 705, 170},
        {"analyze", log_browser, analyze_side_group, 740, 120},
        {"output", output_view, output_side_group, 740, 125},
    };
    const int view_w[] = {685, 715, 715}, view_h[] = {530, 550, 503};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pages[i].name);
        EXPECT_EQ(pages[i].grows->w(), view_w[i] + dw);
        EXPECT_EQ(pages[i].grows->h(), view_h[i] + dh);
        EXPECT_EQ(pages[i].side->x(), pages[i].side_x + dw);
        EXPECT_EQ(pages[i].side->w(), pages[i].side_w);
        EXPECT_LE(pages[i].grows->x() + pages[i].grows->w(), pages[i].side->x());
    }
    // The legend and the markers switch stay under the output view, side by
    // side, at their own heights.
    const int view_bottom = output_view->y() + output_view->h();
    EXPECT_EQ(color_legend->y(), view_bottom + 5);
    EXPECT_EQ(color_legend->h(), 52);
    EXPECT_EQ(hotspot_markers_button->y(), view_bottom + 7);
    EXPECT_EQ(hotspot_markers_button->h(), 20);
    EXPECT_LE(color_legend->x() + color_legend->w(), hotspot_markers_button->x());
    EXPECT_LE(hotspot_markers_button->x() + hotspot_markers_button->w(), output_side_group->x());
    EXPECT_TRUE(color_legend->horizontal());
    EXPECT_EQ(input_tab->y(), 55); // the row of tab labels keeps its height
    // The widgets above the analyze page's stretch box keep size and place.
    EXPECT_EQ(analyze_button->y(), 85);
    EXPECT_EQ(analyze_button->w(), 120);
    EXPECT_EQ(threads_spinner->y(), 282);
    EXPECT_EQ(threads_spinner->x(), 800 + dw);
    EXPECT_EQ(colormap_choice->x(), 740 + dw);
    EXPECT_EQ(source_swatch->w(), 120);
    EXPECT_EQ(temperature_dial->w(), temperature_dial->h()); // still round
    EXPECT_EQ(temperature_output->y() + temperature_output->h(), 590);
    // The pad marking row stays under the input view at its own size.
    EXPECT_EQ(mark_source_button->y(), input_view->y() + input_view->h() + 6);
    EXPECT_EQ(mark_source_button->w(), 120);
    EXPECT_EQ(mark_source_button->h(), 24);

    main_window->resize(main_window->x(), main_window->y(), 880, 649);
    main_window->hide();
    settle();
    EXPECT_EQ(input_view->w(), 685);
    EXPECT_EQ(input_side_group->x(), 705);
}

TEST_F(MainWindow, EngineHooksDriveTheProgressBarAndTheRunControls) {
    install_gui_hooks();
    gui_hooks.progress_start(250);
    EXPECT_EQ(progress_bar->minimum(), 0);
    EXPECT_EQ(progress_bar->maximum(), 250);
    EXPECT_EQ(progress_bar->value(), 0);
    gui_hooks.progress_value(100);
    EXPECT_EQ(progress_bar->value(), 100);
    gui_hooks.progress_reset();
    EXPECT_EQ(progress_bar->value(), 0);
    EXPECT_STREQ(progress_bar->label(), "Activity");

    check_button->deactivate();
    save_log_button->deactivate();
    input_tab->deactivate();
    gui_hooks.run_started();
    EXPECT_STREQ(analyze_button->label(), "Abort");
    EXPECT_TRUE(analyze_button->active());
    gui_hooks.run_succeeded();
    EXPECT_TRUE(output_tab->active());
    EXPECT_TRUE(show_button->active());
    gui_hooks.run_ended();
    EXPECT_STREQ(analyze_button->label(), "Analyze");
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(check_button), static_cast<Fl_Widget*>(analyze_button),
                         static_cast<Fl_Widget*>(save_log_button), static_cast<Fl_Widget*>(input_tab)})
        EXPECT_TRUE(w->active());

    // Back to the start-up state for the tests that follow in this process.
    progress_bar->label("Activity");
    analyze_button->label("A&nalyze");
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(check_button), static_cast<Fl_Widget*>(analyze_button),
                         static_cast<Fl_Widget*>(show_button), static_cast<Fl_Widget*>(output_tab)})
        w->deactivate();
    gui_hooks = GuiHooks{};
}

} // namespace
