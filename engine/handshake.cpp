/*
 * Changes the shared run flags: a request and the program's end store and signal under
 * worker_mutex, while an abort only stores.
 */
#include "engine/handshake.h"

WorkerHandshake handshake = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, {1}, {0}};

void request_analysis() {
    // Holding the mutex across store and signal means a waiter that tests the flag under it cannot
    // miss the wake-up.
    pthread_mutex_lock(&handshake.worker_mutex);
    handshake.analysis_running.store(1, std::memory_order_relaxed);
    pthread_cond_signal(&handshake.worker_cond);
    pthread_mutex_unlock(&handshake.worker_mutex);
}

void abort_analysis() {
    handshake.analysis_running.store(0, std::memory_order_relaxed);
}

void announce_program_end() {
    pthread_mutex_lock(&handshake.worker_mutex);
    handshake.program_running.store(0, std::memory_order_relaxed);
    handshake.analysis_running.store(0, std::memory_order_relaxed);
    pthread_cond_signal(&handshake.worker_cond);
    pthread_mutex_unlock(&handshake.worker_mutex);
}
