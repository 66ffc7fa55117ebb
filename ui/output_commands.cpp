#include "ui/commands.h"

// fl_draw.H brings in the X headers, whose Colormap type would clash with the
// renderer's Colormap enumeration; the X one is renamed while they are read.
#define Colormap XColormap
#include <FL/fl_draw.H>
#undef Colormap

#include "engine/messages.h"
#include "engine/simulation_state.h"
#include "render/image_loading.h"
#include "render/image_view.h"
#include "render/rendering.h"
#include "ui/file_chooser.h"
#include "ui/windows.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <FL/filename.H>

#include <cmath>
#include <limits>
#include <string>

namespace {

void activate(Fl_Widget* widget) {
    if (widget) widget->activate();
}

void deactivate(Fl_Widget* widget) {
    if (widget) widget->deactivate();
}

void show_value(Fl_Value_Output* output, double value) {
    if (output) output->value(value);
}

// Empties every probe read-out: the values they showed belong to a picture
// that is no longer shown.
void clear_probe() {
    const double none = std::numeric_limits<double>::quiet_NaN();
    for (Fl_Value_Output* output : pixel_rgb_outputs)
        show_value(output, none);
    Fl_Value_Output* const values[] = {total_current_output, x_current_output, y_current_output,
                                       pixel_voltage_output, current_density_output};
    for (Fl_Value_Output* output : values)
        show_value(output, none);
    for (Fl_Output* output : {probe_pixel_output, probe_position_output})
        if (output) output->value("");
}

// "Tavelin — " and the file's name, without its folder; a title given with
// the toolkit's -title option is left as the user chose it.
void name_image_in_title(const std::string& path) {
    if (!main_window || !main_window->label()) return;
    const std::string current = main_window->label();
    const std::string program = "Tavelin";
    const std::string prefix = program + " \xe2\x80\x94 ";
    if (current != program && current.compare(0, prefix.size(), prefix) != 0) return;
    const std::string title = prefix + fl_filename_name(path.c_str());
    main_window->copy_label(title.c_str());
}

} // namespace

// Nothing of the previous image may be checked, analysed or shown as a
// result until the new one has been checked and analysed: the grid and the
// results still have the previous image's size. The save buttons wait for the
// next render: a Check of a larger image frees the result array the last
// render recorded.
void leave_previous_image() {
    deactivate(check_button);
    deactivate(analyze_button);
    deactivate(output_tab);
    deactivate(show_button);
    deactivate(save_image_button);
    deactivate(save_data_button);
}

// Asks for a 24-bit BMP or PNG and shows it in the input view.
void open_input_image(Fl_Widget*, void*) {
    // Both formats at first; each alone is the next filter of the dialog.
    const char* chosen = choose_file("Image file", "Images (*.{bmp,png})\tBMP (*.bmp)\tPNG (*.png)", nullptr);
    if (!chosen) return;
    const std::string path = chosen; // the chooser's text lives only until its next call
    open_image_file(path.c_str());
}

// A file that is not accepted changes nothing: the previous image stays
// shown, checked and analysed, with its results, and the title still names it.
void open_image_file(const char* path_text) {
    const std::string path = path_text ? path_text : "";
    fl_cursor(FL_CURSOR_WAIT, FL_BLACK, FL_WHITE);
    const int loaded = load_input_image(path.c_str(), input_image, window_state);
    if (loaded == ImageLoaded) {
        input_image_file = path;
        leave_previous_image();
        forget_pad_marks();
        name_image_in_title(path);
        // Opened from another page (its key works everywhere): the new image
        // comes to the front, and the previous image's results, which no
        // longer belong to the open image, leave it.
        bring_to_front(input_tab);
        if (input_view) {
            input_view->image(make_input_picture(input_image));
            input_view->scale(1.0f);
            input_view->set_mouse_callback(record_pointer_color);
            input_view->mouse_callback_enabled = true;
        }
        if (output_view) {
            output_view->mouse_callback_enabled = true;
            output_view->set_mouse_callback(probe_output_pixel);
        }
        activate(check_button);
    }
    fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
}

// Brings the Output page to the front and renders the chosen result.
void show_results(Fl_Widget*, void*) {
    bring_to_front(output_tab);
    refresh_display();
}

// Renders the chosen result field with the chosen colour scale.
void refresh_display(Fl_Widget*, void*) {
    fl_cursor(FL_CURSOR_WAIT, FL_BLACK, FL_WHITE);

    // The allocation deletes the picture the view shows; the view gets the
    // new one (or none) before anything can draw it.
    const bool allocated = allocate_display_image(window_state) == 0;
    display_image.colormap = colormap_choice ? colormap_choice->value() : -1;
    display_image.range_choice = chosen_range(display_image.output_kind);
    // Refused (null) when there are no results or they belong to an image of
    // another size; nothing is rendered then.
    Fl_RGB_Image* picture = allocated ? render_display_image(window_state, window_run.figures) : nullptr;

    if (output_view) {
        output_view->image(picture);
        const float scale = output_view->scale();
        output_view->scale(scale == 0 ? 1.0f : scale);
    }
    update_result_views();
    // Whatever the probe showed was read from the picture this one replaces.
    clear_probe();
    if (picture) {
        activate(save_image_button);
        activate(save_data_button);
    } else {
        // Nothing to save.
        deactivate(save_image_button);
        deactivate(save_data_button);
        if (!allocated) log_error("Error! Not enough memory to show the result.");
    }

    fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
}

void show_new_results(void*) {
    if (output_tab && output_tab->visible()) refresh_display();
}

// Takes the chosen result field and renders it.
void select_output_kind(Fl_Widget*, void*) {
    display_image.output_kind = output_kind_choice ? output_kind_choice->value() : -1;
    refresh_display();
}

// Shows the values of the result cell under the pointer, where it is, and
// its current density.
void probe_output_pixel(int x, int y) {
    unsigned char rgb[3];
    if (read_display_pixel(display_image, x, y, &rgb[0], &rgb[1], &rgb[2]) != 0) return;
    for (int i = 0; i < 3; ++i) show_value(pixel_rgb_outputs[i], rgb[i]);

    // value_at answers HUGE_VAL without the result arrays and for pixels
    // outside the current image or the grid of the last Check, which may
    // differ from the picture until the next run; it never reads outside.
    const double current = value_at(window_state, x, y, FieldCurrentMagnitude);
    show_value(total_current_output, current);
    show_value(x_current_output, value_at(window_state, x, y, FieldCurrentX));
    show_value(y_current_output, value_at(window_state, x, y, FieldCurrentY));
    show_value(pixel_voltage_output, value_at(window_state, x, y, FieldVoltage));

    // The pixel sizes and the thickness of the run, as the run report's peak
    // current density takes them: the inputs may have been edited since.
    const double dx_m = window_state.pixel_width;
    const double dy_m = window_state.pixel_height;
    const double section_m2 = dx_m * window_state.layer_thickness;
    const bool density_defined = section_m2 > 0 && std::isfinite(current);
    show_value(current_density_output,
               density_defined ? current / section_m2 * 1e-6 : std::numeric_limits<double>::quiet_NaN());

    char text[64];
    if (probe_pixel_output) {
        std::snprintf(text, sizeof text, "%d, %d", x, y);
        probe_pixel_output->value(text);
    }
    if (probe_position_output) {
        // "; " between the two: the user's decimal separator may be a comma.
        std::snprintf(text, sizeof text, "%.3f; %.3f", (x + 0.5) * dx_m * 1e3, (y + 0.5) * dy_m * 1e3);
        probe_position_output->value(text);
    }
}
