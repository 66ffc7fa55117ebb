// The main window: menu bar, progress bar and the pages "Input", "Analyze"
// and "Output". Its widgets call the commands of ui/commands.h; the few small
// actions that only move a value from one widget to another live here.
#include "ui/windows.h"

#include "render/color_legend.h"
#include "render/image_view.h"
#include "render/marked_image_view.h"
#include "settings/startup_defaults.h"
#include "ui/close_guard.h"
#include "ui/commands.h"
#include "ui/presets.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Never destroyed: the worker may still hold the record while the process ends.
SimulationState& window_state = *new SimulationState;
RunResult& window_run = *new RunResult;
RgbImage& input_image = *new RgbImage;
std::string& input_image_file = *new std::string;

Fl_Double_Window* main_window = nullptr;
Fl_Progress* progress_bar = nullptr;
Fl_Tabs* main_tabs = nullptr;

Fl_Group* input_tab = nullptr;
Fl_Group* input_side_group = nullptr;
Fl_Box* source_swatch = nullptr;
Fl_Box* sink_swatch = nullptr;
Fl_Box* substrate_swatch = nullptr;
Fl_Box* material1_swatch = nullptr;
Fl_Box* material2_swatch = nullptr;
Fl_Box* material3_swatch = nullptr;
Fl_Box* material4_swatch = nullptr;
Fl_Button* open_image_button = nullptr;
Fl_Button* check_button = nullptr;
Fl_Button* open_config_button = nullptr;
Fl_Button* save_config_button = nullptr;
Fl_Button* source_edit_button = nullptr;
Fl_Button* sink_edit_button = nullptr;
Fl_Button* substrate_edit_button = nullptr;
Fl_Button* material1_edit_button = nullptr;
Fl_Button* materials_edit_button = nullptr;
Fl_Button* pick_toggles[material_slot_count] = {};
Fl_Choice* material1_choice = nullptr;
Fl_Image_Display* input_view = nullptr;

Fl_Group* analyze_tab = nullptr;
Fl_Group* analyze_side_group = nullptr;
Fl_Button* analyze_button = nullptr;
Fl_Button* show_button = nullptr;
Fl_Value_Input* pixel_x_input = nullptr;
Fl_Choice* thickness_choice = nullptr;
Fl_Spinner* threads_spinner = nullptr;
Fl_Button* save_log_button = nullptr;
Fl_Button* quick_save_log_button = nullptr;
Fl_Value_Input* voltage_input = nullptr;
Fl_Value_Input* temperature_output = nullptr;
Fl_Dial* temperature_dial = nullptr;
Fl_Browser* log_browser = nullptr;

Fl_Group* output_tab = nullptr;
Fl_Group* output_side_group = nullptr;
Fl_Choice* colormap_choice = nullptr;
Fl_Choice* output_kind_choice = nullptr;
Fl_Button* save_image_button = nullptr;
Fl_Button* save_data_button = nullptr;
Fl_Value_Output* pixel_rgb_outputs[3] = {};
Fl_Value_Output* total_current_output = nullptr;
Fl_Value_Output* x_current_output = nullptr;
Fl_Value_Output* y_current_output = nullptr;
Fl_Value_Output* pixel_voltage_output = nullptr;
Fl_Value_Output* current_density_output = nullptr;
Fl_Output* probe_pixel_output = nullptr;
Fl_Output* probe_position_output = nullptr;
Fl_Image_Display* output_view = nullptr;

Fl_Box* slot_swatch(int slot) {
    switch (slot) {
    case SlotSource: return source_swatch;
    case SlotSink: return sink_swatch;
    case SlotSubstrate: return substrate_swatch;
    case SlotMaterial1: return material1_swatch;
    case SlotMaterial2: return material2_swatch;
    case SlotMaterial3: return material3_swatch;
    case SlotMaterial4: return material4_swatch;
    default: return nullptr;
    }
}

namespace {

// ---- widget classes -------------------------------------------------------

// The progress bar, which draws its "Activity" label to its left itself, on
// a cleared background. The row of tab labels lies beneath that place and is
// drawn anew at times without the bar; the bar is redrawn after it (see
// MainTabs), and a label the toolkit drew for it would be clipped to the bar.
class ActivityBar : public Fl_Progress {
  public:
    ActivityBar(int x, int y, int w, int h, const char* label)
        : Fl_Progress(x, y, w, h, label), own_w(w), own_h(h) {
        align(FL_ALIGN_LEFT);
        labeltype(FL_NO_LABEL); // the window draws no label for it; draw() does
    }

    void draw() override {
        Fl_Progress::draw();
        draw_caption();
    }

    // The bar lies in the row of tab labels, within the tab set that takes
    // the window's growth: it moves along with the window but keeps its own
    // size, so that it never reaches down onto the pages.
    void resize(int X, int Y, int, int) override { Fl_Progress::resize(X, Y, own_w, own_h); }

    // The label at the bar's left, over the tab set's row of tab labels.
    void draw_caption() {
        const char* text = label();
        if (!text || !*text) return;
        fl_font(labelfont(), labelsize());
        int text_w = 0, text_h = 0;
        fl_measure(text, text_w, text_h, 0);
        const int gap = 3;
        const int left = x() - gap - text_w;
        fl_color(parent() ? parent()->color() : FL_BACKGROUND_COLOR);
        fl_rectf(left, y(), text_w + gap, h());
        fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
        fl_draw(text, left, y(), text_w, h(), FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
    }

  private:
    const int own_w, own_h;
};

// The tab set. Drawing it whole paints its row of tab labels over the
// progress bar's place, so the bar (created after it) is drawn again. The
// bar's caption lies inside the tab set's area only: a drawing clipped to a
// region that holds the caption but not the bar (an uncovered part of the
// window) repaints the caption here, since the bar itself is skipped then.
class MainTabs : public Fl_Tabs {
  public:
    MainTabs(int x, int y, int w, int h) : Fl_Tabs(x, y, w, h) {}

    void draw() override {
        const bool whole = (damage() & FL_DAMAGE_ALL) != 0;
        Fl_Tabs::draw();
        if (ActivityBar* bar = dynamic_cast<ActivityBar*>(progress_bar)) {
            bar->draw_caption();
            if (whole) bar->redraw();
        }
    }
};

// One page of the tab set. Its tab label is drawn by the tab set, which a
// page's own redraw does not reach: a page that turns active or inactive has
// the whole tab set redrawn, so its label never stays drawn in the old state.
class TabPage : public Fl_Group {
  public:
    TabPage(int x, int y, int w, int h, const char* label) : Fl_Group(x, y, w, h, label) {}

    int handle(int event) override {
        if ((event == FL_ACTIVATE || event == FL_DEACTIVATE) && parent()) parent()->redraw();
        return Fl_Group::handle(event);
    }
};

// A probe read-out that shows nothing while its value is not a number.
class ProbeReadout : public Fl_Value_Output {
  public:
    ProbeReadout(int x, int y, int w, int h, const char* label) : Fl_Value_Output(x, y, w, h, label) {}

    int format(char* buffer) override {
        if (std::isnan(value())) {
            buffer[0] = 0;
            return 0;
        }
        return Fl_Value_Output::format(buffer);
    }
};

void sync_menu_items();

// The menu bar, also opened with F10; its items follow the state of the
// commands before each use.
class MainMenuBar : public Fl_Menu_Bar {
  public:
    MainMenuBar(int x, int y, int w, int h) : Fl_Menu_Bar(x, y, w, h) {}

    int handle(int event) override {
        if (event == FL_PUSH || event == FL_SHORTCUT) sync_menu_items();
        if (event == FL_SHORTCUT && Fl::event_key() == FL_F + 10 &&
            !Fl::event_state(FL_SHIFT | FL_CTRL | FL_ALT | FL_META) && menu() && menu()->text) {
            picked(menu()->pulldown(x(), y(), w(), h(), menu(), this, nullptr, 1));
            return 1;
        }
        return Fl_Menu_Bar::handle(event);
    }
};

// ---- small actions --------------------------------------------------------

void quit_program(Fl_Widget*, void*) {
    if (!main_window_may_close()) return;
    std::exit(0);
}

// data points at a button handle: its command runs as a press of the button
// would, so only while the button is available (active, on an active page).
void press_button(Fl_Widget*, void* data) {
    Fl_Button* button = *static_cast<Fl_Button**>(data);
    if (button && button->active_r()) button->do_callback();
}

// The image view of the page in front, or null (the Analyze page has none).
Fl_Image_Display* shown_view() {
    if (input_tab && input_tab->visible()) return input_view;
    if (output_tab && output_tab->visible()) return output_view;
    return nullptr;
}

} // namespace

void bring_to_front(Fl_Group* page) {
    if (!page) return;
    if (main_tabs && page->parent() == main_tabs) {
        main_tabs->value(page);
        main_tabs->redraw(); // the row of tab labels shows the new page too
        return;
    }
    page->show();
}

namespace {

void fit_view(Fl_Widget*, void*) {
    if (Fl_Image_Display* view = shown_view()) view->fit();
}

void zoom_in_view(Fl_Widget*, void*) {
    if (Fl_Image_Display* view = shown_view()) view->zoom(2.0f);
}

void zoom_out_view(Fl_Widget*, void*) {
    if (Fl_Image_Display* view = shown_view()) view->zoom(0.5f);
}

// The tab set's callback: the page the user brings to the front. The Output
// page always shows the result as it is now, never a picture of an earlier run.
void page_selected(Fl_Widget*, void*) {
    if (main_tabs && main_tabs->value() == output_tab) refresh_display();
}

// data points at a window handle, which may still be null.
void show_window(Fl_Widget*, void* data) {
    Fl_Double_Window* window = *static_cast<Fl_Double_Window**>(data);
    if (window) window->show();
}

void copy_pixel_width(Fl_Widget*, void*) {
    if (pixel_y_input) pixel_y_input->value(pixel_x_input->value());
}

void dial_to_readout(Fl_Widget*, void*) { temperature_output->value(temperature_dial->value()); }

// Typed or dragged; a typed value outside the range is held at its end.
void readout_to_dial(Fl_Widget*, void*) {
    const double typed = temperature_output->value();
    const double held = temperature_output->clamp(typed);
    if (held != typed) temperature_output->value(held);
    temperature_dial->value(held);
}

void* slot_data(int slot) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(slot)); }

// ---- menus ----------------------------------------------------------------

constexpr Fl_Menu_Item submenu(const char* label) {
    return {label, 0, nullptr, nullptr, FL_SUBMENU, FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_FOREGROUND_COLOR};
}
constexpr Fl_Menu_Item command(const char* label, int shortcut, Fl_Callback* action, void* data,
                               int flags = 0) {
    return {label, shortcut, action, data, flags, FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_FOREGROUND_COLOR};
}
constexpr Fl_Menu_Item choice_item(const char* label, int size) {
    return {label, 0, nullptr, nullptr, 0, FL_NORMAL_LABEL, FL_HELVETICA, size, FL_FOREGROUND_COLOR};
}
constexpr Fl_Menu_Item menu_end = {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0};

// The commands of every page, with their shortcuts, so that those work
// whichever page is in front (a hidden page's buttons see no keys).
Fl_Menu_Item main_menu[] = {
    submenu("&File"),
    command("&Open image...", FL_CTRL + 'o', press_button, &open_image_button),
    command("Open configuration...", 0, press_button, &open_config_button),
    command("Save configuration...", 0, press_button, &save_config_button, FL_MENU_DIVIDER),
    command("&Save image...", FL_CTRL + 's', press_button, &save_image_button),
    command("Save &data...", FL_CTRL + 'd', press_button, &save_data_button),
    command("Save &log...", FL_ALT + 'l', press_button, &save_log_button, FL_MENU_DIVIDER),
    command("&Quit", FL_CTRL + 'q', quit_program, nullptr),
    menu_end,
    submenu("&Analysis"),
    command("Chec&k", FL_CTRL + 'k', press_button, &check_button),
    command("A&nalyze", FL_CTRL + 'n', press_button, &analyze_button),
    command("Sho&w results", FL_CTRL + 'w', press_button, &show_button),
    menu_end,
    submenu("&View"),
    command("&Fit", FL_CTRL + '0', fit_view, nullptr),
    command("Zoom &in", '+', zoom_in_view, nullptr),
    command("Zoom &out", '-', zoom_out_view, nullptr),
    menu_end,
    submenu("&Options"),
    command("Configure", 0, show_window, &config_panel),
    menu_end,
    submenu("&Help"),
    command("About", 0, show_window, &about_window),
    menu_end,
    menu_end,
};

// Greys the items whose command is not available now: a button's command
// while the button (or its page) is inactive, the view commands while the
// page in front shows no image.
void sync_menu_items() {
    const Fl_Image_Display* view = shown_view();
    const bool view_has_image = view && view->image();
    for (Fl_Menu_Item* item = main_menu; item->text || item[1].text; ++item) {
        if (!item->text) continue;
        bool available = true;
        if (item->callback_ == press_button) {
            const Fl_Button* button = *static_cast<Fl_Button**>(item->user_data_);
            available = button && button->active_r();
        } else if (item->callback_ == fit_view || item->callback_ == zoom_in_view ||
                   item->callback_ == zoom_out_view) {
            available = view_has_image;
        } else {
            continue;
        }
        if (available)
            item->activate();
        else
            item->deactivate();
    }
}

Fl_Menu_Item colormap_menu[] = {
    choice_item("Default", 12), choice_item("Gray", 12), choice_item("Jet", 12),
    choice_item("Hot", 12),     choice_item("Cold", 12), menu_end,
};

Fl_Menu_Item output_kind_menu[] = {
    choice_item("Current density", 12),   choice_item("Current density X", 12),
    choice_item("Current density Y", 12), choice_item("Current X vs Y", 12),
    choice_item("Voltage", 14),           choice_item("Power density", 12),
    menu_end,
};

// ---- widget helpers -------------------------------------------------------

Fl_Button* small_button(int x, int y, int w, int h, const char* label, int shortcut, Fl_Callback* action) {
    Fl_Button* b = new Fl_Button(x, y, w, h, label);
    b->labelsize(12);
    if (shortcut) b->shortcut(shortcut);
    b->callback(action);
    return b;
}

Fl_Box* swatch(int x, int y, int w, int h, const char* label) {
    Fl_Box* b = new Fl_Box(x, y, w, h, label);
    b->box(FL_UP_BOX);
    b->align(FL_ALIGN_TOP_LEFT);
    return b;
}

Fl_Button* edit_button(int x, int y, int w, int h, Fl_Double_Window** window) {
    Fl_Button* b = new Fl_Button(x, y, w, h, "Edit");
    b->callback(show_window, window);
    return b;
}

Fl_Button* pick_button(int x, int y, int w, int h, MaterialSlot slot) {
    Fl_Button* b = new Fl_Button(x, y, w, h, "Pick");
    b->callback(on_pick_toggle, slot_data(slot));
    pick_toggles[slot] = b;
    return b;
}

Fl_Button* small_pick_button(int x, int y, MaterialSlot slot) {
    Fl_Button* b = pick_button(x, y, 35, 15, slot);
    b->box(FL_THIN_UP_BOX);
    b->labelsize(11);
    return b;
}

Fl_Choice* small_choice(int x, int y, int w, int h, const char* label, Fl_Menu_Item* menu) {
    Fl_Choice* c = new Fl_Choice(x, y, w, h, label);
    c->align(FL_ALIGN_TOP_LEFT);
    c->labelsize(12);
    c->textsize(12);
    c->menu(menu);
    return c;
}

// The look of every read-out of the probe: label above, fixed-width text.
template <class Output> Output* probe_look(Output* o, const char* tooltip) {
    o->tooltip(tooltip);
    o->align(FL_ALIGN_TOP_LEFT);
    o->labelsize(12);
    o->textfont(FL_COURIER);
    o->textsize(12);
    return o;
}

Fl_Value_Output* readout(int x, int y, const char* label, const char* tooltip) {
    return probe_look<Fl_Value_Output>(new ProbeReadout(x, y, 105, 24, label), tooltip);
}

Fl_Output* probe_text(int x, int y, const char* label, const char* tooltip) {
    return probe_look(new Fl_Output(x, y, 120, 24, label), tooltip);
}

// A box that draws nothing; the side groups' resizable child.
Fl_Box* spacer(int x, int y, int w, int h) { return new Fl_Box(x, y, w, h); }

// ---- pages ----------------------------------------------------------------

void make_input_page() {
    input_tab = new TabPage(5, 55, 870, 585, "Input");

    // No resizable child: the group scales its children with its height.
    input_side_group = new Fl_Group(705, 70, 170, 560);
    source_swatch = swatch(725, 202, 120, 35, "Current Source");
    sink_swatch = swatch(725, 257, 120, 35, "Current Sink");
    substrate_swatch = swatch(725, 312, 120, 35, "Substrate");
    material1_swatch = swatch(725, 392, 120, 35, nullptr);
    material2_swatch = swatch(725, 451, 65, 23, "Material 2");
    material2_swatch->tooltip("Undefined");
    material3_swatch = swatch(725, 489, 65, 25, "Material 3");
    material3_swatch->tooltip("Undefined");
    material4_swatch = swatch(725, 530, 65, 28, "Material 4");
    material4_swatch->tooltip("Undefined");

    open_image_button = small_button(720, 71, 95, 24, "&Open image", FL_CTRL + 'o', open_input_image);
    check_button = small_button(720, 106, 95, 23, "Chec&k", FL_CTRL + 'k', check_command);
    check_button->deactivate();
    open_config_button = small_button(715, 575, 130, 24, "Open configuration", 0, open_config_command);
    save_config_button = small_button(715, 605, 130, 24, "Save configuration", 0, save_config_command);

    Fl_Box* frame = new Fl_Box(715, 144, 140, 424, "Material-Color Definitions");
    frame->box(FL_THIN_DOWN_FRAME);
    frame->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);

    source_edit_button = edit_button(790, 210, 45, 20, &source_window);
    pick_button(735, 210, 45, 20, SlotSource);
    sink_edit_button = edit_button(790, 265, 45, 20, &sink_window);
    pick_button(735, 265, 45, 20, SlotSink);
    substrate_edit_button = edit_button(790, 320, 45, 20, &substrate_window);
    pick_button(735, 320, 45, 20, SlotSubstrate);
    material1_edit_button = edit_button(790, 400, 45, 20, &material1_window);
    pick_button(735, 400, 45, 20, SlotMaterial1);

    material1_choice = new Fl_Choice(725, 370, 120, 20, "Material");
    material1_choice->align(FL_ALIGN_TOP_LEFT);
    material1_choice->menu(preset_menu);
    material1_choice->callback(apply_preset);

    materials_edit_button = edit_button(799, 490, 40, 23, &materials_window);
    small_pick_button(740, 455, SlotMaterial2);
    small_pick_button(740, 494, SlotMaterial3);
    small_pick_button(740, 537, SlotMaterial4);
    input_side_group->end();

    input_view = new Fl_Image_Display(15, 70, 685, 530);
    input_view->box(FL_DOWN_BOX);
    input_view->callback(on_input_view_click);
    make_pad_marking_row(15, 606, 685);

    input_tab->end();
    input_tab->resizable(input_view);
}

void make_analyze_page() {
    analyze_tab = new TabPage(5, 55, 870, 585, "Analyze");

    analyze_side_group = new Fl_Group(740, 70, 120, 560);
    analyze_button = small_button(740, 85, 120, 24, "A&nalyze", FL_CTRL + 'n', analyze_command);
    analyze_button->deactivate();
    show_button = small_button(740, 129, 120, 24, "Sho&w", FL_CTRL + 'w', show_results);
    show_button->deactivate();

    pixel_x_input = new Fl_Value_Input(740, 196, 65, 24, "Pixel dimension (um)");
    pixel_x_input->tooltip("Not needed for resistance only.");
    pixel_x_input->align(FL_ALIGN_TOP_LEFT);
    pixel_x_input->labelsize(12);
    pixel_x_input->range(0, 10000);
    pixel_x_input->step(0.01);
    pixel_x_input->value(startup_pixel_um);
    pixel_x_input->callback(copy_pixel_width);

    thickness_choice = small_choice(740, 244, 120, 24, "Layer thickness", copper_weight_menu);
    thickness_choice->box(FL_THIN_UP_BOX);

    threads_spinner = new Fl_Spinner(800, 282, 60, 24, "Threads");
    threads_spinner->align(FL_ALIGN_LEFT);
    threads_spinner->labelsize(12);
    threads_spinner->textfont(FL_COURIER);
    threads_spinner->textsize(12);
    threads_spinner->step(1);
    threads_spinner->format("%.0f");

    save_log_button = small_button(740, 319, 120, 24, "Save log", FL_ALT + 'l', save_log_command);
    quick_save_log_button = small_button(740, 356, 120, 24, "Quick Save log", FL_ALT + 'l', quick_save_command);

    // Below every widget: the dial keeps its round shape when the window grows.
    Fl_Box* stretch = spacer(740, 595, 120, 35);

    voltage_input = new Fl_Value_Input(775, 411, 50, 24, "Source Voltage");
    voltage_input->align(FL_ALIGN_TOP);
    voltage_input->step(0.01);
    voltage_input->value(startup_source_voltage);

    temperature_output = new Fl_Value_Input(780, 566, 45, 24, "Deg. C");
    temperature_output->align(FL_ALIGN_TOP_LEFT);
    temperature_output->range(-50, 200);
    temperature_output->soft(0); // dragging stops at the ends of the range
    temperature_output->step(0.1);
    temperature_output->value(startup_temperature_c);
    temperature_output->callback(readout_to_dial);

    temperature_dial = new Fl_Dial(765, 470, 70, 70, "Temperature");
    temperature_dial->type(FL_LINE_DIAL);
    temperature_dial->align(FL_ALIGN_TOP);
    temperature_dial->range(-50, 200);
    temperature_dial->step(1);
    temperature_dial->value(startup_temperature_c);
    temperature_dial->callback(dial_to_readout);

    Fl_Box* note = new Fl_Box(815, 199, 30, 16, "optional");
    note->labelsize(10);

    analyze_side_group->end();
    analyze_side_group->resizable(stretch);

    log_browser = new Fl_Browser(15, 80, 715, 550, "Computation Log");
    log_browser->type(FL_MULTI_BROWSER);
    log_browser->align(FL_ALIGN_TOP_LEFT);
    log_browser->labelsize(12);
    log_browser->textfont(FL_COURIER);
    log_browser->textsize(12);

    analyze_tab->end();
    analyze_tab->resizable(log_browser);
    analyze_tab->hide();
}

void make_output_page() {
    output_tab = new TabPage(5, 55, 870, 585, "Output");

    output_side_group = new Fl_Group(740, 70, 125, 560);
    colormap_choice = small_choice(740, 95, 120, 24, "Colormap", colormap_menu);
    colormap_choice->value(0);
    colormap_choice->callback(refresh_display);
    output_kind_choice = small_choice(740, 135, 120, 24, "Show", output_kind_menu);
    output_kind_choice->value(0);
    output_kind_choice->callback(select_output_kind);

    save_image_button = small_button(740, 210, 120, 24, "&Save image", FL_CTRL + 's', save_image_command);
    save_image_button->tooltip("Save current image");
    save_data_button = small_button(740, 240, 120, 24, "Save &data", FL_CTRL + 'd', save_data_command);

    static const char* const rgb_labels[3] = {"R", "G", "B"};
    static const Fl_Color rgb_colors[3] = {FL_RED, FL_GREEN, FL_BLUE};
    for (int i = 0; i < 3; ++i) {
        Fl_Value_Output* o = new ProbeReadout(740 + 40 * i, 295, 33, 24, rgb_labels[i]);
        o->align(FL_ALIGN_TOP);
        o->labelcolor(rgb_colors[i]);
        o->textcolor(rgb_colors[i]);
        o->textfont(FL_COURIER);
        o->textsize(12);
        pixel_rgb_outputs[i] = o;
    }

    total_current_output = readout(740, 345, "Total pixel current [A]", "Total pixel current");
    x_current_output = readout(740, 385, "X pixel current [A]", "Horizontal pixel current");
    x_current_output->labelcolor(FL_DARK_GREEN);
    y_current_output = readout(740, 425, "Y pixel current [A]", "Vertical pixel current");
    y_current_output->labelcolor(FL_RED);
    pixel_voltage_output = readout(740, 465, "Pixel voltage [V]", "Pixel voltage");
    current_density_output =
        readout(740, 505, "Density [A/mm\xc2\xb2]", "Pixel current over the cross-section of a pixel column");
    probe_pixel_output =
        probe_text(740, 545, "Pixel (column, row)", "Pixel under the pointer, row 0 at the top");
    probe_position_output =
        probe_text(740, 585, "Position [mm]", "Centre of that pixel from the top left corner");
    Fl_Box* stretch = spacer(740, 610, 120, 20);
    make_result_commands();
    output_side_group->end();
    output_side_group->resizable(stretch);

    output_view = new Fl_Marked_Image_Display(15, 70, 715, 503);
    output_view->box(FL_DOWN_BOX);
    make_result_legend();

    output_tab->end();
    output_tab->resizable(output_view);
    output_tab->hide();
    output_tab->deactivate();
}

} // namespace

Fl_Double_Window* make_main_window() {
    fill_preset_menu();

    main_window = new Fl_Double_Window(880, 649, "Tavelin");

    Fl_Menu_Bar* menu_bar = new MainMenuBar(0, 0, 880, 24);
    menu_bar->menu(main_menu);

    main_tabs = new MainTabs(5, 30, 870, 610);
    main_tabs->callback(page_selected);
    main_tabs->box(FL_UP_BOX);
    make_input_page();
    make_analyze_page();
    make_output_page();
    main_tabs->end();
    // The pages take the growth; the row of tab labels keeps its height.
    main_tabs->resizable(input_tab);
    main_tabs->value(input_tab);

    // After the tab set, so that it is drawn over the row of tab labels.
    progress_bar = new ActivityBar(514, 29, 210, 20, "Activity");

    main_window->end();
    main_window->resizable(main_tabs);
    main_window->size_range(880, 645);
    return main_window;
}
