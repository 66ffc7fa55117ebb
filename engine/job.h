// The processes of one analysis that a launcher (mpirun, srun) started
// together. Every process of such a job runs the same program on the same
// inputs; each owns a band of the grid's rows in the multigrid solve, and
// process 0 (rank 0) alone writes the log and the files. A program started
// without a launcher is a job of one process and never starts MPI for it.
// The job's start is the multigrid runtime's (launched_as_job, start_job,
// in_job in multigrid_runtime.h).
#pragma once

#include "engine/multigrid_runtime.h"

#include <cstdint>
#include <string>
#include <vector>

// This process's rank and the job's number of processes: 0 and 1 outside a
// job.
int job_rank();
int job_size();

// Every process of the job calls it with whether its step went well. Returns
// true on all processes when the step went well on all, else false on all,
// with *failing_rank (when given) the lowest rank where it did not. Outside a
// job: `ok`, with rank 0.
bool job_agrees(bool ok, int* failing_rank = nullptr);

// Rank 0 receives every process's value, in rank order; the others receive an
// empty vector. Outside a job: {value}.
std::vector<std::int64_t> gather_on_rank0(std::int64_t value);

// Every process calls it with the same `rank`; each receives that rank's
// value. Outside a job: `value`.
std::int64_t value_from_rank(int rank, std::int64_t value);

// The largest resident memory of this process so far (VmHWM), bytes; -1 when
// unknown.
std::int64_t peak_resident_bytes();
