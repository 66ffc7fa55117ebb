// The processes of one analysis that a launcher (mpirun, srun) started
// together. Every process of such a job runs the same program on the same
// inputs; each owns a band of the grid's rows in the multigrid solve, and
// process 0 (rank 0) alone writes the log and the files. A program started
// without a launcher is a job of one process and never starts MPI for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the environment shows a launcher's start (Open MPI's mpirun,
// PMIx or PMI, as srun gives them). Reads the environment only.
bool launched_as_job();

// Starts MPI over the whole job and hypre, on the thread that will run the
// solves; from then on the multigrid runtime is available (see
// multigrid_runtime.h). Call it at program start while the process has a
// single thread, and only when launched_as_job(). Returns false with the
// reason when MPI or hypre could not be started.
bool start_job(std::string* reason);

// True once start_job succeeded (and until the runtime is stopped).
bool in_job();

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
