#include "ui/commands.h"

// Asks for a 24-bit BMP or PNG and shows it in the input view.
void open_input_image(Fl_Widget*, void*) {}

// Brings the Output page to the front and renders the chosen result.
void show_results(Fl_Widget*, void*) {}

// Renders the chosen result field with the chosen colour scale.
void refresh_display(Fl_Widget*, void*) {}

// Takes the chosen result field and renders it.
void select_output_kind(Fl_Widget*, void*) {}

// Shows the values of the result cell under the pointer.
void probe_output_pixel(int, int) {}
