// The program's windows and their widgets. Every window is built once at
// start-up by its builder and afterwards only shown and hidden; every widget
// the program reads or switches is held in one of the handles below. A handle
// is null until its window has been built.
#pragma once

#include "engine/run.h"
#include "engine/simulation_state.h"
#include "imaging/image_file.h"

#include <string>

class Fl_Box;
class Fl_Browser;
class Fl_Button;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Color_Legend;
class Fl_Dial;
class Fl_Double_Window;
class Fl_Group;
class Fl_Image_Display;
class Fl_Output;
class Fl_Progress;
class Fl_Spinner;
class Fl_Tabs;
class Fl_Value_Input;
class Fl_Value_Output;

// The seven materials of the window, in the order of their cell classes
// (and of the image check's colours).
enum MaterialSlot {
    SlotSink = Sink,
    SlotSource = Source,
    SlotSubstrate = Substrate,
    SlotMaterial1 = Material1,
    SlotMaterial2 = Material2,
    SlotMaterial3 = Material3,
    SlotMaterial4 = Material4,
};
constexpr int material_slot_count = class_count;

// ---------------------------------------------------------------------------
// The window's analysis, made at start-up and kept for the life of the
// process: the record the engine works on, what its last run found, the
// accepted input image whose pixels the record reads, and the path that image
// was opened from.
extern SimulationState& window_state;
extern RunResult& window_run;
extern RgbImage& input_image;
extern std::string& input_image_file;

// ---------------------------------------------------------------------------
// Main window (make_main_window)

extern Fl_Double_Window* main_window;
extern Fl_Progress* progress_bar;
extern Fl_Tabs* main_tabs; // the tab set holding the three pages

// Page "Input"
extern Fl_Group* input_tab;
extern Fl_Group* input_side_group; // holds the swatches; redrawn when a colour changes
extern Fl_Box* source_swatch;
extern Fl_Box* sink_swatch;
extern Fl_Box* substrate_swatch;
extern Fl_Box* material1_swatch;
extern Fl_Box* material2_swatch;
extern Fl_Box* material3_swatch;
extern Fl_Box* material4_swatch;
extern Fl_Button* open_image_button;
extern Fl_Button* check_button;
extern Fl_Button* open_config_button;
extern Fl_Button* save_config_button;
extern Fl_Button* source_edit_button;
extern Fl_Button* sink_edit_button;
extern Fl_Button* substrate_edit_button;
extern Fl_Button* material1_edit_button;
extern Fl_Button* materials_edit_button; // materials 2 to 4
extern Fl_Button* pick_toggles[material_slot_count]; // MaterialSlot order
extern Fl_Choice* material1_choice;
extern Fl_Image_Display* input_view;
// The pad marking row under the input view (make_pad_marking_row).
extern Fl_Button* mark_source_button;     // "Mark source pad", a mode
extern Fl_Button* mark_sink_button;       // "Mark sink pad", a mode
extern Fl_Value_Input* mark_radius_input; // pixels
extern Fl_Button* mark_apply_button;
extern Fl_Button* mark_undo_button;
extern Fl_Box* mark_status_box;
// Builds the row at (x, y), w wide and 24 high, inside the current group.
void make_pad_marking_row(int x, int y, int w);

// Page "Analyze"
extern Fl_Group* analyze_tab;
extern Fl_Group* analyze_side_group;
extern Fl_Button* analyze_button;
extern Fl_Button* show_button;
extern Fl_Value_Input* pixel_x_input;
extern Fl_Choice* thickness_choice;
extern Fl_Spinner* threads_spinner;
extern Fl_Button* save_log_button;
extern Fl_Button* quick_save_log_button;
extern Fl_Value_Input* voltage_input;
extern Fl_Value_Input* temperature_output; // typed or dragged, -50 to 200
extern Fl_Dial* temperature_dial;
extern Fl_Browser* log_browser;

// Page "Output"
extern Fl_Group* output_tab;
extern Fl_Group* output_side_group;
extern Fl_Choice* colormap_choice;
extern Fl_Choice* output_kind_choice;
extern Fl_Button* save_image_button;
extern Fl_Button* save_data_button;
extern Fl_Value_Output* pixel_rgb_outputs[3]; // red, green, blue
extern Fl_Value_Output* total_current_output;
extern Fl_Value_Output* x_current_output;
extern Fl_Value_Output* y_current_output;
extern Fl_Value_Output* pixel_voltage_output;
// The probe's current density (A/mm², pixel current over pixel width times
// layer thickness), and the pixel under the pointer as "column, row" and as
// its centre's position in mm. The probe's value read-outs show nothing while
// their value is not a number.
extern Fl_Value_Output* current_density_output;
extern Fl_Output* probe_pixel_output;
extern Fl_Output* probe_position_output;
extern Fl_Image_Display* output_view; // an Fl_Marked_Image_Display showing the hotspots
// The result commands of the Output page (make_result_commands).
extern Fl_Button* save_legend_image_button; // "Save image with legend"
extern Fl_Button* save_report_button;       // "Save report"
extern Fl_Check_Button* hotspot_markers_button;
extern Fl_Color_Legend* color_legend;
// The colour range under the output view: "Range" ("Full", "99 %", "99.9 %",
// "Manual"), the typed ends "Min" and "Max" in the unit the legend shows
// (active for "Manual"; otherwise they show the range in use) and "Log scale"
// (for the current density and the power density).
extern Fl_Choice* range_mode_choice;
extern Fl_Value_Input* range_minimum_input;
extern Fl_Value_Input* range_maximum_input;
extern Fl_Check_Button* log_scale_button;
// Builds the two save buttons above inside the Output page's side group,
// between the choosers and the save buttons.
void make_result_commands();
// Builds the markers switch, the range controls and the lying legend under
// the output view.
void make_result_legend();

// The swatch box holding a slot's colour; null for a slot out of range or
// before the main window exists.
Fl_Box* slot_swatch(int slot);

// ---------------------------------------------------------------------------
// Configuration panel (make_config_panel) and about window (make_about_window)

extern Fl_Double_Window* config_panel;
extern Fl_Value_Input* cutoff_input;
extern Fl_Value_Input* max_iterations_input;
extern Fl_Value_Input* pixel_y_input;
extern Fl_Choice*
    solver_choice; // "Conjugate gradient" (default), "Multigrid (AMG)", "Automatic": SolverKind order
extern Fl_Value_Input* density_limit_input; // A/mm^2, 0 for none; not in the configuration file
extern Fl_Value_Input* supply_current_input; // A, 0 for voltage drive; not in the configuration file

extern Fl_Double_Window* about_window;
extern Fl_Box* toolkit_line;

// Sets toolkit_line's label to "fltk " and the linked toolkit version
// (major.minor.patch). The text lives as long as the program. Returns it.
const char* set_toolkit_line();

// ---------------------------------------------------------------------------
// Material definition windows (make_source_window ... make_materials_window)

extern Fl_Double_Window* source_window;
extern Fl_Double_Window* sink_window;
extern Fl_Double_Window* substrate_window;
extern Fl_Double_Window* material1_window;
extern Fl_Double_Window* materials_window; // materials 2 to 4

extern Fl_Value_Input* material1_conductivity;
extern Fl_Value_Input* material2_conductivity;
extern Fl_Value_Input* material3_conductivity;
extern Fl_Value_Input* material4_conductivity;
extern Fl_Choice* material2_choice;
extern Fl_Choice* material3_choice;
extern Fl_Choice* material4_choice;

// Red, green and blue input of each slot and the hexadecimal read-out under
// each: [MaterialSlot][0 red, 1 green, 2 blue].
extern Fl_Value_Input* color_inputs[material_slot_count][3];
extern Fl_Output* color_readouts[material_slot_count][3];

// ---------------------------------------------------------------------------
// Builders: each builds its window (not shown), stores it in its handle and
// returns it.

Fl_Double_Window* make_main_window();
Fl_Double_Window* make_config_panel();
// Once a start of the multigrid runtime has failed: the chooser's multigrid
// item inactive, and the conjugate-gradient solver chosen in its place.
void refresh_solver_choice();
Fl_Double_Window* make_about_window();
Fl_Double_Window* make_source_window();
Fl_Double_Window* make_sink_window();
Fl_Double_Window* make_substrate_window();
Fl_Double_Window* make_material1_window();
Fl_Double_Window* make_materials_window();
