// The configuration panel (solver settings and the pixel height) and the
// about window. Both are modal and are only shown and hidden after start-up.
#include "settings/startup_defaults.h"
#include "ui/windows.h"

#include "engine/messages.h"
#include "engine/multigrid_runtime.h"
#include "engine/solver_choice.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Value_Input.H>

#include <cstdio>

// Builds two FLTK windows and publishes the widgets the rest of the program reads or switches
// through global handles, which stay null until their builder has run. Start-up values are copied
// into the inputs while the panel is built, and closing a window only hides it, so its widgets
// keep their contents. refresh_solver_choice runs at the end of the chooser's set-up and again
// when a run ends. set_toolkit_line fills a box that make_about_window leaves without text, so it
// has to follow that builder.
Fl_Double_Window* config_panel = nullptr;
Fl_Value_Input* cutoff_input = nullptr;
Fl_Value_Input* max_iterations_input = nullptr;
Fl_Value_Input* pixel_y_input = nullptr;
Fl_Choice* solver_choice = nullptr;
Fl_Value_Input* density_limit_input = nullptr;
Fl_Value_Input* supply_current_input = nullptr;

Fl_Double_Window* about_window = nullptr;
Fl_Box* toolkit_line = nullptr;

namespace {

// window() finds the enclosing window even when the button sits inside nested groups.
void hide_own_window(Fl_Widget* button, void*) {
    if (Fl_Window* window = button->window()) window->hide();
}

// FLTK adds a new widget to the group currently open, so call this between a group's constructor
// and its end().
Fl_Value_Input* solver_input(int x, int y, const char* label) {
    Fl_Value_Input* input = new Fl_Value_Input(x, y, 120, 24, label);
    input->align(FL_ALIGN_TOP_LEFT);
    input->labelsize(12);
    input->textfont(FL_COURIER);
    input->textsize(12);
    return input;
}

Fl_Box* about_line(int y, const char* text) { return new Fl_Box(25, y, 190, 25, text); }

} // namespace

Fl_Double_Window* make_config_panel() {
    config_panel = new Fl_Double_Window(386, 398, "Configuration Settings");

    Fl_Tabs* tabs = new Fl_Tabs(25, 25, 340, 315);
    Fl_Group* page = new Fl_Group(40, 55, 325, 270, "Panel 1");
    new Fl_Box(135, 69, 30, 16, "Field Solver Accuracy Control");

    // No range or step: shown with the toolkit's "%g".
    cutoff_input = solver_input(80, 111, "Cutoff");
    cutoff_input->value(startup_cutoff);

    max_iterations_input = solver_input(80, 171, "Max. iterations");
    // The range guides dragging; FLTK does not clamp typed numbers or value() calls to it.
    max_iterations_input->range(1, 50000);
    max_iterations_input->step(1);
    max_iterations_input->value(startup_max_iterations);

    pixel_y_input = new Fl_Value_Input(175, 237, 65, 23, "Pixel y dimension");
    pixel_y_input->range(0, 10000);
    // The step also sets the displayed decimals: 12.5 appears as 12.50.
    pixel_y_input->step(0.01);
    pixel_y_input->value(startup_pixel_um);

    Fl_Box* note = new Fl_Box(255, 238, 110, 47, "Dimensions in micrometers.  Non-square untested.");
    note->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);

    // Not saved in the configuration file: every start begins with the
    // conjugate-gradient solver. The multigrid item stays available until a
    // start of its runtime has failed.
    solver_choice = new Fl_Choice(80, 297, 170, 24, "Solver");
    solver_choice->align(FL_ALIGN_TOP_LEFT);
    solver_choice->labelsize(12);
    // Item k must stand for SolverKind k, because selections are converted by a plain cast. add()
    // treats '/' and '|' in a name specially and replaces an item with an equal label, so such
    // names would shift the indices.
    for (int k = 0; k < solver_kind_count; ++k)
        solver_choice->add(solver_kind_name(static_cast<SolverKind>(k)));
    solver_choice->value(static_cast<int>(SolverKind::ConjugateGradient));
    refresh_solver_choice();
    solver_choice->tooltip(
        "Multigrid (AMG): conjugate gradient preconditioned with algebraic multigrid, "
        "far fewer iterations on large boards. Automatic: the multigrid solver on large boards, "
        "the conjugate-gradient one on the others");
    // Not saved in the configuration file either: 0 checks nothing.
    density_limit_input = solver_input(220, 171, "Density limit [A/mm\xC2\xB2]");
    density_limit_input->range(0, 1e9);
    density_limit_input->value(0);
    density_limit_input->tooltip("Current-density limit: the log counts the pixels and hotspots above it "
                                 "(0 for none)");
    // Current drive, not saved in the configuration file either: 0 drives with the voltage.
    supply_current_input = solver_input(220, 111, "Supply current [A]");
    supply_current_input->range(0, 1e6);
    supply_current_input->value(0);
    supply_current_input->tooltip(
        "Current drive: the solution at the source voltage is scaled until the source "
        "delivers this current (0 for voltage drive)");
    // Groups close innermost first; the button created next then belongs to the window itself,
    // below the tabs, which end at y = 25 + 315 = 340.
    page->end();
    tabs->end();

    Fl_Button* close = new Fl_Button(240, 360, 125, 25, "Close Panel");
    close->callback(hide_own_window);

    config_panel->end();
    config_panel->set_modal();
    return config_panel;
}

// The change is one-way: nothing here reactivates the item. run_ended calls this on the worker
// with the toolkit lock held.
void refresh_solver_choice() {
    if (!solver_choice || !multigrid_start_failed()) return;
    const int multigrid = static_cast<int>(SolverKind::Multigrid);
    // OR-ing into the current mode keeps the item's other flags.
    solver_choice->mode(multigrid, solver_choice->mode(multigrid) | FL_MENU_INACTIVE);
    // An inactive item can still be the selected one, so the selection is moved separately.
    // "Automatic" stays as chosen.
    if (solver_choice->value() == multigrid)
        solver_choice->value(static_cast<int>(SolverKind::ConjugateGradient));
    solver_choice->redraw();
}

// Unlike make_config_panel, this leaves modality to the caller, which sets it before the window is
// shown.
Fl_Double_Window* make_about_window() {
    about_window = new Fl_Double_Window(240, 349, "Tavelin");

    Fl_Box* title = about_line(10, "Tavelin");
    title->labelfont(FL_HELVETICA_BOLD);
    title->labelsize(18);
    Fl_Box* purpose =
        new Fl_Box(25, 45, 190, 75, "DC current distribution in printed circuit board copper layers");
    purpose->labelsize(12);
    purpose->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    about_line(135, program_version);
    about_line(183, "Uses:");
    toolkit_line = about_line(203, nullptr);

    Fl_Button* close = new Fl_Button(25, 238, 190, 25, "CLOSE");
    close->callback(hide_own_window);

    about_window->end();
    return about_window;
}

const char* set_toolkit_line() {
    // The box keeps a pointer to its label: the text must outlive the window.
    static char text[32];
    // "fltk " takes 5 of the 32 bytes and the terminator one, leaving 26 for the version; snprintf
    // would cut off anything longer.
    std::snprintf(text, sizeof text, "fltk %d.%d.%d", FL_MAJOR_VERSION, FL_MINOR_VERSION, FL_PATCH_VERSION);
    if (toolkit_line) toolkit_line->label(text);
    return text;
}
