// Builds the main window, the about window and the configuration panel once
// per test program, the way the GUI start-up does (nothing is shown).
#pragma once

#include "ui/presets.h"
#include "ui/windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

inline void build_main_windows() {
    static bool built = false;
    if (built) return;
    built = true;
    Fl::scheme("plastic");
    fill_preset_menu();
    make_main_window();
    make_about_window();
    about_window->set_modal();
    set_toolkit_line();
    make_config_panel();
    threads_spinner->range(1, 16);
}

// Lets the toolkit handle what is pending (maps, redraws) without waiting.
inline void settle() {
    for (int i = 0; i < 20; ++i) Fl::check();
}
