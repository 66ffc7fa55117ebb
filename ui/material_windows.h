// Colour state of the seven materials and the operations around it that the
// material definition windows, the Pick buttons and the input view share.
// The colours themselves live only in the swatch boxes of the main window.
#pragma once

#include <FL/Enumerations.H>

class Fl_Widget;

// Colour of the input image pixel last recorded under the pointer (red,
// green, blue, each 0 to 255); black until the pointer first crosses a pixel.
extern int picked_color[3];

// Shows the seven swatch colours in every red, green and blue input (through
// the value setter, so no handler runs) and as "0x%02x" in the read-outs.
void refresh_color_readouts();

// Turns all seven Pick buttons off.
void reset_pick_toggles();

// Change handler of material2_choice to material4_choice: applies the chosen
// preset and gives the material's swatch the preset's name as its tooltip.
void on_material_choice(Fl_Widget* chooser, void* data = nullptr);

// Change handler of the four conductivity inputs: the same material's chooser
// follows the typed value (its own handler does not run).
void on_conductivity_change(Fl_Widget* input, void* data = nullptr);

// Red, green and blue of a swatch colour (black for FL_BLACK).
void swatch_rgb(Fl_Color color, int rgb[3]);

// The swatch colour word of red, green and blue: FL_BLACK for black.
Fl_Color swatch_color(int red, int green, int blue);
