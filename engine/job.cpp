/*
 * Wraps the MPI collectives a job needs, each with a local answer outside a job, so callers need
 * no branch of their own. Inside a job every process must make the same collective calls in the
 * same order, or the others wait for it.
 */
#include "engine/job.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>

int job_rank() {
    if (!in_job()) return 0;
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

int job_size() {
    if (!in_job()) return 1;
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return size;
}

bool job_agrees(bool ok, int* failing_rank) {
    if (!in_job()) {
        if (failing_rank) *failing_rank = 0;
        return ok;
    }
    // The lowest rank that failed, or the job's size when none did.
    const int size = job_size();
    // With 4 processes where ranks 1 and 3 fail, the values are 4, 1, 4, 3 and the minimum is 1;
    // when all succeed it is 4, which is no rank.
    int mine = ok ? size : job_rank();
    int lowest = size;
    MPI_Allreduce(&mine, &lowest, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (failing_rank) *failing_rank = lowest < size ? lowest : 0;
    return lowest == size;
}

std::vector<std::int64_t> gather_on_rank0(std::int64_t value) {
    if (!in_job()) return {value};
    const int rank = job_rank();
    // MPI_Gather uses the receive buffer on the root only, so the other ranks pass an empty one.
    std::vector<std::int64_t> all(rank == 0 ? static_cast<std::size_t>(job_size()) : 0);
    MPI_Gather(&value, 1, MPI_INT64_T, all.data(), 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
    return all;
}

std::int64_t value_from_rank(int rank, std::int64_t value) {
    if (!in_job()) return value;
    MPI_Bcast(&value, 1, MPI_INT64_T, rank, MPI_COMM_WORLD);
    return value;
}

std::int64_t peak_resident_bytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long long kilobytes = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1) break;
    std::fclose(status);
    return kilobytes < 0 ? -1 : static_cast<std::int64_t>(kilobytes) * 1024;
}
