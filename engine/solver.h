// Conductances, the conjugate-gradient solver, the pixel currents and the run.
#pragma once

// One analysis run on the worker thread.
void run_analysis();
