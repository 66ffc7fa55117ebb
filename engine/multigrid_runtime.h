// The message-passing runtime under the multigrid solver. hypre is built on
// MPI, so a process that offers the multigrid solver starts MPI once, as a
// single process of its own (no launcher), before it starts threads of its
// own, and ends it before it exits. When MPI cannot be started the multigrid
// solver is unavailable and the conjugate-gradient solver works as before.
#pragma once

#include <string>

// Starts MPI in single-process mode and hypre; called once at program
// start-up, on the thread that will run the solves. Prints nothing when the
// start succeeds.
//
// Open MPI ends the whole process when its start fails, so the start is first
// tried in a child process: only when the child started and stopped MPI
// cleanly is it started here. Later calls return the first call's answer.
// Returns multigrid_available().
bool start_multigrid_runtime();

// True while MPI and hypre are started and not yet stopped.
bool multigrid_available();

// Why the start failed ("" when it did not fail or was never tried).
const std::string& multigrid_unavailable_reason();

// Logs (log_message) the one line that tells the multigrid solver is
// unavailable, when the start failed; nothing otherwise.
void report_multigrid_availability();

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
