// The process entry's analysis worker, which carries out the runs that the
// handshake asks for.
#pragma once

#include "engine/handshake.h"

#include <functional>

struct SimulationState;
struct RunResult;

// Record handed to the GUI thread; lives on main's stack until main returns.
struct ProgramArguments {
    int argc;
    char** argv;
    // A file named on the command line that the front end opens once its
    // window is shown; null when none was named.
    const char* open_path;
};

using GuiThreadRoutine = void* (*)(void* args);

// Starts routine on a detached thread with args. 0 on success, -1 on failure.
int start_gui_thread(void* args, GuiThreadRoutine routine);

// Sleeps until a run is requested or the program ends; carries out each run
// with run(). Returns when program_running is 0.
void worker_loop(const std::function<void()>& run);

// The whole process entry: selects the user's locale, starts the GUI thread
// with gui_routine and becomes the analysis worker, running run_analysis on
// the front end's record and result, which outlive the call. open_path goes
// to the GUI thread in its ProgramArguments. Returns the process exit status.
int worker_main(int argc, char** argv, GuiThreadRoutine gui_routine, SimulationState& record,
                RunResult& result, const char* open_path = nullptr);
