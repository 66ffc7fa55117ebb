/*
 * Runs the analysis worker on the calling thread while the user interface lives on a detached one.
 * The two meet in the shared handshake: worker_main resets its flags, starts the interface, stays
 * in worker_loop until program_running is 0, and only then stops the multigrid runtime.
 */
#include "engine/worker.h"

#include "engine/multigrid_runtime.h"
#include "engine/run.h"
#include "engine/simulation_state.h"

#include <clocale>
#include <cstdio>

int start_gui_thread(void* args, GuiThreadRoutine routine) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return -1;
    if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0) {
        pthread_attr_destroy(&attributes);
        return -1;
    }
    pthread_t thread;
    if (pthread_create(&thread, &attributes, routine, args) != 0) {
        pthread_attr_destroy(&attributes);
        return -1;
    }
    if (pthread_attr_destroy(&attributes) != 0) return -1;
    return 0;
}

void worker_loop(const std::function<void()>& run) {
    for (;;) {
        pthread_mutex_lock(&handshake.worker_mutex);
        // Both flags are tested again after each wake-up, since pthread_cond_wait can return
        // without a signal.
        while (handshake.program_running.load(std::memory_order_relaxed) == 1 &&
               handshake.analysis_running.load(std::memory_order_relaxed) == 0)
            pthread_cond_wait(&handshake.worker_cond, &handshake.worker_mutex);
        pthread_mutex_unlock(&handshake.worker_mutex);
        // Ending the program wins over a run still requested. The run goes on with the mutex
        // released, so other threads can take it meanwhile.
        if (handshake.program_running.load(std::memory_order_relaxed) == 0) break;
        if (handshake.analysis_running.load(std::memory_order_relaxed) == 1) run();
    }
}

int worker_main(int argc, char** argv, GuiThreadRoutine gui_routine, SimulationState& record,
                RunResult& result, const char* open_path) {
    // Set before the interface thread exists, or these stores could overwrite a request it has
    // already made.
    handshake.program_running.store(1);
    handshake.analysis_running.store(0);
    std::setlocale(LC_ALL, "");
    // While this is the only thread: the multigrid runtime starts later, with the first multigrid solve.
    prepare_multigrid_environment();
    // The detached thread gets only the address of this record, which stays valid just until
    // worker_main returns.
    ProgramArguments arguments = {argc, argv, open_path};
    if (start_gui_thread(&arguments, gui_routine) != 0) {
        std::fprintf(stderr, "tavelin: cannot start the user interface thread\n");
        return 1;
    }
    worker_loop([&record, &result] { run_analysis(record, result); });
    stop_multigrid_runtime();
    pthread_mutex_destroy(&handshake.worker_mutex);
    pthread_cond_destroy(&handshake.worker_cond);
    return 0;
}
