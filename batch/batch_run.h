// One run of the batch tool: the window's open, check and analyze steps on
// the same engine, with the log on standard output or in a file, progress on
// a terminal, and the summary, data and picture files.
#pragma once

#include "batch/batch_options.h"

// Carries out the run the options describe. Returns the exit status
// (BatchExit). Installs the process's message sink; call once per process.
int run_batch(const BatchOptions& options);

// The process entry: reads the command line (numbers in the C locale), then
// selects the user's locale, as the window does, for the log and the files.
int batch_main(int argc, char** argv);
