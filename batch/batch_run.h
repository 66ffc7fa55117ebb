// One run of the batch tool: the window's open, check and analyze steps on
// the same engine, with the log on standard output or in a file, progress on
// a terminal, and the summary, data and picture files.
#pragma once

#include "batch/batch_options.h"

// Carries out the run the options describe, or with --sweep the runs of its
// table one after the other (the command line's arguments, argv, are each
// run's options before its row's). Returns the exit status (BatchExit).
// Installs the process's message sink for the time of the call.
int run_batch(const BatchOptions& options, int argc, const char* const* argv);

// The process entry: reads the command line (numbers in the C locale), then
// selects the user's locale, as the window does, for the log and the files.
int batch_main(int argc, char** argv);
