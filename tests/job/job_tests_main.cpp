// The job's test program: started by mpirun as every process of a job
// (started alone, it solves in its own process only). Every process runs
// every test; process 0 prints the run, the others only their failures.
#include "engine/job.h"
#include "engine/multigrid_runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class FailurePrinter : public ::testing::EmptyTestEventListener {
  public:
    explicit FailurePrinter(int rank) : rank_(rank) {}
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        std::fprintf(stderr, "rank %d: %s:%d: Failure\n%s\n", rank_,
                     result.file_name() ? result.file_name() : "?", result.line_number(), result.summary());
    }

  private:
    int rank_;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string reason;
    const bool started = launched_as_job() ? start_job(&reason) : start_multigrid_runtime();
    if (!started) {
        std::fprintf(stderr, "MPI could not be started: %s\n", reason.c_str());
        return 1;
    }
    if (job_rank() != 0) {
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new FailurePrinter(job_rank()));
    }
    return RUN_ALL_TESTS();
}
