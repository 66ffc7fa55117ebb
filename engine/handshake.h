// The handshake through which the GUI thread, the analysis worker and the
// solver's thread team talk to each other: the two flags, and the requests
// that set them.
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

// Asks the worker for a run (GUI thread).
void request_analysis();

// Asks the running analysis to stop: a plain store, no lock, no signal.
void abort_analysis();

// Clears both flags and wakes the worker. Returns; the caller ends its thread.
void announce_program_end();
