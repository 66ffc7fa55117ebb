#include "solver.h"

#include "worker.h"

void run_analysis() { handshake.analysis_running.store(0); }
