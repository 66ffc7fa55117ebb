#include "ui/presets.h"

#include "ui/windows.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Value_Input.H>

namespace {

constexpr unsigned char menu_label_size = 12;

// A plain item: no shortcut, callback or flag, label size 12.
constexpr Fl_Menu_Item menu_item(const char* label) {
    return {label, 0, nullptr, nullptr, 0, FL_NORMAL_LABEL, FL_HELVETICA, menu_label_size, FL_FOREGROUND_COLOR};
}

// The table lives in another file but is constant-initialised, so it is
// complete before this menu is built.
Fl_Menu_Item copper_item(int index) {
    return menu_item(copper_weight_presets[index].label);
}

// A null label ends a menu.
constexpr Fl_Menu_Item end_of_menu = {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0};

// The conductivity input that goes with a material chooser, or null.
Fl_Value_Input* conductivity_input_of(const Fl_Widget* chooser) {
    if (!chooser) return nullptr;
    if (chooser == material1_choice) return material1_conductivity;
    if (chooser == material2_choice) return material2_conductivity;
    if (chooser == material3_choice) return material3_conductivity;
    if (chooser == material4_choice) return material4_conductivity;
    return nullptr;
}

} // namespace

// Items 0 to 28 get their labels from the table (fill_preset_menu); item 29
// keeps its blank label.
Fl_Menu_Item preset_menu[material_preset_count + 1] = {
    menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""),
    menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""),
    menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""),
    menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""),
    menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""), menu_item(""),
    end_of_menu,
};

Fl_Menu_Item copper_weight_menu[copper_weight_count + 1] = {
    copper_item(0), copper_item(1), copper_item(2), copper_item(3), copper_item(4),  copper_item(5),
    copper_item(6), copper_item(7), copper_item(8), copper_item(9), copper_item(10), end_of_menu,
};

void fill_preset_menu() {
    for (int i = 0; i < matchable_preset_count; ++i) preset_menu[i].label(material_presets[i].name);
}

void apply_preset(Fl_Widget* chooser, void*) {
    Fl_Value_Input* input = conductivity_input_of(chooser);
    if (!input) return;
    const int index = static_cast<Fl_Choice*>(chooser)->value();
    if (index < 0 || index >= matchable_preset_count) return;
    input->value(preset_conductivity(index));
}

void match_preset(Fl_Value_Input* input, Fl_Choice* chooser) {
    if (!input || !chooser) return;
    chooser->value(match_preset_index(input->value()));
}
