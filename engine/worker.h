// The process entry's analysis worker and the handshake through which the
// GUI thread, the worker and the solver's thread team talk to each other.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

struct WorkerHandshake {
    pthread_mutex_t worker_mutex;
    pthread_cond_t worker_cond;
    // 1 from start-up until the main window is closed, never set back.
    std::atomic<std::int32_t> program_running;
    // 1 while a run is requested or active; storing 0 asks the run to stop.
    std::atomic<std::int32_t> analysis_running;
};

extern WorkerHandshake handshake;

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

// Asks the worker for a run (GUI thread).
void request_analysis();

// Asks the running analysis to stop: a plain store, no lock, no signal.
void abort_analysis();

// Clears both flags and wakes the worker. Returns; the caller ends its thread.
void announce_program_end();

// Sleeps until a run is requested or the program ends; carries out each run
// with run(). Returns when program_running is 0.
void worker_loop(void (*run)());

// The whole process entry: selects the user's locale, starts the GUI thread
// with gui_routine and becomes the analysis worker, running run_analysis.
// open_path goes to the GUI thread in its ProgramArguments. Returns the
// process exit status.
int worker_main(int argc, char** argv, GuiThreadRoutine gui_routine, const char* open_path = nullptr);
