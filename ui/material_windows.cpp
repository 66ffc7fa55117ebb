// The material definition windows (colour as decimal red, green and blue with
// hexadecimal read-outs, conductivity and preset for the conductors), the Pick
// buttons and picking a colour from the input image.
#include "ui/material_windows.h"

#include "render/image_loading.h"
#include "render/image_view.h"
#include "ui/commands.h"
#include "ui/presets.h"
#include "ui/windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>

#include <cmath>
#include <cstdint>
#include <cstdio>

// Builds the windows in which colours and conductivities are edited and keeps them in step with
// the swatches. A typed component passes through set_color_component into the swatch's colour, and
// refresh_color_readouts then copies the swatches back into the inputs and hexadecimal fields.
// Picking takes two steps: record_pointer_color keeps the last pixel read in picked_color, and
// pick_color later writes it to the slot whose toggle is on. Choosers and conductivity inputs find
// their partners by comparing widget pointers, so those handlers depend on the globals that the
// make functions fill.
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

// Indexed by slot, then by component in red, green, blue order. Entries stay null until the slot's
// window is made, so readers test each one.
Fl_Value_Input* color_inputs[material_slot_count][3] = {};
Fl_Output* color_readouts[material_slot_count][3] = {};

int picked_color[3] = {0, 0, 0};

namespace {

// Where the inputs, read-outs and row names of one material's colour go.
struct ColorLayout {
    int input_x[3];
    int input_y;
    int readout_x[3];
    int readout_y;
    int first_readout_h; // height of the red read-out; the others are 24 high
    int dec_x, dec_y;
    int hex_x, hex_y;
};

const char* const component_labels[3] = {"RED", "GREEN", "BLUE"};

// The handlers tell the 21 inputs apart by slot * 3 + component.
void* component_data(int slot, int component) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(slot * 3 + component));
}

// Hiding does not destroy the window, so its widgets, their values and the global pointers to them
// stay valid for the next showing.
void hide_own_window(Fl_Widget* button, void*) {
    if (Fl_Window* window = button->window()) window->hide();
}

// A typed component truncated toward zero and reduced to its low 8 bits, as
// two's complement arithmetic would (300 -> 44, -1 -> 255). Computed in
// floating point so that no typed value can overflow an integer conversion.
int low_byte(double value) {
    const double whole = std::trunc(value);
    // NaN and the infinities pass through trunc unchanged and have no low byte, so they count as
    // 0.
    if (!std::isfinite(whole)) return 0;
    // fmod keeps the sign of its first argument: -257 leaves -1, and adding 256 gives 255. The
    // result is therefore within 0 to 255 before the conversion.
    double byte = std::fmod(whole, 256.0);
    if (byte < 0) byte += 256.0;
    return static_cast<int>(byte);
}

// The new widgets join whichever group is current, so this must run after the window's constructor
// and before its end().
void make_color_rows(MaterialSlot slot, const ColorLayout& layout) {
    for (int c = 0; c < 3; ++c) {
        Fl_Value_Input* input = new Fl_Value_Input(layout.input_x[c], layout.input_y, 40, 24, component_labels[c]);
        input->align(FL_ALIGN_TOP);
        input->labelsize(12);
        // The range bounds dragging but not typing, so the handler can still receive 300 and
        // relies on low_byte.
        input->range(0, 255);
        input->step(1);
        input->when(FL_WHEN_CHANGED);
        input->callback(set_color_component, component_data(slot, c));
        color_inputs[slot][c] = input;

        const int h = c == 0 ? layout.first_readout_h : 24;
        color_readouts[slot][c] = new Fl_Output(layout.readout_x[c], layout.readout_y, 40, h);
    }
    new Fl_Box(layout.dec_x, layout.dec_y, 40, 27, "Dec");
    new Fl_Box(layout.hex_x, layout.hex_y, 40, 27, "Hex");
}

// A definition window with its heading and colour rows, left open for more
// widgets; the caller ends it.
Fl_Double_Window* begin_definition_window(Fl_Double_Window*& handle, int w, int h, const char* title,
                                          const char* heading, MaterialSlot slot, const ColorLayout& layout) {
    // Constructing the window also makes it the current group, which is how the widgets created
    // next become its children.
    handle = new Fl_Double_Window(w, h, title);
    new Fl_Box(30, 13, 140, 27, heading);
    make_color_rows(slot, layout);
    return handle;
}

Fl_Double_Window* end_definition_window(Fl_Double_Window* window) {
    // Without end(), widgets created later would land in this window.
    window->end();
    // Keeps the window above the others without blocking their input; the toolkit needs this set
    // before the window is shown.
    window->set_non_modal();
    return window;
}

// The handler gets no slot number, so the caller must store the returned pointer in the matching
// global for chooser_of to recognise it.
Fl_Value_Input* conductivity_input(int x, int y, int w, int h) {
    Fl_Value_Input* input = new Fl_Value_Input(x, y, w, h, "Conductivity");
    input->when(FL_WHEN_CHANGED);
    input->callback(on_conductivity_change);
    return input;
}

// The chooser that goes with a conductivity input, or null.
Fl_Choice* chooser_of(const Fl_Widget* input) {
    // The globals are null until their windows exist, so a null input would otherwise match the
    // first unset one.
    if (!input) return nullptr;
    if (input == material1_conductivity) return material1_choice;
    if (input == material2_conductivity) return material2_choice;
    if (input == material3_conductivity) return material3_choice;
    if (input == material4_conductivity) return material4_choice;
    return nullptr;
}

// The swatch whose tooltip names a material chooser's preset, or null.
Fl_Box* tooltip_swatch_of(const Fl_Widget* chooser) {
    if (!chooser) return nullptr;
    // Material 1 has no entry here, so its chooser yields null and on_material_choice leaves
    // tooltips alone for it.
    if (chooser == material2_choice) return material2_swatch;
    if (chooser == material3_choice) return material3_swatch;
    if (chooser == material4_choice) return material4_swatch;
    return nullptr;
}

// One framed block of materials_window: colour rows, preset chooser and
// conductivity input of material 2, 3 or 4.
struct MaterialBlock {
    MaterialSlot slot;
    const char* frame_label;
    int frame_x, frame_y, frame_w, frame_h;
    ColorLayout colors;
    int choice_x, choice_y;
    int conductivity_x, conductivity_y, conductivity_w, conductivity_h;
    // Addresses of the global pointers that make_material_block fills, which lets one table
    // describe all three blocks.
    Fl_Choice** choice;
    Fl_Value_Input** conductivity;
};

void make_material_block(const MaterialBlock& block) {
    Fl_Box* frame = new Fl_Box(block.frame_x, block.frame_y, block.frame_w, block.frame_h, block.frame_label);
    frame->box(FL_THIN_UP_FRAME);
    frame->align(FL_ALIGN_TOP_LEFT);
    make_color_rows(block.slot, block.colors);

    Fl_Choice* choice = new Fl_Choice(block.choice_x, block.choice_y, 175, 20, "Material");
    choice->align(FL_ALIGN_TOP_LEFT);
    // The choosers share this one array rather than copying it, so it must outlive them.
    choice->menu(preset_menu);
    // Setting the value from code does not run the handler, so no preset is applied while the
    // window is being built.
    choice->value(5);
    choice->callback(on_material_choice);
    *block.choice = choice;

    *block.conductivity = conductivity_input(block.conductivity_x, block.conductivity_y, block.conductivity_w,
                                             block.conductivity_h);
}

} // namespace

void swatch_rgb(Fl_Color color, int rgb[3]) {
    unsigned char r = 0, g = 0, b = 0;
    Fl::get_color(color, r, g, b);
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

Fl_Color swatch_color(int red, int green, int blue) {
    red &= 0xff;
    green &= 0xff;
    blue &= 0xff;
    // An RGB colour word keeps its components above a zero low byte, so packed black would be 0,
    // the index of the foreground colour. Black is given as the FL_BLACK index instead.
    if (red == 0 && green == 0 && blue == 0) return FL_BLACK;
    return fl_rgb_color(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                        static_cast<unsigned char>(blue));
}

Fl_Double_Window* make_source_window() {
    // Values follow the field order of ColorLayout: input columns and row, read-out columns and
    // row, height of the red read-out, then the positions of "Dec" and "Hex".
    const ColorLayout layout = {{45, 90, 135}, 81, {45, 90, 135}, 111, 24, 5, 80, 5, 109};
    return end_definition_window(
        begin_definition_window(source_window, 209, 185, "Source Color", "Current Source Definition", SlotSource,
                                layout));
}

Fl_Double_Window* make_sink_window() {
    const ColorLayout layout = {{50, 95, 140}, 86, {50, 95, 140}, 116, 24, 5, 85, 5, 115};
    return end_definition_window(
        begin_definition_window(sink_window, 209, 208, "Sink Color", "Current Sink Definition", SlotSink, layout));
}

Fl_Double_Window* make_substrate_window() {
    const ColorLayout layout = {{56, 101, 146}, 81, {56, 101, 146}, 111, 24, 16, 81, 16, 110};
    return end_definition_window(begin_definition_window(substrate_window, 209, 221, "Substrate Color",
                                                         "Substrate Definition", SlotSubstrate, layout));
}

Fl_Double_Window* make_material1_window() {
    const ColorLayout layout = {{50, 100, 150}, 71, {50, 100, 150}, 101, 24, 5, 70, 5, 99};
    Fl_Double_Window* window = begin_definition_window(material1_window, 209, 202, "Material 1 Definition",
                                                       "Material 1 Definition", SlotMaterial1, layout);
    // The window is still the current group here, so the input and its unit label become its
    // children before end_definition_window closes it.
    material1_conductivity = conductivity_input(105, 146, 70, 24);
    new Fl_Box(105, 170, 50, 21, "MS/m");
    return end_definition_window(window);
}

Fl_Double_Window* make_materials_window() {
    materials_window = new Fl_Double_Window(213, 605, "Additional Materials");
    new Fl_Box(90, 9, 50, 21, "Conductivity in MS/m");

    const MaterialBlock blocks[] = {
        {SlotMaterial2, "Material 2 Definition", 15, 55, 185, 154,
         {{50, 100, 150}, 78, {51, 101, 149}, 106, 26, 14, 77, 12, 106}, 20, 155, 115, 179, 70, 25,
         &material2_choice, &material2_conductivity},
        {SlotMaterial3, "Material 3 Definition", 10, 245, 185, 149,
         {{51, 101, 149}, 268, {51, 101, 149}, 298, 24, 10, 267, 10, 297}, 15, 340, 110, 364, 70, 25,
         &material3_choice, &material3_conductivity},
        {SlotMaterial4, "Material 4 Definition", 10, 420, 185, 144,
         {{51, 100, 149}, 440, {51, 100, 149}, 470, 24, 9, 439, 9, 469}, 15, 510, 100, 535, 70, 22,
         &material4_choice, &material4_conductivity},
    };
    for (const MaterialBlock& block : blocks) make_material_block(block);

    Fl_Button* close = new Fl_Button(130, 575, 64, 20, "Close");
    close->callback(hide_own_window);
    return end_definition_window(materials_window);
}

void set_color_component(Fl_Widget* widget, void* data) {
    const std::intptr_t code = reinterpret_cast<std::intptr_t>(data);
    // Rejects a code outside the table before it is used as an index.
    if (code < 0 || code >= material_slot_count * 3) return;
    const int slot = static_cast<int>(code / 3), component = static_cast<int>(code % 3);
    Fl_Valuator* input = dynamic_cast<Fl_Valuator*>(widget);
    // A call from a widget that is not a valuator, or with none, takes the value from the slot's
    // own input.
    if (!input) input = color_inputs[slot][component];
    Fl_Box* swatch = slot_swatch(slot);
    if (!input || !swatch) return;

    int rgb[3];
    swatch_rgb(swatch->color(), rgb);
    // Only this component changes; the other two come from the swatch. With (10, 20, 30) and green
    // typed as 300 the swatch becomes (10, 44, 30), and the refresh below then shows 44 in the
    // input.
    rgb[component] = low_byte(input->value());
    swatch->color(swatch_color(rgb[0], rgb[1], rgb[2]));
    refresh_color_readouts();
    // Changing a box's colour does not repaint it, so the group is redrawn.
    if (input_side_group) input_side_group->redraw();
}

void refresh_color_readouts() {
    for (int slot = 0; slot < material_slot_count; ++slot) {
        Fl_Box* swatch = slot_swatch(slot);
        // Without a swatch there is no colour to show, and the slot's fields keep what they have.
        if (!swatch) continue;
        int rgb[3];
        swatch_rgb(swatch->color(), rgb);
        for (int c = 0; c < 3; ++c) {
            if (color_inputs[slot][c]) color_inputs[slot][c]->value(rgb[c]);
            if (color_readouts[slot][c]) {
                char hex[8];
                // Two digits with a leading zero: 10 becomes "0x0a". The field copies the text, so
                // the local buffer may go out of scope.
                std::snprintf(hex, sizeof hex, "0x%02x", rgb[c]);
                color_readouts[slot][c]->value(hex);
            }
        }
    }
}

void reset_pick_toggles() {
    for (Fl_Button* toggle : pick_toggles)
        if (toggle) toggle->value(0);
}

// The toolkit runs this on the release of a Pick button, whose value is then
// still the state the program gave it.
void on_pick_toggle(Fl_Widget* widget, void*) {
    Fl_Button* button = dynamic_cast<Fl_Button*>(widget);
    if (!button) return;
    // Must be read before reset_pick_toggles, which clears this button too. Clearing all and then
    // setting this one leaves at most one toggle on.
    const bool was_on = button->value() != 0;
    if (input_view) input_view->mouse_mode = was_on ? Fl_Image_Display::MODE_NAVIGATE : Fl_Image_Display::MODE_PICK;
    reset_pick_toggles();
    if (!was_on) button->value(1);
}

void pick_color(Fl_Widget*, void*) {
    for (int slot = 0; slot < material_slot_count; ++slot) {
        Fl_Button* toggle = pick_toggles[slot];
        // The first slot whose toggle is on takes the colour; the loop ends there.
        if (!toggle || !toggle->value()) continue;
        if (Fl_Box* swatch = slot_swatch(slot))
            swatch->color(swatch_color(picked_color[0], picked_color[1], picked_color[2]));
        // The toggle must still be on at this call: cleared beforehand, it would look like a fresh
        // press and switch the view to picking.
        on_pick_toggle(toggle, toggle->user_data()); // it is on: back to navigating
        break;
    }
    reset_pick_toggles();
    // Comes after the swatch has its new colour, since the fields are filled from the swatches.
    refresh_color_readouts();
    if (main_window) main_window->redraw();
}

void record_pointer_color(int x, int y) {
    unsigned char r = 0, g = 0, b = 0;
    // A failed read returns before picked_color is touched, so the last colour read remains
    // available to pick_color.
    if (read_input_pixel(input_image, window_state, x, y, &r, &g, &b) != 0) return;
    picked_color[0] = r;
    picked_color[1] = g;
    picked_color[2] = b;
}

void on_material_choice(Fl_Widget* chooser, void* data) {
    apply_preset(chooser, data);
    // A match means the chooser is one of the global Fl_Choice pointers, which is what the
    // static_cast below relies on.
    Fl_Box* swatch = tooltip_swatch_of(chooser);
    if (!swatch) return;
    // The tooltip points at the menu's own label, which lives as long as the program.
    const Fl_Menu_Item* item = static_cast<Fl_Choice*>(chooser)->mvalue();
    // With no entry selected the tooltip is removed, so no earlier preset name lingers.
    swatch->tooltip(item ? item->label() : nullptr);
}

void on_conductivity_change(Fl_Widget* input, void*) {
    // chooser_of matches only the four global Fl_Value_Input pointers, so the cast holds; for
    // another widget nothing happens.
    if (Fl_Choice* chooser = chooser_of(input)) match_preset(static_cast<Fl_Value_Input*>(input), chooser);
}
