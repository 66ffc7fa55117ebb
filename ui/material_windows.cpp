#include "ui/commands.h"
#include "ui/windows.h"

#include <FL/Fl_Double_Window.H>

Fl_Double_Window* source_window = nullptr;
Fl_Double_Window* sink_window = nullptr;
Fl_Double_Window* substrate_window = nullptr;
Fl_Double_Window* material1_window = nullptr;
Fl_Double_Window* materials_window = nullptr;

Fl_Value_Input* material1_conductivity = nullptr;
Fl_Value_Input* material2_conductivity = nullptr;
Fl_Value_Input* material3_conductivity = nullptr;
Fl_Value_Input* material4_conductivity = nullptr;
Fl_Choice* material2_choice = nullptr;
Fl_Choice* material3_choice = nullptr;
Fl_Choice* material4_choice = nullptr;

Fl_Value_Input* color_inputs[material_slot_count][3] = {};
Fl_Output* color_readouts[material_slot_count][3] = {};

namespace {

Fl_Double_Window* empty_window(Fl_Double_Window*& handle, int w, int h, const char* title) {
    handle = new Fl_Double_Window(w, h, title);
    handle->end();
    return handle;
}

} // namespace

// The definition windows hold nothing yet.
Fl_Double_Window* make_source_window() { return empty_window(source_window, 209, 185, "Source Color"); }
Fl_Double_Window* make_sink_window() { return empty_window(sink_window, 209, 208, "Sink Color"); }
Fl_Double_Window* make_substrate_window() { return empty_window(substrate_window, 209, 221, "Substrate Color"); }
Fl_Double_Window* make_material1_window() {
    return empty_window(material1_window, 209, 202, "Material 1 Definition");
}
Fl_Double_Window* make_materials_window() {
    return empty_window(materials_window, 213, 605, "Additional Materials");
}

// Puts a typed red, green or blue value into the slot's swatch colour.
void set_color_component(Fl_Widget*, void*) {}

// Switches pick mode on for this Pick button's material, or off.
void on_pick_toggle(Fl_Widget*, void*) {}

// Gives the colour last recorded under the pointer to the picking material.
void pick_color(Fl_Widget*, void*) {}

// Records the colour of the input image pixel under the pointer.
void record_pointer_color(int, int) {}
