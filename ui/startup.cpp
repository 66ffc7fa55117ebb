#include "ui/startup.h"

#include "engine/gui_hooks.h"
#include "engine/messages.h"
#include "engine/worker.h"
#include "io/computation_log.h"
#include "render/image_view.h"
#include "settings/startup_defaults.h"
#include "ui/close_guard.h"
#include "ui/commands.h"
#include "ui/material_windows.h"
#include "ui/presets.h"
#include "ui/windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Icon.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>

#include <cstdint>
#include <pthread.h>

namespace {

void toolkit_lock() { Fl::lock(); }
void toolkit_unlock() { Fl::unlock(); }

// The widget hooks run on the worker with the toolkit lock already held.
void wake(Fl_Widget* widget) { Fl::awake(static_cast<void*>(widget)); }

void progress_start(double maximum) {
    if (!progress_bar) return;
    progress_bar->minimum(0);
    progress_bar->maximum(static_cast<float>(maximum));
    progress_bar->value(0);
    wake(progress_bar);
}

void progress_value(double value) {
    if (!progress_bar) return;
    progress_bar->value(static_cast<float>(value));
    wake(progress_bar);
}

// The bar keeps its "Activity" label for the whole session.
void progress_reset() {
    if (!progress_bar) return;
    progress_bar->value(0);
    wake(progress_bar);
}

void activate_and_wake(Fl_Widget* widget) {
    if (!widget) return;
    widget->activate();
    wake(widget);
}

void set_analyze_label(const char* label) {
    if (analyze_button) analyze_button->label(label);
}

void run_started() {
    set_analyze_label("Abort");
    activate_and_wake(analyze_button);
    if (show_button) wake(show_button);
}

void run_succeeded() {
    note_new_results();
    Fl::awake(show_new_results, nullptr); // on the GUI thread
    activate_and_wake(output_tab);
    activate_and_wake(show_button);
}

void run_ended() {
    // A multigrid run whose runtime could not be started leaves the chooser without that item.
    refresh_solver_choice();
    activate_and_wake(check_button);
    set_analyze_label("Analyze");
    activate_and_wake(analyze_button);
    activate_and_wake(save_log_button);
    activate_and_wake(input_tab);
}

} // namespace

void install_gui_hooks() {
    gui_hooks.lock = toolkit_lock;
    gui_hooks.unlock = toolkit_unlock;
    gui_hooks.progress_start = progress_start;
    gui_hooks.progress_value = progress_value;
    gui_hooks.progress_reset = progress_reset;
    gui_hooks.run_started = run_started;
    gui_hooks.run_succeeded = run_succeeded;
    gui_hooks.run_ended = run_ended;
}

void on_main_window_close(Fl_Widget*, void*) {
    // Escape, or the user keeps the window for the run or its results.
    if (!main_window_may_close()) return;
    announce_program_end();
    // This callback runs with the toolkit lock held. Release it before the
    // thread ends, so a worker that still reports can never wait on it forever.
    Fl::unlock();
    pthread_exit(nullptr);
}

namespace {

// Chooser selections made at start-up; each runs the chooser's own handler
// as if the user had chosen the item.
void select_initial_item(Fl_Choice* chooser, int index) {
    chooser->value(index);
    chooser->do_callback();
}

} // namespace

Fl_Double_Window* build_user_interface() {
    // Unless the command line chose another scheme (-scheme).
    if (!Fl::scheme()) Fl::scheme("plastic");
    Fl_File_Icon::load_system_icons();
    Fl::get_system_colors();
    Fl::visual(FL_RGB);
    fill_display_gamma();
    // No image readers of the toolkit are registered: input images are
    // decoded by the program's own decoder, and nothing else reads images.
    fill_preset_menu();

    make_main_window();
    make_about_window();
    make_source_window();
    make_sink_window();
    make_substrate_window();
    make_material1_window();
    make_materials_window();

    about_window->set_modal();
    set_toolkit_line();
    make_config_panel();
    config_panel->set_modal();

    install_gui_hooks();
    main_window->callback(on_main_window_close);
    main_window->position(0, 0);

    log_browser->has_scrollbar(Fl_Browser_::VERTICAL_ALWAYS);
    install_computation_log(log_browser);
    threads_spinner->value(log_banner());

    for (int slot = 0; slot < material_slot_count; ++slot) {
        const std::uint32_t rgb = startup_material_colours[slot];
        slot_swatch(slot)->color(swatch_color(rgb >> 24, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF));
    }
    // Rebuilds the source colour from red 0 and refreshes every definition window.
    color_inputs[SlotSource][0]->value(0);
    color_inputs[SlotSource][0]->do_callback();

    thickness_choice->value(default_copper_weight); // no handler of its own
    Fl_Choice* const material_choices[4] = {material1_choice, material2_choice, material3_choice, material4_choice};
    for (int k = 0; k < 4; ++k) select_initial_item(material_choices[k], startup_material_presets[k]);

    // Only the range: a larger OpenMP maximum stays shown until the user changes it.
    threads_spinner->range(1, 16);

    main_window->icon(application_icon());
    return main_window;
}

namespace {

// The image named on the command line, opened from the event loop once the
// window is up, so an error's alert box has the window behind it.
void open_named_image(void* path) { open_image_file(static_cast<const char*>(path)); }

} // namespace

void* gui_thread(void* args) {
    ProgramArguments* arguments = static_cast<ProgramArguments*>(args);
    build_user_interface();
    // With the process's arguments, so the toolkit's standard options apply.
    main_window->show(arguments->argc, arguments->argv);
    if (arguments->open_path) Fl::add_timeout(0.0, open_named_image, const_cast<char*>(arguments->open_path));
    Fl::lock();
    Fl::run();
    return nullptr;
}
