// The chooser menus built from the material and copper-weight tables, and the
// widget operations that connect a conductivity input and a material chooser.
// The tables and look-ups themselves are toolkit-free (settings/presets.h).
#pragma once

#include "settings/presets.h"

#include <FL/Fl_Menu_Item.H>

class Fl_Choice;
class Fl_Value_Input;
class Fl_Widget;

// Menu shared by the four material choosers: items 0 to 28 are rows 0 to 28,
// item 29 is blank (row 29), item 30 ends the menu. The labels of items 0 to
// 28 are filled by fill_preset_menu.
extern Fl_Menu_Item preset_menu[material_preset_count + 1];
// Menu of the layer thickness chooser.
extern Fl_Menu_Item copper_weight_menu[copper_weight_count + 1];

// Fills preset_menu's labels from the table. Call before building any window
// that uses the menu; calling it again changes nothing.
void fill_preset_menu();

// Callback of the four material choosers: sets the chooser's conductivity
// input to the chosen preset's conductivity. The blank item, a chooser with no
// selection, an unknown widget or a missing input change nothing.
void apply_preset(Fl_Widget* chooser, void* data = nullptr);

// Selects in chooser the preset matching input's value, without running the
// chooser's callback. Does nothing if either is null.
void match_preset(Fl_Value_Input* input, Fl_Choice* chooser);
