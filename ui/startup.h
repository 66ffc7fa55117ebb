// The GUI thread: builds the windows, shows the main window and runs the
// toolkit's event loop.
#pragma once

class Fl_Double_Window;
class Fl_RGB_Image;
class Fl_Widget;

// Body of the GUI thread; args points at the process's ProgramArguments.
void* gui_thread(void* args);

// Everything the GUI thread does before it shows the main window: prepares the
// toolkit, builds every window once and puts the start-up defaults into the
// widgets. Nothing is shown. Returns the main window.
Fl_Double_Window* build_user_interface();

// The application icon (32 x 32 pixels, RGB), made on first use.
const Fl_RGB_Image* application_icon();

// Callback of the main window: stops the worker and ends the GUI thread,
// unless main_window_may_close() says no (Escape, or the user keeps the
// window); then it returns and nothing changes.
void on_main_window_close(Fl_Widget* widget, void* data);

// Installs the engine's hooks to the toolkit lock and the main window's widgets.
void install_gui_hooks();
