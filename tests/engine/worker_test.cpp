#include "engine/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> runs{0};
std::atomic<int> run_in_progress{0};

// Stands in for the analysis: marks itself active, waits for the abort or
// end of the program, then clears the flag as the real run does.
void stand_in_run() {
    // Set before the run is counted: a test that sees the count may abort at once, and a later
    // store of 1 would undo that abort.
    handshake.analysis_running.store(1);
    ++runs;
    run_in_progress.store(1);
    while (handshake.analysis_running.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run_in_progress.store(0);
    if (handshake.program_running.load() == 1) handshake.analysis_running.store(0);
}

// Polls about once a millisecond and gives up after 5000 tries, so a hang becomes a failed test.
template <class P> bool wait_for(P predicate) {
    for (int i = 0; i < 5000; ++i) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void reset_handshake() {
    handshake.program_running.store(1);
    handshake.analysis_running.store(0);
    runs.store(0);
}

} // namespace

TEST(Worker, RequestRunAbortAndIdleAgain) {
    reset_handshake();
    std::thread worker(worker_loop, stand_in_run);
    request_analysis();
    ASSERT_TRUE(wait_for([] { return run_in_progress.load() == 1; }));
    abort_analysis();
    ASSERT_TRUE(wait_for([] { return run_in_progress.load() == 0; }));
    EXPECT_EQ(runs.load(), 1);

    // Back to idle: a second request starts a second run.
    request_analysis();
    ASSERT_TRUE(wait_for([] { return runs.load() == 2; }));
    abort_analysis();
    ASSERT_TRUE(wait_for([] { return run_in_progress.load() == 0; }));

    announce_program_end();
    worker.join();
    EXPECT_EQ(handshake.program_running.load(), 0);
}

TEST(Worker, SpuriousWakeUpPutsTheWorkerBackToSleep) {
    reset_handshake();
    std::thread worker(worker_loop, stand_in_run);
    for (int i = 0; i < 20; ++i) {
        // Wakes the worker without setting any request.
        pthread_mutex_lock(&handshake.worker_mutex);
        pthread_cond_broadcast(&handshake.worker_cond);
        pthread_mutex_unlock(&handshake.worker_mutex);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(runs.load(), 0);
    announce_program_end();
    worker.join();
}

TEST(Worker, CloseWhileRunningEndsTheLoop) {
    reset_handshake();
    std::thread worker(worker_loop, stand_in_run);
    request_analysis();
    ASSERT_TRUE(wait_for([] { return run_in_progress.load() == 1; }));
    announce_program_end(); // clears both flags: the run stops and the loop ends
    worker.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(handshake.analysis_running.load(), 0);
}

TEST(Worker, StartGuiThreadRunsTheRoutineDetached) {
    // Static, because a detached thread may outlive the test. The wait below also keeps value
    // alive until it has been read.
    static std::atomic<int> seen{0};
    int value = 42;
    ASSERT_EQ(start_gui_thread(&value, [](void* p) -> void* {
                  seen.store(*static_cast<int*>(p));
                  return nullptr;
              }),
              0);
    EXPECT_TRUE(wait_for([] { return seen.load() == 42; }));
}
