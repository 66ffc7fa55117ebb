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
#include <FL/Fl_Group.H>
#include <FL/Fl_Value_Output.H>

#include <cstdio>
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

// The input view after a load that released the previous image and kept
// nothing it could show: no image, so it neither draws the released one nor
// reads a refused one, and no pointer callbacks (the view sends none without
// an image).
void clear_input_view() {
    if (!input_view) return;
    input_view->image(nullptr);
    input_view->update_scrollbars();
    input_view->redraw();
}

bool file_is_readable(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

} // namespace

// Asks for a 24-bit BMP or PNG and shows it in the input view.
void open_input_image(Fl_Widget*, void*) {
    const char* chosen = choose_file("Image file", "*.bmp\t*.png", nullptr);
    if (!chosen) return;
    const std::string path = chosen; // the chooser's text lives only until its next call
    open_image_file(path.c_str());
}

void open_image_file(const char* path_text) {
    const std::string path = path_text ? path_text : "";

    // Nothing of the previous image may be checked, analysed or shown as a
    // result until the new one has been checked and analysed: the grid and
    // the results still have the previous image's size. The save buttons
    // wait for the next render: a Check of a larger image frees the result
    // array the last render recorded.
    deactivate(check_button);
    deactivate(analyze_button);
    deactivate(output_tab);
    deactivate(show_button);
    deactivate(save_image_button);
    deactivate(save_data_button);

    // A file that cannot be read is reported by the loader before anything
    // else happens; the wait cursor is for the decode.
    const bool readable = file_is_readable(path.c_str());
    if (readable) fl_cursor(FL_CURSOR_WAIT, FL_BLACK, FL_WHITE);
    const int loaded = load_input_image(path.c_str());
    if (loaded == ImageLoaded) {
        if (input_view) {
            input_view->image(input_image);
            input_view->scale(1.0f);
            input_view->set_mouse_callback(record_pointer_color);
            input_view->mouse_callback_enabled = true;
        }
        if (output_view) {
            output_view->mouse_callback_enabled = true;
            output_view->set_mouse_callback(probe_output_pixel);
        }
        activate(check_button);
    } else if (loaded != ImageCannotOpen) {
        // The loader released the image the view was showing.
        clear_input_view();
    }
    if (readable) fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
}

// Brings the Output page to the front and renders the chosen result.
void show_results(Fl_Widget*, void*) {
    if (analyze_tab) analyze_tab->hide();
    if (output_tab) output_tab->show();
    refresh_display();
}

// Renders the chosen result field with the chosen colour scale.
void refresh_display(Fl_Widget*, void*) {
    fl_cursor(FL_CURSOR_WAIT, FL_BLACK, FL_WHITE);

    // The allocation deletes the picture the view shows; the view gets the
    // new one (or none) before anything can draw it.
    const bool allocated = allocate_display_image() == 0;
    display_image.colormap = colormap_choice ? colormap_choice->value() : -1;
    // Refused (null) when there are no results or they belong to an image of
    // another size; nothing is rendered then.
    Fl_RGB_Image* picture = allocated ? render_display_image() : nullptr;

    if (output_view) {
        output_view->image(picture);
        const float scale = output_view->scale();
        output_view->scale(scale == 0 ? 1.0f : scale);
    }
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

// Takes the chosen result field and renders it.
void select_output_kind(Fl_Widget*, void*) {
    display_image.output_kind = output_kind_choice ? output_kind_choice->value() : -1;
    refresh_display();
}

// Shows the values of the result cell under the pointer.
void probe_output_pixel(int x, int y) {
    unsigned char rgb[3];
    if (read_display_pixel(x, y, &rgb[0], &rgb[1], &rgb[2]) != 0) return;
    for (int i = 0; i < 3; ++i) show_value(pixel_rgb_outputs[i], rgb[i]);

    // value_at answers HUGE_VAL without the result arrays and for pixels
    // outside the current image or the grid of the last Check, which may
    // differ from the picture until the next run; it never reads outside.
    show_value(total_current_output, value_at(x, y, FieldCurrentMagnitude));
    show_value(x_current_output, value_at(x, y, FieldCurrentX));
    show_value(y_current_output, value_at(x, y, FieldCurrentY));
    show_value(pixel_voltage_output, value_at(x, y, FieldVoltage));
}
