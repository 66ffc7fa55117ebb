// The GUI thread: builds the windows, shows the main window and runs the
// toolkit's event loop.
#pragma once

class Fl_Widget;

// Body of the GUI thread; args points at the process's ProgramArguments.
void* gui_thread(void* args);

// Callback of the main window: stops the worker and ends the GUI thread.
void on_main_window_close(Fl_Widget* widget, void* data);

// Installs the engine's hooks to the toolkit lock and the main window's widgets.
void install_gui_hooks();
