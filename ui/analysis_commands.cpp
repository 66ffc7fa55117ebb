#include "ui/commands.h"

#include "engine/analysis.h"
#include "engine/check.h"
#include "engine/messages.h"
#include "engine/result_figures.h"
#include "engine/worker.h"
#include "settings/run_settings.h"
#include "ui/windows.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <FL/fl_draw.H>

#include <cstdint>

namespace {

// The swatch colour as the engine compares colours: 0xRRGGBB00. Clearing the
// low byte makes an indexed colour (FL_BLACK and friends) read as black.
std::uint32_t swatch_colour(const Fl_Box* swatch) {
    return swatch ? static_cast<std::uint32_t>(swatch->color()) & 0xFFFFFF00u : 0u;
}

void activate(Fl_Widget* widget) {
    if (widget) widget->activate();
}

void deactivate(Fl_Widget* widget) {
    if (widget) widget->deactivate();
}

// Every handle below exists once the windows are built; a missing one reads 0.
double value_of(const Fl_Valuator* input) { return input ? input->value() : 0.0; }
double value_of(const Fl_Spinner* spinner) { return spinner ? spinner->value() : 0.0; }

// The settings of a run as the widgets show them. The colours, the colormap
// and the output kind are read by Check and Show, not by the analysis.
AnalysisSettings settings_from_widgets() {
    RunSettings settings{};
    settings.threads = value_of(threads_spinner);
    settings.thickness_index = thickness_choice ? thickness_choice->value() : -1;
    settings.max_iterations = value_of(max_iterations_input);
    settings.cutoff = value_of(cutoff_input);
    settings.voltage = value_of(voltage_input);
    settings.supply_current = value_of(supply_current_input);
    settings.pixel_x_um = value_of(pixel_x_input);
    settings.pixel_y_um = value_of(pixel_y_input);
    settings.temperature_c = value_of(temperature_output);
    const int solver = solver_choice ? solver_choice->value() : 0;
    if (solver > 0 && solver < solver_kind_count) settings.solver = static_cast<SolverKind>(solver);

    const Fl_Value_Input* conductivity[4] = {material1_conductivity, material2_conductivity, material3_conductivity,
                                             material4_conductivity};
    const Fl_Choice* chooser[4] = {material1_choice, material2_choice, material3_choice, material4_choice};
    for (int k = 0; k < 4; ++k) {
        settings.conductivity[k] = value_of(conductivity[k]);
        // No selection reads as the blank last row.
        settings.preset_row[k] = chooser[k] ? chooser[k]->value() : -1;
    }
    return analysis_settings(settings);
}

void abort_run() {
    // The button stays inactive until the worker hands the controls back.
    deactivate(analyze_button);
    log_message_locked("Aborting...");
    abort_analysis();
}

void start_run() {
    // The inputs of the run and the readers of its results stay off while the
    // parameters are taken; the worker gives the rest back when the run ends.
    Fl_Widget* const held[] = {thickness_choice, max_iterations_input, cutoff_input,  show_button,    analyze_button,
                               save_log_button,  input_tab,            output_tab,    threads_spinner,
                               save_legend_image_button, save_report_button};
    for (Fl_Widget* widget : held) deactivate(widget);

    AnalysisSettings settings = settings_from_widgets();
    settings.figures = figure_settings_from_widgets();
    window_run.analysis = prepare_analysis(window_state, settings);
    request_analysis();

    // The run has copied these; editing them now changes nothing in it.
    Fl_Widget* const released[] = {thickness_choice, max_iterations_input, cutoff_input, threads_spinner};
    for (Fl_Widget* widget : released) activate(widget);
}

} // namespace

// Classifies the input image by the swatch colours and reports the counts.
void check_command(Fl_Widget*, void*) {
    deactivate(analyze_button);
    fl_cursor(FL_CURSOR_WAIT, FL_BLACK, FL_WHITE);

    std::uint32_t colours[material_slot_count];
    for (int slot = 0; slot < material_slot_count; ++slot) colours[slot] = swatch_colour(slot_swatch(slot));
    if (run_image_check(window_state, colours) == 0) activate(analyze_button);

    // Whatever the outcome, the Analyze page comes to the front.
    bring_to_front(analyze_tab);
    fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
}

// Starts an analysis, or aborts the one that runs.
void analyze_command(Fl_Widget*, void*) {
    if (handshake.analysis_running.load() == 1)
        abort_run();
    else
        start_run();
}
