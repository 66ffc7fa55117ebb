/*
 * A parsed exit_status of 0 or more ends the program before worker_main starts.
 */
#include "engine/worker.h"
#include "ui/command_line.h"
#include "ui/startup.h"
#include "ui/windows.h"

int main(int argc, char** argv) {
    const CommandLine command_line = parse_command_line(argc, argv);
    if (command_line.exit_status >= 0) return command_line.exit_status;
    // Points into command_line, which outlives the worker_main call.
    const char* image = command_line.image_path.empty() ? nullptr : command_line.image_path.c_str();
    return worker_main(argc, argv, gui_thread, window_state, window_run, image);
}
