// The few places where a run reaches the user interface: the progress bar,
// the analyze button and the pages it hands back. The window installs these;
// a front end without a display leaves them empty. Members may be null.
//
// The engine calls every widget hook between lock() and unlock(), and calls
// none of them once program_running is 0 (the window has been closed).
#pragma once

struct GuiHooks {
    void (*lock)();   // take the toolkit lock
    void (*unlock)(); // release it

    void (*progress_start)(double maximum); // minimum 0, value 0
    void (*progress_value)(double value);
    void (*progress_reset)(); // value 0, empty label

    void (*run_started)();   // analyze button reads "Abort" and is active
    void (*run_succeeded)(); // output page and show button become available
    void (*run_ended)();     // controls handed back after the run
};

extern GuiHooks gui_hooks;

// The progress bar of a solve, each step under the toolkit lock and only
// while the program runs: its start (minimum 0, the given maximum), its
// current value, and its reset after the solve.
void show_progress_start(double maximum);
void show_progress(double value);
void reset_progress();

// Runs fn between lock() and unlock() unless the program is ending.
// Returns false when nothing was run.
template <class F> bool with_gui(F&& fn);

#include "engine/handshake.h"

template <class F> bool with_gui(F&& fn) {
    if (handshake.program_running.load(std::memory_order_relaxed) == 0) return false;
    if (gui_hooks.lock) gui_hooks.lock();
    fn();
    if (gui_hooks.unlock) gui_hooks.unlock();
    return true;
}
