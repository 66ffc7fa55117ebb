#include "engine/worker.h"
#include "ui/startup.h"

int main(int argc, char** argv) { return worker_main(argc, argv, gui_thread); }
