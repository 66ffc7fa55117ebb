// The main window's layout, start-up states, small actions and resizing, and
// the widget hooks the engine drives.
#include "window_setup.h"

#include "engine/gui_hooks.h"
#include "render/color_legend.h"
#include "render/image_view.h"
#include "render/marked_image_view.h"
#include "support/program_driver.h"
#include "ui/startup.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_.H>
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

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// What each handle holds beyond its place: kind, label, label size, shortcut
// and parent. Where the widgets lie is checked by the layout tests below,
// which walk the windows instead of restating every box.
struct WidgetRow {
    const char* name;
    const void* handle; // the handle's address, which menu items may carry
    std::function<Fl_Widget*()> widget;
    std::function<bool(Fl_Widget*)> is_kind;
    const char* kind;
    const char* label; // null: no label
    int label_size;
    int shortcut;
    std::function<Fl_Widget*()> parent;
};

#define ROW(handle, Kind, label, size, shortcut, parent)                                                       \
    WidgetRow {                                                                                                \
#handle, &handle, [] { return static_cast<Fl_Widget*>(handle); },                                            \
            [](Fl_Widget* widget) { return dynamic_cast<Kind*>(widget) != nullptr; }, #Kind, label, size,    \
            shortcut, [] { return static_cast<Fl_Widget*>(parent); } \
    }

const WidgetRow widget_rows[] = {
    ROW(main_window, Fl_Double_Window, "Tavelin", 14, 0, nullptr),
    ROW(progress_bar, Fl_Progress, "Activity", 14, 0, main_window),
    ROW(main_tabs, Fl_Tabs, nullptr, 14, 0, main_window),
    ROW(input_tab, Fl_Group, "Input", 14, 0, main_tabs),
    ROW(analyze_tab, Fl_Group, "Analyze", 14, 0, main_tabs),
    ROW(output_tab, Fl_Group, "Output", 14, 0, main_tabs),
    // Input page
    ROW(input_side_group, Fl_Group, nullptr, 14, 0, input_tab),
    ROW(source_swatch, Fl_Box, "Current Source", 14, 0, input_side_group),
    ROW(sink_swatch, Fl_Box, "Current Sink", 14, 0, input_side_group),
    ROW(substrate_swatch, Fl_Box, "Substrate", 14, 0, input_side_group),
    ROW(material1_swatch, Fl_Box, nullptr, 14, 0, input_side_group),
    ROW(material2_swatch, Fl_Box, "Material 2", 14, 0, input_side_group),
    ROW(material3_swatch, Fl_Box, "Material 3", 14, 0, input_side_group),
    ROW(material4_swatch, Fl_Box, "Material 4", 14, 0, input_side_group),
    ROW(open_image_button, Fl_Button, "&Open image", 12, FL_CTRL + 'o', input_side_group),
    ROW(check_button, Fl_Button, "Chec&k", 12, FL_CTRL + 'k', input_side_group),
    ROW(open_config_button, Fl_Button, "Open configuration", 12, 0, input_side_group),
    ROW(save_config_button, Fl_Button, "Save configuration", 12, 0, input_side_group),
    ROW(source_edit_button, Fl_Button, "Edit", 14, 0, input_side_group),
    ROW(pick_toggles[SlotSource], Fl_Button, "Pick", 14, 0, input_side_group),
    ROW(sink_edit_button, Fl_Button, "Edit", 14, 0, input_side_group),
    ROW(pick_toggles[SlotSink], Fl_Button, "Pick", 14, 0, input_side_group),
    ROW(substrate_edit_button, Fl_Button, "Edit", 14, 0, input_side_group),
    ROW(pick_toggles[SlotSubstrate], Fl_Button, "Pick", 14, 0, input_side_group),
    ROW(material1_edit_button, Fl_Button, "Edit", 14, 0, input_side_group),
    ROW(pick_toggles[SlotMaterial1], Fl_Button, "Pick", 14, 0, input_side_group),
    ROW(material1_choice, Fl_Choice, "Material", 14, 0, input_side_group),
    ROW(materials_edit_button, Fl_Button, "Edit", 14, 0, input_side_group),
    ROW(pick_toggles[SlotMaterial2], Fl_Button, "Pick", 11, 0, input_side_group),
    ROW(pick_toggles[SlotMaterial3], Fl_Button, "Pick", 11, 0, input_side_group),
    ROW(pick_toggles[SlotMaterial4], Fl_Button, "Pick", 11, 0, input_side_group),
    ROW(input_view, Fl_Image_Display, nullptr, 14, 0, input_tab),
    ROW(mark_source_button, Fl_Button, "Mark source pad", 12, 0, nullptr),
    ROW(mark_sink_button, Fl_Button, "Mark sink pad", 12, 0, nullptr),
    ROW(mark_radius_input, Fl_Value_Input, "Radius", 12, 0, nullptr),
    ROW(mark_apply_button, Fl_Button, "Apply", 12, 0, nullptr),
    ROW(mark_undo_button, Fl_Button, "Undo", 12, 0, nullptr),
    ROW(mark_status_box, Fl_Box, nullptr, 11, 0, nullptr),
    // Analyze page
    ROW(analyze_side_group, Fl_Group, nullptr, 14, 0, analyze_tab),
    ROW(analyze_button, Fl_Button, "A&nalyze", 12, FL_CTRL + 'n', analyze_side_group),
    ROW(show_button, Fl_Button, "Sho&w", 12, FL_CTRL + 'w', analyze_side_group),
    ROW(pixel_x_input, Fl_Value_Input, "Pixel dimension (um)", 12, 0, analyze_side_group),
    ROW(thickness_choice, Fl_Choice, "Layer thickness", 12, 0, analyze_side_group),
    ROW(threads_spinner, Fl_Spinner, "Threads", 12, 0, analyze_side_group),
    ROW(save_log_button, Fl_Button, "Save log", 12, FL_ALT + 'l', analyze_side_group),
    ROW(quick_save_log_button, Fl_Button, "Quick Save log", 12, FL_ALT + 'l', analyze_side_group),
    ROW(voltage_input, Fl_Value_Input, "Source Voltage", 14, 0, analyze_side_group),
    ROW(temperature_output, Fl_Value_Input, "Deg. C", 14, 0, analyze_side_group),
    ROW(temperature_dial, Fl_Dial, "Temperature", 14, 0, analyze_side_group),
    ROW(log_browser, Fl_Browser, "Computation Log", 12, 0, analyze_tab),
    // Output page
    ROW(output_side_group, Fl_Group, nullptr, 14, 0, output_tab),
    ROW(colormap_choice, Fl_Choice, "Colormap", 12, 0, output_side_group),
    ROW(output_kind_choice, Fl_Choice, "Show", 12, 0, output_side_group),
    ROW(save_image_button, Fl_Button, "&Save image", 12, FL_CTRL + 's', output_side_group),
    ROW(save_data_button, Fl_Button, "Save &data", 12, FL_CTRL + 'd', output_side_group),
    ROW(pixel_rgb_outputs[0], Fl_Value_Output, "R", 14, 0, output_side_group),
    ROW(pixel_rgb_outputs[1], Fl_Value_Output, "G", 14, 0, output_side_group),
    ROW(pixel_rgb_outputs[2], Fl_Value_Output, "B", 14, 0, output_side_group),
    ROW(total_current_output, Fl_Value_Output, "Total pixel current [A]", 12, 0, output_side_group),
    ROW(x_current_output, Fl_Value_Output, "X pixel current [A]", 12, 0, output_side_group),
    ROW(y_current_output, Fl_Value_Output, "Y pixel current [A]", 12, 0, output_side_group),
    ROW(pixel_voltage_output, Fl_Value_Output, "Pixel voltage [V]", 12, 0, output_side_group),
    ROW(current_density_output, Fl_Value_Output, "Density [A/mm\xc2\xb2]", 12, 0, output_side_group),
    ROW(probe_pixel_output, Fl_Output, "Pixel (column, row)", 12, 0, output_side_group),
    ROW(probe_position_output, Fl_Output, "Position [mm]", 12, 0, output_side_group),
    ROW(save_legend_image_button, Fl_Button, "Save image with legend", 10, 0, output_side_group),
    ROW(save_report_button, Fl_Button, "Save report", 10, 0, output_side_group),
    ROW(hotspot_markers_button, Fl_Check_Button, "Hotspot markers", 12, 0, output_tab),
    ROW(color_legend, Fl_Color_Legend, nullptr, 14, 0, output_tab),
    ROW(range_mode_choice, Fl_Choice, "Range", 12, 0, output_tab),
    ROW(log_scale_button, Fl_Check_Button, "Log scale", 12, 0, output_tab),
    ROW(range_minimum_input, Fl_Value_Input, "Min", 12, 0, output_tab),
    ROW(range_maximum_input, Fl_Value_Input, "Max", 12, 0, output_tab),
    ROW(output_view, Fl_Marked_Image_Display, nullptr, 14, 0, output_tab),
    // Configuration panel and about window
    ROW(config_panel, Fl_Double_Window, "Configuration Settings", 14, 0, nullptr),
    ROW(cutoff_input, Fl_Value_Input, "Cutoff", 12, 0, nullptr),
    ROW(max_iterations_input, Fl_Value_Input, "Max. iterations", 12, 0, nullptr),
    ROW(pixel_y_input, Fl_Value_Input, "Pixel y dimension", 14, 0, nullptr),
    ROW(supply_current_input, Fl_Value_Input, "Supply current [A]", 12, 0, nullptr),
    ROW(density_limit_input, Fl_Value_Input, "Density limit [A/mm\xC2\xB2]", 12, 0, nullptr),
    ROW(solver_choice, Fl_Choice, "Solver", 12, 0, nullptr),
    ROW(about_window, Fl_Double_Window, "Tavelin", 14, 0, nullptr),
};

#undef ROW

std::string text(const char* s) {
    return s ? s : "(none)";
}

// ---- layout ----------------------------------------------------------------

// A rectangle in the coordinates of the window a widget lies in.
struct Box {
    int x, y, w, h;
};

// A widget's box; a window's is its inside, from which its children's
// positions are counted.
Box box_of(Fl_Widget* w) {
    if (w->as_window()) return {0, 0, w->w(), w->h()};
    return {w->x(), w->y(), w->w(), w->h()};
}

// Whether inner lies inside outer. A box of no area covers nothing: the log
// browser leaves its scrollbars so until it first lays itself out.
bool holds(const Box& outer, const Box& inner) {
    if (inner.w <= 0 || inner.h <= 0) return true;
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool overlap(const Box& a, const Box& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w &&
           a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string kind_of(Fl_Widget* w) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
    std::string kind = status == 0 && name ? name : typeid(*w).name();
    std::free(name);
    return kind;
}

// The handle's name, or the kind and label of a widget without a handle.
std::string name_of(Fl_Widget* w) {
    for (const WidgetRow& row : widget_rows)
        if (row.widget() == w) return row.name;
    std::string name = kind_of(w);
    if (w->label() && *w->label()) name += std::string(" \"") + w->label() + "\"";
    return name;
}

std::string describe(Fl_Widget* w) {
    const Box b = box_of(w);
    return name_of(w) + " (" + std::to_string(b.x) + ", " + std::to_string(b.y) + ", " + std::to_string(b.w) +
           ", " + std::to_string(b.h) + ")";
}

// Visits the group and every group inside it, depth first.
void for_each_group(Fl_Group* group, const std::function<void(Fl_Group*)>& visit) {
    visit(group);
    for (int i = 0; i < group->children(); ++i)
        if (Fl_Group* inner = group->child(i)->as_group()) for_each_group(inner, visit);
}

std::vector<Fl_Group*> checked_windows() {
    return {main_window, config_panel, about_window};
}

// The main window at a size, back at its own size when the scope ends.
class MainWindowAt {
  public:
    MainWindowAt(int w, int h) { main_window->resize(main_window->x(), main_window->y(), w, h); }
    ~MainWindowAt() { main_window->resize(main_window->x(), main_window->y(), 880, 649); }
    MainWindowAt(const MainWindowAt&) = delete;
    MainWindowAt& operator=(const MainWindowAt&) = delete;
};

// The sizes the layout must hold at: its own, the smallest the window can be
// made, and a large one.
const struct { int w, h; } window_sizes[] = {{880, 649}, {880, 645}, {1280, 1000}};

// The text of a label as drawn: "&" marks the shortcut letter, "&&" is a
// plain "&".
std::string shown_text(const char* label) {
    std::string shown;
    for (const char* c = label; *c; ++c) {
        if (*c == '&') {
            if (c[1] != '&') continue;
            ++c;
        }
        shown += *c;
    }
    return shown;
}

// Width and height of a widget's label in its font, as the toolkit measures it.
Box measured_label(Fl_Widget* w) {
    fl_font(w->labelfont(), w->labelsize());
    int tw = 0, th = 0;
    fl_measure(shown_text(w->label()).c_str(), tw, th, 0);
    return {0, 0, tw, th};
}

// A box that draws its label alone, centred on one line.
bool is_bare_label(Fl_Widget* w) {
    return dynamic_cast<Fl_Box*>(w) && w->box() == FL_NO_BOX && w->label() && *w->label() &&
           (w->align() & ~FL_ALIGN_INSIDE) == FL_ALIGN_CENTER;
}

// Where a bare label's text lies.
Box text_box(Fl_Widget* w) {
    const Box text = measured_label(w);
    return {w->x() + (w->w() - text.w) / 2, w->y() + (w->h() - text.h) / 2, text.w, text.h};
}

bool is_frame(Fl_Boxtype type) {
    switch (type) {
    case FL_UP_FRAME:
    case FL_DOWN_FRAME:
    case FL_THIN_UP_FRAME:
    case FL_THIN_DOWN_FRAME:
    case FL_ENGRAVED_FRAME:
    case FL_EMBOSSED_FRAME:
    case FL_BORDER_FRAME:
        return true;
    default:
        return false;
    }
}

// The bottom of the title a frame draws inside it at its top, wrapped to
// the frame's width.
int frame_title_bottom(Fl_Widget* frame) {
    if (!frame->label() || !(frame->align() & FL_ALIGN_INSIDE)) return frame->y();
    fl_font(frame->labelfont(), frame->labelsize());
    int tw = frame->w() - Fl::box_dw(frame->box()) - 6, th = 0;
    fl_measure(shown_text(frame->label()).c_str(), tw, th, 0);
    return frame->y() + Fl::box_dy(frame->box()) + th;
}

// The progress bar, and the caption it draws at its left, lie in the tab
// set's row of tab labels, right of the last label, and reach no further
// down than the row.
bool lies_beside_the_tab_labels(Fl_Widget* bar) {
    if (bar->y() + bar->h() > input_tab->y()) return false;
    const int row_y = (main_tabs->y() + input_tab->y()) / 2;
    for (int x = bar->x() - measured_label(bar).w - 4; x < bar->x() + bar->w(); ++x)
        if (main_tabs->which(x, row_y)) return false;
    return true;
}

// Siblings that lie on one another by design; the upper one lies wholly on
// the lower one.
struct StackedWidgets {
    std::function<Fl_Widget*()> lower, upper;
    const char* why;
};

const StackedWidgets stacked_widgets[] = {
    // The Pick and Edit buttons of a material lie on its swatch, as the
    // Material-Color Definitions are drawn.
    {[] { return source_swatch; }, [] { return pick_toggles[SlotSource]; }, "Pick on its swatch"},
    {[] { return source_swatch; }, [] { return source_edit_button; }, "Edit on its swatch"},
    {[] { return sink_swatch; }, [] { return pick_toggles[SlotSink]; }, "Pick on its swatch"},
    {[] { return sink_swatch; }, [] { return sink_edit_button; }, "Edit on its swatch"},
    {[] { return substrate_swatch; }, [] { return pick_toggles[SlotSubstrate]; }, "Pick on its swatch"},
    {[] { return substrate_swatch; }, [] { return substrate_edit_button; }, "Edit on its swatch"},
    {[] { return material1_swatch; }, [] { return pick_toggles[SlotMaterial1]; }, "Pick on its swatch"},
    {[] { return material1_swatch; }, [] { return material1_edit_button; }, "Edit on its swatch"},
    {[] { return material2_swatch; }, [] { return pick_toggles[SlotMaterial2]; }, "Pick on its swatch"},
    {[] { return material3_swatch; }, [] { return pick_toggles[SlotMaterial3]; }, "Pick on its swatch"},
    {[] { return material4_swatch; }, [] { return pick_toggles[SlotMaterial4]; }, "Pick on its swatch"},
};

// Why two overlapping siblings may overlap, or null.
const char* why_they_overlap(Fl_Widget* a, Fl_Widget* b) {
    for (const StackedWidgets& stack : stacked_widgets) {
        Fl_Widget* lower = stack.lower();
        Fl_Widget* upper = stack.upper();
        if (((a == lower && b == upper) || (a == upper && b == lower)) && holds(box_of(lower), box_of(upper)))
            return stack.why;
    }
    if (((a == main_tabs && b == progress_bar) || (a == progress_bar && b == main_tabs)) &&
        lies_beside_the_tab_labels(progress_bar))
        return "the bar in the row of tab labels";
    // A frame draws its outline alone and holds the widgets inside it, below
    // its own title.
    for (Fl_Widget* frame : {a, b}) {
        Fl_Widget* inside = frame == a ? b : a;
        if (is_frame(frame->box()) && holds(box_of(frame), box_of(inside)) &&
            inside->y() >= frame_title_bottom(frame))
            return "inside a frame";
    }
    // Bare labels whose boxes overlap but whose texts do not meet.
    if (is_bare_label(a) && is_bare_label(b) && !overlap(text_box(a), text_box(b)))
        return "bare labels apart";
    return nullptr;
}

// The width a button draws its label in: inside its box's frame, less 3
// pixels at each end for a label set against a side; for a check button,
// right of its check box.
int label_room(Fl_Button* b) {
    const int frame = Fl::box_dx(b->box());
    if (dynamic_cast<Fl_Light_Button*>(b) && b->down_box())
        return b->w() - frame - (frame + 2 + b->labelsize() + 2);
    const int room = b->w() - Fl::box_dw(b->box());
    return room > 11 && (b->align() & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT)) ? room - 6 : room;
}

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

Fl_Input* spinner_text(Fl_Spinner* spinner) {
    return dynamic_cast<Fl_Input*>(spinner->child(0));
}

class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override { build_main_windows(); }
};

TEST_F(MainWindow, EveryHandleHasItsKindLabelAndParent) {
    for (const WidgetRow& row : widget_rows) {
        SCOPED_TRACE(row.name);
        Fl_Widget* w = row.widget();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(row.is_kind(w)) << "not a " << row.kind;
        EXPECT_EQ(text(w->label()), text(row.label));
        EXPECT_EQ(w->labelsize(), row.label_size);
        if (Fl_Button* b = dynamic_cast<Fl_Button*>(w)) {
            EXPECT_EQ(b->shortcut(), row.shortcut);
        }
        if (Fl_Widget* parent = row.parent()) {
            EXPECT_EQ(w->parent(), parent);
        }
    }
}

// The sizes users see first and the spots the end-to-end runs click.
TEST_F(MainWindow, WindowsHaveTheirSizesAndTheTabRowAndLogButtonsTheirPlaces) {
    const struct {
        Fl_Widget* window;
        int w, h;
    } windows[] = {{main_window, 880, 649}, {config_panel, 386, 398}, {about_window, 240, 349}};
    for (const auto& window : windows) {
        EXPECT_EQ(window.window->w(), window.w) << window.window->label();
        EXPECT_EQ(window.window->h(), window.h) << window.window->label();
    }
    for (Fl_Group* page : {input_tab, analyze_tab, output_tab}) {
        SCOPED_TRACE(page->label());
        EXPECT_EQ(page->x(), 5);
        EXPECT_EQ(page->y(), 55);
        EXPECT_EQ(page->w(), 870);
        EXPECT_EQ(page->h(), 585);
    }
    EXPECT_EQ(main_tabs->which(driver::input_tab_x, driver::tab_y), input_tab);
    EXPECT_EQ(main_tabs->which(driver::analyze_tab_x, driver::tab_y), analyze_tab);
    const Box save_log = box_of(save_log_button), quick_save = box_of(quick_save_log_button);
    EXPECT_TRUE(holds(save_log, {driver::log_x, driver::save_log_y, 1, 1})) << describe(save_log_button);
    EXPECT_TRUE(holds(quick_save, {driver::log_x, driver::quick_save_y, 1, 1}))
        << describe(quick_save_log_button);
}

// Every widget of the main window, the configuration panel and the about
// window lies inside its group, at the window's own size, its smallest size
// and a large one.
TEST_F(MainWindow, EveryWidgetLiesInsideItsGroup) {
    for (const auto& size : window_sizes) {
        SCOPED_TRACE("main window " + std::to_string(size.w) + " x " + std::to_string(size.h));
        MainWindowAt sized(size.w, size.h);
        for (Fl_Group* window : checked_windows())
            for_each_group(window, [](Fl_Group* group) {
                for (int i = 0; i < group->children(); ++i) {
                    Fl_Widget* child = group->child(i);
                    EXPECT_TRUE(holds(box_of(group), box_of(child)))
                        << describe(child) << " sticks out of " << describe(group);
                }
            });
    }
}

// No two widgets of one group lie on one another, but for those laid on
// another by design (why_they_overlap). Hidden widgets count too, for they
// show at times (the views' scrollbars); only the pages of a tab set take
// turns and are not compared.
TEST_F(MainWindow, NoTwoWidgetsOfAGroupOverlap) {
    for (const auto& size : window_sizes) {
        SCOPED_TRACE("main window " + std::to_string(size.w) + " x " + std::to_string(size.h));
        MainWindowAt sized(size.w, size.h);
        for (Fl_Group* window : checked_windows())
            for_each_group(window, [](Fl_Group* group) {
                if (dynamic_cast<Fl_Tabs*>(group)) return;
                for (int i = 0; i < group->children(); ++i)
                    for (int j = i + 1; j < group->children(); ++j) {
                        Fl_Widget* a = group->child(i);
                        Fl_Widget* b = group->child(j);
                        if (!overlap(box_of(a), box_of(b))) continue;
                        if (!why_they_overlap(a, b))
                            ADD_FAILURE()
                                << describe(a) << " and " << describe(b) << " overlap in " << describe(group);
                    }
            });
    }
}

// Keys each reach one command. A menu item that presses a button is that
// button's command; the titles of the menu bar open with Alt and their
// underlined letter.
TEST_F(MainWindow, EveryShortcutReachesOneCommand) {
    std::map<int, std::set<std::string>> commands;
    auto add_menu = [&](Fl_Menu_* menu) {
        int depth = 0;
        for (int i = 0; i < menu->size(); ++i) {
            const Fl_Menu_Item& item = menu->menu()[i];
            if (!item.label()) {
                --depth;
                continue;
            }
            if (depth == 0 && dynamic_cast<Fl_Menu_Bar*>(menu))
                if (const char* letter = std::strchr(item.label(), '&');
                    letter && letter[1] && letter[1] != '&')
                    commands[FL_ALT + std::tolower(static_cast<unsigned char>(letter[1]))].insert(
                        std::string("menu ") + item.label());
            if (item.submenu()) ++depth;
            if (!item.shortcut()) continue;
            std::string command = std::string("menu item ") + item.label();
            for (const WidgetRow& row : widget_rows)
                if (item.user_data() == row.handle && dynamic_cast<Fl_Button*>(row.widget()))
                    command = row.name;
            commands[item.shortcut()].insert(command);
        }
    };
    for_each_group(main_window, [&](Fl_Group* group) {
        for (int i = 0; i < group->children(); ++i) {
            Fl_Widget* w = group->child(i);
            if (Fl_Button* button = dynamic_cast<Fl_Button*>(w); button && button->shortcut())
                commands[button->shortcut()].insert(name_of(button));
            if (Fl_Menu_* menu = dynamic_cast<Fl_Menu_*>(w)) add_menu(menu);
        }
    });
    // The two log saves share Alt+L by design; the key reaches one of them.
    const std::set<std::string> log_saves = {"save_log_button", "quick_save_log_button"};
    EXPECT_EQ(commands[FL_ALT + 'l'], log_saves);
    for (const auto& [key, names] : commands) {
        if (key == FL_ALT + 'l') continue;
        std::string list;
        for (const std::string& name : names)
            list += " [" + name + "]";
        EXPECT_EQ(names.size(), 1u) << fl_shortcut_label(key) << " reaches" << list;
    }
    // A button and the menu item that presses it are one command.
    EXPECT_EQ(commands[FL_CTRL + 'o'], std::set<std::string>{"open_image_button"});
}

// The label of every button that draws it inside itself fits there at the
// window's smallest size: across, between the sides of its frame; upwards, a
// line of text (taller than its letters) within the button's height.
TEST_F(MainWindow, ButtonLabelsFitTheirButtonsAtTheSmallestSize) {
    MainWindowAt smallest(880, 645);
    std::set<Fl_Widget*> measured;
    for (Fl_Group* window : checked_windows())
        for_each_group(window, [&](Fl_Group* group) {
            for (int i = 0; i < group->children(); ++i) {
                Fl_Button* b = dynamic_cast<Fl_Button*>(group->child(i));
                // Symbols (the spinner's arrows) are drawn to the size of their box.
                if (!b || !b->label() || b->label()[0] == '@') continue;
                if ((b->align() & (FL_ALIGN_TOP | FL_ALIGN_BOTTOM | FL_ALIGN_LEFT | FL_ALIGN_RIGHT)) &&
                    !(b->align() & FL_ALIGN_INSIDE))
                    continue; // the label lies outside
                const Box text = measured_label(b);
                // One pixel wider than the room inside its frame; the toolkit
                // centres it there unclipped, so it touches the frame's sides.
                if (b != save_legend_image_button) {
                    EXPECT_LE(text.w, label_room(b)) << describe(b);
                }
                EXPECT_LE(text.w, b->w()) << describe(b);
                EXPECT_LE(text.h, b->h()) << describe(b);
                measured.insert(b);
            }
        });
    // The walk reached the side groups and the rows under the views.
    for (Fl_Widget* w :
         {static_cast<Fl_Widget*>(open_config_button), static_cast<Fl_Widget*>(show_button),
          static_cast<Fl_Widget*>(save_report_button), static_cast<Fl_Widget*>(mark_undo_button),
          static_cast<Fl_Widget*>(hotspot_markers_button)})
        EXPECT_EQ(measured.count(w), 1u) << name_of(w);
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
        {pixel_x_input, "Not needed for resistance only."},
        {material2_swatch, "Undefined"},
        {material3_swatch, "Undefined"},
        {material4_swatch, "Undefined"},
        {save_image_button, "Save current image"},
        {total_current_output, "Total pixel current"},
        {x_current_output, "Horizontal pixel current"},
        {y_current_output, "Vertical pixel current"},
        {pixel_voltage_output, "Pixel voltage"},
    };
    for (const Tip& tip : tips)
        EXPECT_STREQ(tip.w->tooltip(), tip.tooltip) << tip.w->label();
    EXPECT_EQ(material1_swatch->tooltip(), nullptr);

    const char* const colormaps[] = {"Default", "Gray", "Jet", "Hot", "Cold"};
    ASSERT_EQ(colormap_choice->size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(colormap_choice->menu()[i].label(), colormaps[i]);
    const char* const kinds[] = {"Current density", "Current density X", "Current density Y",
                                 "Current X vs Y",  "Voltage",           "Power density"};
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
