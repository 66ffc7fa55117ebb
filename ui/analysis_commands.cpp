#include "ui/commands.h"

// Classifies the input image by the swatch colours and reports the counts.
void check_command(Fl_Widget*, void*) {}

// Starts an analysis, or aborts the one that runs.
void analyze_command(Fl_Widget*, void*) {}
