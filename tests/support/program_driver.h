// Drives a real Tavelin executable on the current X display: starts it, finds
// its windows, types into them and closes them as a window manager would.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace driver {

// A started program; the destructor kills it if it still runs.
class Program {
public:
    Program(const std::string& executable, const std::vector<std::string>& args, const std::string& directory);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to seconds for the program to end; returns its wait status,
    // or -1 when it still runs.
    int wait_exit(double seconds);
    bool running();

private:
    pid_t pid_;
    bool ended_;
};

// The X window of a top-level window with this exact title that belongs to the
// given process, or 0 after the timeout.
unsigned long find_window(const std::string& title, double seconds);

// Sends the window manager's close request (WM_DELETE_WINDOW) to the window.
bool request_close(unsigned long window);

// Runs an xdotool command line (arguments after "xdotool"); true on success.
bool xdotool(const std::string& arguments);

// Saves a screenshot of the whole display to path (ImageMagick's import).
bool screenshot(const std::string& path);

// Polls predicate every 50 ms for up to seconds.
template <class P> bool eventually(P predicate, double seconds);

// Path of a built executable of this project.
std::string executable_path(const std::string& name);

// A new empty temporary directory.
std::string make_temp_dir();

// Whole content of a file ("" if it cannot be read).
std::string read_file(const std::string& path);

} // namespace driver

#include <chrono>
#include <thread>

template <class P> bool driver::eventually(P predicate, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
