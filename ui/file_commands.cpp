// The six file commands of the main window: the result as a data grid and as
// a PNG, the settings as a configuration file, and the log under a chosen or
// a timestamped name. Each asks for its file with choose_file, and reports a
// failure with "Error! ..." in the log and an alert box.
#include "ui/commands.h"

// fl_draw.H brings in the X headers, whose Colormap type would clash with the
// renderer's Colormap enumeration; the X one is renamed while they are read.
#define Colormap XColormap
#include <FL/fl_draw.H>
#undef Colormap

#include "engine/messages.h"
#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "imaging/image_file.h"
#include "io/computation_log.h"
#include "io/files.h"
#include "render/image_loading.h"
#include "render/rendering.h"
#include "settings/configuration.h"
#include "ui/close_guard.h"
#include "ui/file_chooser.h"
#include "ui/presets.h"
#include "ui/question_dialog.h"
#include "ui/windows.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

namespace {

void show_wait_cursor() { fl_cursor(FL_CURSOR_WAIT, FL_BLACK, FL_WHITE); }
void show_default_cursor() { fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE); }

// Text of a writer's result: the C library's text of an error number, and a
// readable one for -1 (nothing to write) instead of "Unknown error -1".
std::string failure_text(int result) {
    if (result == -1) return "nothing to write";
    return std::strerror(result);
}

// The chosen path, copied at once: the chooser's text lives only until its next call.
bool ask_for_file(const char* title, const char* filter, const char* preset, std::string* path) {
    const char* chosen = choose_file(title, filter, preset);
    if (!chosen) return false;
    *path = chosen;
    return true;
}

// True when the field of the last render is one of the current result arrays
// and the picture has the size of the current grid's interior. A Check on an
// image of another size resizes the grid (and may replace the arrays) without
// rendering again; the old field must then not be read with the new size.
bool shown_field_fits_grid() {
    const double* field = display_image.source_field;
    const SimulationState& s = window_state;
    const ResultFigures& f = window_run.figures;
    const bool power = f.valid && !f.power_density.empty() && field == f.power_density.data() &&
                       f.power_density.size() == static_cast<std::size_t>(s.grid.cell_count);
    const bool current = field == s.current_magnitude || field == s.current_x || field == s.current_y ||
                         field == s.voltage || power;
    return current && display_image.width == s.grid.grid_width - 2 &&
           display_image.height == s.grid.grid_height - 2;
}

// True when target is the file the open input image was read from (the same
// file under any name: device and inode are compared, not paths).
bool is_open_input_image(const struct stat& target) {
    if (input_image.pixels.empty() || !window_state.input_pixels || input_image_file.empty()) return false;
    struct stat input;
    if (stat(input_image_file.c_str(), &input) != 0) return false;
    return input.st_dev == target.st_dev && input.st_ino == target.st_ino;
}

// Whether a save may write path: never over the open input image (refused
// with an error), and over any other existing file only when the user agrees
// to replace it. A path that does not exist yet (or cannot be looked at) is
// left to the writer, which reports what goes wrong.
bool may_write(const std::string& path) {
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || S_ISDIR(target.st_mode)) return true;
    if (is_open_input_image(target)) {
        log_error("Error! Save %s failed: %s", path.c_str(),
                  "it is the open input image; choose another name");
        return false;
    }
    const std::string question = path + " already exists. Replace it?";
    return ask_question("Replace file", question.c_str(), "Cancel", "Replace");
}

double value_of(const Fl_Value_Input* input) { return input ? input->value() : 0.0; }

int chosen_item(const Fl_Choice* chooser) { return chooser ? chooser->value() : -1; }

void set_value(Fl_Value_Input* input, double value) {
    if (input) input->value(value);
}

// Selects item index without running the chooser's action: -1 clears the
// selection, an index outside the menu leaves the chooser as it was.
void select_item(Fl_Choice* chooser, int index) {
    if (!chooser) return;
    if (index == -1) {
        chooser->value(static_cast<const Fl_Menu_Item*>(nullptr));
        chooser->redraw();
    } else if (index >= 0 && index < chooser->size() - 1) {
        chooser->value(index);
    }
}

} // namespace

// Writes the shown result field as a text grid.
void save_data_command(Fl_Widget*, void*) {
    std::string path;
    if (!ask_for_file("Save current density as", "dat (*.dat)", nullptr, &path)) return;
    if (!may_write(path)) return;
    show_wait_cursor();
    if (display_image.source_field && !shown_field_fits_grid()) {
        log_error("Error! Save %s failed: %s", path.c_str(),
                  "the shown result does not belong to the checked image");
    } else {
        const int result = write_data_file(path.c_str(), display_image.source_field,
                                           window_state.grid.grid_width, window_state.grid.grid_height);
        if (result != 0)
            log_error("Error! Save %s failed: %s", path.c_str(), failure_text(result).c_str());
        else
            note_results_saved();
    }
    show_default_cursor();
}

// Writes the rendered picture as a PNG file; ".png" is added unless the name
// already ends in exactly that.
void save_image_command(Fl_Widget*, void*) {
    std::string chosen;
    if (!ask_for_file("Save Image As", "png (*.png)", nullptr, &chosen)) return;
    const std::string name = png_file_name(chosen.c_str());
    if (!may_write(name)) return;
    show_wait_cursor();
    const int result = write_png_file(name.c_str(), display_image.pixels, display_image.width, display_image.height);
    show_default_cursor();
    if (result != 0)
        log_error("Error! Save %s failed: %s", chosen.c_str(), failure_text(result).c_str());
    else
        note_results_saved();
}

// Writes the settings to a configuration file.
void save_config_command(Fl_Widget*, void*) {
    std::string path;
    if (!ask_for_file("Save configuration file as", "cfg (*.cfg)", nullptr, &path)) return;
    if (!may_write(path)) return;
    show_wait_cursor();
    ConfigurationValues values = {};
    values.voltage = value_of(voltage_input);
    values.conductivity[0] = value_of(material1_conductivity);
    values.conductivity[1] = value_of(material2_conductivity);
    values.conductivity[2] = value_of(material3_conductivity);
    values.conductivity[3] = value_of(material4_conductivity);
    values.thickness_index = chosen_item(thickness_choice);
    values.threads = threads_spinner ? threads_spinner->value() : 0.0;
    values.max_iterations = value_of(max_iterations_input);
    values.cutoff = value_of(cutoff_input);
    values.colormap_index = chosen_item(colormap_choice);
    values.pixel_x = value_of(pixel_x_input);
    values.pixel_y = value_of(pixel_y_input);
    const int result = write_configuration_file(path.c_str(), values);
    if (result != 0) log_error("Error! Save %s failed: %s", path.c_str(), failure_text(result).c_str());
    show_default_cursor();
}

// Loads the settings from a configuration file. The file is taken only as a
// whole: one that cannot be read or is not a usable configuration is reported
// and changes no widget. Nothing is recomputed or rendered.
void open_config_command(Fl_Widget*, void*) {
    std::string path;
    if (!ask_for_file("Open configuration file", "cfg (*.cfg)", nullptr, &path)) return;
    show_wait_cursor();
    ConfigurationValues values = {};
    std::string error;
    if (read_configuration_file(path.c_str(), values, error) != ConfigurationRead) {
        log_error("%s", error.c_str());
        show_default_cursor();
        return;
    }
    set_value(voltage_input, values.voltage);
    Fl_Value_Input* const conductivities[4] = {material1_conductivity, material2_conductivity,
                                               material3_conductivity, material4_conductivity};
    Fl_Choice* const choosers[4] = {material1_choice, material2_choice, material3_choice, material4_choice};
    for (int i = 0; i < 4; ++i) {
        set_value(conductivities[i], values.conductivity[i]);
        match_preset(conductivities[i], choosers[i]);
    }
    select_item(thickness_choice, values.thickness_index);
    // Not clamped to the spinner's range; the reader keeps the count within
    // int, so the spinner's "%.0f" text stays short.
    if (threads_spinner) threads_spinner->value(values.threads);
    set_value(max_iterations_input, values.max_iterations);
    set_value(cutoff_input, values.cutoff);
    select_item(colormap_choice, values.colormap_index);
    set_value(pixel_x_input, values.pixel_x);
    set_value(pixel_y_input, values.pixel_y);
    show_default_cursor();
}

// Writes the log under a chosen name, then names the file in the log.
void save_log_command(Fl_Widget*, void*) {
    std::string path;
    if (!ask_for_file("Save log file as", "log (*.log)", "vesko.log", &path)) return;
    if (!may_write(path)) return;
    show_wait_cursor();
    const int result = save_log_file(computation_log, path.c_str());
    if (result != 0) {
        log_error("Error! Save %s failed: %s", path.c_str(), failure_text(result).c_str());
    } else {
        log_message("Log file save name:");
        log_message("%s", path.c_str());
        log_message("%s", "");
    }
    show_default_cursor();
}

// Writes the log under a name made from the local date and time, in the
// current directory. The heading is logged first, so the file ends with it.
void quick_save_command(Fl_Widget*, void*) {
    log_message("Log file save name:");
    const char* name = quick_save_log(computation_log, std::time(nullptr));
    if (!name) {
        log_message("!File write failed.");
        return;
    }
    log_message("%s", name);
    log_message("%s", "");
}
