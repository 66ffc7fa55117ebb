// The actions the windows call. Those a widget calls directly have the
// toolkit's callback signature; their arguments default to null so other code
// can call them as plain operations (for example refresh_display()).
// All run on the GUI thread with the toolkit lock held.
#pragma once

class Fl_Group;
class Fl_Widget;
struct FigureSettings;
struct RangeChoice;

// Brings one of the main window's pages to the front and hides the others,
// whichever page was in front: every command has its key on every page.
void bring_to_front(Fl_Group* page);

// Image check and analysis (check_button, analyze_button).
void check_command(Fl_Widget* widget = nullptr, void* data = nullptr);
void analyze_command(Fl_Widget* widget = nullptr, void* data = nullptr);

// Input image and result display.
void open_input_image(Fl_Widget* widget = nullptr, void* data = nullptr);   // open_image_button
// What open_input_image does once it has a name: loads the image at path,
// with the loader's messages, and shows it in the input view.
void open_image_file(const char* path);
void show_results(Fl_Widget* widget = nullptr, void* data = nullptr);       // show_button
void refresh_display(Fl_Widget* widget = nullptr, void* data = nullptr);    // colormap_choice
void select_output_kind(Fl_Widget* widget = nullptr, void* data = nullptr); // output_kind_choice
// After a run's new results: the Output page, if it is in front, renders them
// at once (a run can be started from there by its key), so no picture of an
// earlier run stays shown over the new values. The data is ignored.
void show_new_results(void* data = nullptr);
// Mouse callback of output_view: x, y are pixels of the rendered picture.
void probe_output_pixel(int x, int y);

// Colour picking and the material definition windows.
// Mouse callback of input_view: x, y are image coordinates (may lie outside).
void record_pointer_color(int x, int y);
void pick_color(Fl_Widget* widget = nullptr, void* data = nullptr);     // input_view's callback
void on_pick_toggle(Fl_Widget* widget = nullptr, void* data = nullptr); // every Pick button

// Pad marking on the Input page.
// input_view's callback: a pick while a Pick button is on, else the preview
// of the pad under the press while a marking mode is on.
void on_input_view_click(Fl_Widget* widget = nullptr, void* data = nullptr);
void on_mark_mode(Fl_Widget* widget = nullptr, void* data = nullptr);   // both mark buttons
void apply_pad_mark(Fl_Widget* widget = nullptr, void* data = nullptr); // mark_apply_button
void undo_pad_mark(Fl_Widget* widget = nullptr, void* data = nullptr);  // mark_undo_button
// A new image: the preview and the undo steps of the old one are dropped, the modes end.
void forget_pad_marks();
// Change handler of a red, green or blue input; data is the slot times 3
// plus the component (0 red, 1 green, 2 blue), stored as an integer.
void set_color_component(Fl_Widget* widget = nullptr, void* data = nullptr);

// Files.
void save_data_command(Fl_Widget* widget = nullptr, void* data = nullptr);   // save_data_button
void save_image_command(Fl_Widget* widget = nullptr, void* data = nullptr);  // save_image_button
void save_config_command(Fl_Widget* widget = nullptr, void* data = nullptr); // save_config_button
void open_config_command(Fl_Widget* widget = nullptr, void* data = nullptr); // open_config_button
void save_log_command(Fl_Widget* widget = nullptr, void* data = nullptr);    // save_log_button
void quick_save_command(Fl_Widget* widget = nullptr, void* data = nullptr);  // quick_save_log_button

// Result figures and their views on the Output page.
// The hotspot count and the density limit of the next run.
FigureSettings figure_settings_from_widgets();
// Brings the legend and the hotspot markers in line with the last render.
void update_result_views();
void toggle_hotspot_markers(Fl_Widget* widget = nullptr, void* data = nullptr);    // hotspot_markers_button
// The range the range controls give for rendering output_kind (typed ends in
// its field units; ends typed for another kind give the full range).
RangeChoice chosen_range(int output_kind);
void choose_range(Fl_Widget* widget = nullptr, void* data = nullptr); // range_mode_choice, log_scale_button
void type_range(Fl_Widget* widget = nullptr, void* data = nullptr);   // range_minimum_input, range_maximum_input
void save_legend_image_command(Fl_Widget* widget = nullptr, void* data = nullptr); // save_legend_image_button
void save_report_command(Fl_Widget* widget = nullptr, void* data = nullptr);       // save_report_button
