// The windows the tests drive, built as the GUI start-up builds them (nothing
// is shown), and what the tests read back from them.
#pragma once

#include "io/computation_log.h"
#include "ui/presets.h"
#include "ui/startup.h"
#include "ui/windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <string>
#include <vector>

// Builds the main window, the about window and the configuration panel once
// per test program, the way the GUI start-up does.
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

// The test thread plays the GUI thread: it holds the toolkit lock except
// while it waits for events, so what another thread hands over with
// Fl::awake runs in the next settle().
class ToolkitLock {
public:
    ToolkitLock() { Fl::lock(); }
    ~ToolkitLock() { Fl::unlock(); }
    ToolkitLock(const ToolkitLock&) = delete;
    ToolkitLock& operator=(const ToolkitLock&) = delete;
};

// The complete user interface as the GUI start-up builds it, once per test
// program, or anew when fresh is set; returns the main window. Windows that
// other tests built on their own are replaced (and freed), so every handle
// belongs to the one start-up.
inline Fl_Double_Window* build_complete_user_interface(bool fresh = false) {
    static Fl_Double_Window* built = nullptr;
    if (!fresh && built && built == main_window) return built;
    Fl_Double_Window** windows[] = {&main_window,   &about_window,     &config_panel,     &source_window,
                                    &sink_window,   &substrate_window, &material1_window, &materials_window};
    for (Fl_Double_Window** window : windows) {
        delete *window;
        *window = nullptr;
    }
    delete computation_log;
    computation_log = nullptr;
    built = build_user_interface();
    return built;
}

// The lines of the log view, first to last.
inline std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    for (int i = 1; i <= log_browser->size(); ++i) lines.emplace_back(log_browser->text(i));
    return lines;
}

// The alert boxes' texts, recorded instead of shown where a test sets
// show_alert = record_alert.
inline std::vector<std::string> alerts;
inline void record_alert(const char* text) { alerts.emplace_back(text); }
