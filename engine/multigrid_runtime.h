// The message-passing runtime under the multigrid solver. hypre is built on
// MPI, so a process that runs a multigrid solve starts MPI, as a single
// process of its own (no launcher), when the first such solve is asked for,
// never before: a program that never runs one pays nothing for MPI and its
// hardware survey. It ends MPI before it exits. When MPI cannot be started the
// multigrid solver is unavailable and the conjugate-gradient solver works as
// before.
#pragma once

#include <string>

// Sets, in this process's environment, what the start needs where the user
// has not set it: Open MPI as a job of one process that needs no daemon, and
// hwloc's hardware survey without its display probe (which would connect to
// every X server on the machine, and end the process when one of them goes
// away). They stay set. Changing the environment is safe only while the
// process has a single thread: the programs call this at start-up; a start
// calls it too when nothing did before.
void prepare_multigrid_environment();

// Starts MPI in single-process mode and hypre, on the thread that will run
// the solves; the first multigrid solve calls it. Prints nothing.
//
// Open MPI ends the whole process when its start fails, so the start is first
// tried in a child process: only when the child started and stopped MPI
// cleanly is it started here. Later calls return the first call's answer.
// Returns multigrid_available().
bool start_multigrid_runtime();

// True while MPI and hypre are started and not yet stopped.
bool multigrid_available();

// MPI_Initialized's answer: whether MPI has been started in this process
// (and not necessarily stopped since).
bool mpi_initialized();

// True once a start has been tried and failed: from then on the multigrid
// solver is unavailable for the life of the process.
bool multigrid_start_failed();

// Why the start failed ("" when it did not fail or was never tried).
std::string multigrid_unavailable_reason();

// Ends hypre and MPI when this process started them. Does nothing on any
// thread but the one that started them, or while a solve uses hypre: the
// window's "Quit" ends the process from the GUI thread, possibly in the
// middle of a solve. Registered with atexit by a successful start, so it
// also runs at a normal exit.
void stop_multigrid_runtime();

// The multigrid solver holds this while it calls hypre, so that the runtime
// is not stopped under it. Returns false (and takes nothing) when the
// runtime is not available or cannot be used from this thread.
bool acquire_multigrid_runtime();
void release_multigrid_runtime();

// The routine that starts MPI: MPI_Init_thread with the required thread
// level. Returns 0 on success and the provided level in *provided. Tests
// replace it (before the first start) to see a start that fails; a routine
// may also end its process, as Open MPI does.
using MpiStartRoutine = int (*)(int required, int* provided);
void set_mpi_start_routine(MpiStartRoutine routine);

// ------------------------------------------------ the processes of a job
// A launcher (mpirun, srun) may start several processes of one analysis
// together (see job.h); their MPI spans the whole job.

// True when the environment shows a launcher's start (Open MPI's mpirun,
// PMIx or PMI, as srun gives them). Reads the environment only.
bool launched_as_job();

// Starts MPI over the whole job and hypre, on the thread that will run the
// solves; from then on the multigrid runtime is available. Call it at program
// start while the process has a single thread, and only when
// launched_as_job(). Returns false with the reason when MPI or hypre could
// not be started.
bool start_job(std::string* reason);

// True once start_job succeeded (and until the runtime is stopped).
bool in_job();
