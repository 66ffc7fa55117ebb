// The window program's command line: the toolkit's standard window options
// (-geometry, -display, -title, -scheme and the others) in any order, and at
// most one image to open at start-up. --help and --version answer without a
// display.
#pragma once

#include <cstdio>
#include <string>

struct CommandLine {
    // -1: start the window; otherwise end the process at once with this status
    // (0 after --help or --version, 64 after a bad command line).
    int exit_status = -1;
    // The image to open once the window is shown, made absolute; empty if none.
    std::string image_path;
};

// Parses argv, hands the toolkit's options to the toolkit (the main window
// applies them when it is shown) and writes the help, the version or the
// command-line error to out or err. Runs before any thread is started: the
// toolkit's -display option changes the environment.
CommandLine parse_command_line(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
