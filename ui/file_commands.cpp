#include "ui/commands.h"

// Writes the shown result field as a text grid.
void save_data_command(Fl_Widget*, void*) {}

// Writes the rendered picture as a PNG file.
void save_image_command(Fl_Widget*, void*) {}

// Writes the settings to a configuration file.
void save_config_command(Fl_Widget*, void*) {}

// Loads the settings from a configuration file.
void open_config_command(Fl_Widget*, void*) {}

// Writes the log under a chosen name.
void save_log_command(Fl_Widget*, void*) {}

// Writes the log under a name made from the local date and time.
void quick_save_command(Fl_Widget*, void*) {}
