// The result figures on the Output page: the colour legend, the hotspot
// markers on the output view, and the commands that save the picture with its
// legend and the report.
#include "ui/commands.h"

// fl_draw.H brings in the X headers, whose Colormap type would clash with the
// renderer's Colormap enumeration; the X one is renamed while they are read.
#define Colormap XColormap
#include <FL/fl_draw.H>
#undef Colormap

#include "engine/analysis.h"
#include "engine/messages.h"
#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "engine/run.h"
#include "figures/legend_picture.h"
#include "figures/report.h"
#include "figures/result_legend.h"
#include "io/computation_log.h"
#include "io/files.h"
#include "render/color_legend.h"
#include "imaging/image_file.h"
#include "render/image_loading.h"
#include "render/marked_image_view.h"
#include "render/rendering.h"
#include "ui/file_chooser.h"
#include "ui/windows.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Value_Input.H>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

Fl_Button* save_legend_image_button = nullptr;
Fl_Button* save_report_button = nullptr;
Fl_Check_Button* hotspot_markers_button = nullptr;
Fl_Color_Legend* color_legend = nullptr;
Fl_Choice* range_mode_choice = nullptr;
Fl_Value_Input* range_minimum_input = nullptr;
Fl_Value_Input* range_maximum_input = nullptr;
Fl_Check_Button* log_scale_button = nullptr;

namespace {

// The output kind whose unit the typed ends are in.
int range_typed_kind = OutputCurrentDensity;

Fl_Button* result_button(int y, const char* label, const char* tooltip, Fl_Callback* action) {
    Fl_Button* b = new Fl_Button(740, y, 125, 20, label);
    b->labelsize(10);
    b->tooltip(tooltip);
    b->callback(action);
    b->deactivate(); // until a result is rendered
    return b;
}

// The path of the image the results belong to, for titles.
std::string input_image_path() {
    return input_image_file;
}

Fl_Marked_Image_Display* marked_output_view() {
    return dynamic_cast<Fl_Marked_Image_Display*>(output_view);
}

// The rendered picture belongs to the grid of the last run that succeeded.
bool result_rendered() {
    const DisplayImage& d = display_image;
    return d.pixels && display_toolkit_image && window_run.figures.valid &&
           d.width == window_state.grid.grid_width - 2 && d.height == window_state.grid.grid_height - 2;
}

void set_active(Fl_Widget* widget, bool on) {
    if (!widget) return;
    if (on)
        widget->activate();
    else
        widget->deactivate();
}

// The name a report is saved under: the chosen name if it ends in ".html" or
// ".htm", otherwise the chosen name with ".html" appended.
std::string html_file_name(const std::string& chosen) {
    auto ends_with = [&](const std::string& end) {
        return chosen.size() >= end.size() &&
               chosen.compare(chosen.size() - end.size(), end.size(), end) == 0;
    };
    return ends_with(".html") || ends_with(".htm") ? chosen : chosen + ".html";
}

} // namespace

void make_result_commands() {
    save_legend_image_button = result_button(164, "Save image with legend",
                                             "Save the picture with its colour bar, title and key figures",
                                             save_legend_image_command);
    save_report_button = result_button(186, "Save report", "Save a self-contained HTML report of the run",
                                       save_report_command);
}

void make_result_legend() {
    // Under the output view, which gives up the height they take; the switch
    // is wide enough to hold its label, so a click anywhere on it toggles.
    hotspot_markers_button = new Fl_Check_Button(620, 580, 118, 20, "Hotspot markers");
    hotspot_markers_button->labelsize(12);
    hotspot_markers_button->value(1);
    hotspot_markers_button->tooltip("Number the hotspots of the current density on the picture");
    hotspot_markers_button->callback(toggle_hotspot_markers);
    color_legend = new Fl_Color_Legend(15, 578, 380, 52);
    color_legend->color(FL_BACKGROUND_COLOR);

    // The range controls between the legend and the markers switch.
    static Fl_Menu_Item range_menu[range_mode_count + 1] = {};
    for (int i = 0; i < range_mode_count; ++i)
        range_menu[i].label(range_mode_names[i]);
    range_mode_choice = new Fl_Choice(445, 580, 85, 20, "Range");
    range_mode_choice->labelsize(12);
    range_mode_choice->textsize(12);
    range_mode_choice->menu(range_menu);
    range_mode_choice->value(RangeFull);
    range_mode_choice->tooltip("Colour range: minimum to maximum, minimum to a percentile of the conductor "
                               "pixels (values above take the top colour), or the typed Min and Max");
    range_mode_choice->callback(choose_range);
    log_scale_button = new Fl_Check_Button(535, 580, 80, 20, "Log scale");
    log_scale_button->labelsize(12);
    log_scale_button->tooltip("Colour the current density or power density in decades; zero takes the "
                              "bottom colour");
    log_scale_button->callback(choose_range);
    range_minimum_input = new Fl_Value_Input(445, 606, 80, 20, "Min");
    range_maximum_input = new Fl_Value_Input(555, 606, 60, 20, "Max");
    for (Fl_Value_Input* input : {range_minimum_input, range_maximum_input}) {
        input->labelsize(12);
        input->textsize(12);
        input->step(0);
        input->when(FL_WHEN_RELEASE | FL_WHEN_ENTER_KEY);
        input->tooltip("End of the colour range in the unit of the legend");
        input->callback(type_range);
        input->deactivate(); // until "Manual" is chosen
    }
}

RangeChoice chosen_range(int output_kind) {
    RangeChoice typed;
    if (range_mode_choice && range_mode_choice->value() >= 0) typed.mode = range_mode_choice->value();
    if (range_minimum_input) typed.minimum = range_minimum_input->value();
    if (range_maximum_input) typed.maximum = range_maximum_input->value();
    typed.log = log_scale_button && log_scale_button->value();
    return field_range_choice(typed, range_typed_kind, output_kind, window_run.figures.geometry);
}

void choose_range(Fl_Widget* widget, void*) {
    // "Manual" starts from the range in use, which the two inputs show, in
    // the unit of the field shown now.
    if (widget == range_mode_choice && range_mode_choice->value() == RangeManual)
        range_typed_kind = display_image.output_kind;
    refresh_display();
}

void type_range(Fl_Widget*, void*) {
    if (!range_minimum_input || !range_maximum_input) return;
    if (!manual_range_usable(range_minimum_input->value(), range_maximum_input->value())) {
        log_error("Error! The range's Min (%g) must be below its Max (%g).", range_minimum_input->value(),
                  range_maximum_input->value());
        // The range in use stays, and the inputs show it again.
        if (color_legend && color_legend->shown()) {
            range_minimum_input->value(color_legend->scale().minimum);
            range_maximum_input->value(color_legend->scale().maximum);
        }
        return;
    }
    range_typed_kind = display_image.output_kind;
    refresh_display();
}

FigureSettings figure_settings_from_widgets() {
    FigureSettings settings;
    const double limit = density_limit_input ? density_limit_input->value() : 0.0;
    settings.density_limit = std::isfinite(limit) && limit > 0 ? limit : 0.0;
    return settings;
}

void update_result_views() {
    const bool shown = result_rendered();
    if (color_legend) {
        if (!shown) {
            color_legend->clear();
        } else {
            const DisplayImage& d = display_image;
            const LegendScale scale = display_legend(d, window_run.figures.geometry);
            if (scale.pair) {
                const int size = color_legend->horizontal()
                                     ? std::max(color_legend->h() - 8, 8)
                                     : std::max(std::min(color_legend->w() - 50, color_legend->bar_length() - 16), 8);
                color_legend->set(scale, legend_pair_key(d, size), size);
            } else {
                color_legend->set(scale, legend_bar_colours(d, color_legend->bar_length()));
            }
        }
    }
    // Typed ends belong to the field they were typed for: another field
    // starts from its full range.
    if (range_mode_choice && range_mode_choice->value() == RangeManual &&
        range_typed_kind != display_image.output_kind)
        range_mode_choice->value(RangeFull);
    const bool manual = range_mode_choice && range_mode_choice->value() == RangeManual;
    const bool pair = display_image.colormap == ColormapPair;
    for (Fl_Widget* input :
         {static_cast<Fl_Widget*>(range_minimum_input), static_cast<Fl_Widget*>(range_maximum_input)})
        set_active(input, shown && manual && !pair);
    set_active(range_mode_choice, shown && !pair);
    set_active(log_scale_button, shown && output_kind_allows_log(display_image.output_kind));
    if (shown && !manual && range_minimum_input && range_maximum_input && color_legend) {
        // Not typed: they show the range in use.
        range_minimum_input->value(color_legend->scale().minimum);
        range_maximum_input->value(color_legend->scale().maximum);
    }
    if (Fl_Marked_Image_Display* view = marked_output_view()) {
        std::vector<Fl_Marked_Image_Display::Marker> markers;
        if (shown)
            for (const Hotspot& h : window_run.figures.hotspots.spots)
                markers.push_back({h.column, h.row});
        view->markers(markers);
        view->show_markers(!hotspot_markers_button || hotspot_markers_button->value());
    }
    set_active(save_legend_image_button, shown);
    set_active(save_report_button, shown);
}

void toggle_hotspot_markers(Fl_Widget*, void*) {
    if (Fl_Marked_Image_Display* view = marked_output_view())
        view->show_markers(!hotspot_markers_button || hotspot_markers_button->value());
}

namespace {

// Asks for the name of a file to save the shown result in; false when the
// user cancels, or (logged) when no result is shown.
bool choose_result_file(const char* title, const char* pattern, std::string& name) {
    const char* chosen = choose_file(title, pattern, nullptr);
    if (!chosen) return false;
    name = chosen;
    if (result_rendered()) return true;
    log_error("Error! Save %s failed: %s", name.c_str(), "no result is shown");
    return false;
}

} // namespace

// Asks for a name and writes the picture with its legend as PNG (".png" is
// added as "Save image" adds it).
void save_legend_image_command(Fl_Widget*, void*) {
    std::string name;
    if (!choose_result_file("Save image with legend as", "png (*.png)", name)) return;
    fl_cursor(FL_CURSOR_WAIT, FL_BLACK, FL_WHITE);
    const bool markers = hotspot_markers_button && hotspot_markers_button->value();
    std::string error;
    const int result = write_legend_picture_file(display_image, window_run, input_image_path(), markers,
                                                 png_file_name(name.c_str()), &error);
    fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
    if (result != 0)
        log_error("Error! Save %s failed: %s", name.c_str(),
                  result == -1 ? error.c_str() : std::strerror(result));
}
// The lines of the computation log, first to last.
std::vector<std::string> log_lines_of(const ComputationLog* log) {
    std::vector<std::string> lines;
    if (!log || !log->view) return lines;
    const int count = std::min(log->line_count, log->view->size());
    for (int i = 1; i <= count; ++i) {
        const char* text = log->view->text(i);
        lines.emplace_back(text ? text : "");
    }
    return lines;
}

// Asks for a name and writes the HTML report of the last run (".html" is
// added to a name without it). The map shows the current density in the
// chosen colour scale, whatever the Output page shows; the page's picture is
// rendered again afterwards.
void save_report_command(Fl_Widget*, void*) {
    std::string name;
    if (!choose_result_file("Save report as", "html (*.html)", name)) return;
    fl_cursor(FL_CURSOR_WAIT, FL_BLACK, FL_WHITE);
    ReportInput report = report_input_of_last_run(window_state, window_run, input_image_path());
    std::string error = "no result is shown";
    const int shown_kind = display_image.output_kind;
    display_image.range_choice = chosen_range(OutputCurrentDensity);
    if (render_result(window_state, window_run.figures, OutputCurrentDensity,
                      colormap_choice ? colormap_choice->value() : ColormapDefault)) {
        const bool markers = !hotspot_markers_button || hotspot_markers_button->value();
        report.map = compose_legend_picture(
            legend_picture_of_display(display_image, window_run, report.image_path, markers), &error);
    }
    report.log = log_lines_of(computation_log);
    report.created = local_time_text(std::time(nullptr));
    // The Output page shows its own choice again before anything can draw.
    display_image.output_kind = shown_kind;
    refresh_display();

    const std::string path = html_file_name(name);
    const int result = report.map.width > 0 ? write_text_file(path, report_html(report)) : -1;
    fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
    if (result != 0)
        log_error("Error! Save %s failed: %s", name.c_str(),
                  result == -1 ? error.c_str() : std::strerror(result));
}
