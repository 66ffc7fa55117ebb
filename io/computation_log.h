// The computation log: the lines of every message, shown in the main window's
// list view. Once installed it receives log_message, log_error and
// log_message_locked (engine/messages.h).
#pragma once

class Fl_Browser;

class ComputationLog {
public:
    explicit ComputationLog(Fl_Browser* view);

    // Appends one line (the oldest goes once max_lines are held) and scrolls
    // to it. Caller holds the toolkit lock or is the GUI thread.
    void append(const char* text);

    Fl_Browser* view;
    int line_count;
    int max_lines;
    char quick_save_name[256];
};

// The one log of the process; null until the GUI start-up creates it.
extern ComputationLog* computation_log;

// Creates the log over view, publishes it and routes the program's messages to it.
ComputationLog* install_computation_log(Fl_Browser* view);

// Shows an error text in a modal alert box. Replaceable so tests can run
// without a user to close the box.
extern void (*show_alert)(const char* text);
