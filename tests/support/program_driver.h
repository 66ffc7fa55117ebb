// Drives a real Tavelin executable on the current X display: starts it, finds
// its windows, types into them and closes them as a window manager would.
#pragma once

#include "support/test_images.h"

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

// A shown window that the given window owns (a dialog or alert box, marked
// transient for it), or 0 after the timeout.
unsigned long find_dialog_of(unsigned long owner, double seconds);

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

// Sleeps for seconds.
void pause(double seconds);

// True for the wait status of a program that exited with status 0.
bool exited_with_zero(int status);

// The pixels of the main window (880 x 649 from its top left corner) as they
// are on the display now.
class Capture {
public:
    explicit Capture(unsigned long window);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool ok() const { return image_ != nullptr; }
    test_images::Rgb at(int x, int y) const;
    // The picture inside the output view (15, 70, 715, 503), away from the
    // shading of its frame and from its scrollbars, found as the box of
    // pixels far from the view's empty background. The pictures' FR-4 border
    // is dark in every scale, far from the light background.
    bool find_picture(int* left, int* top, int* width, int* height) const;

private:
    void* display_ = nullptr; // the X Display and XImage, kept out of this header
    void* image_ = nullptr;
};

// Title of the question the main window asks before it closes with work at stake.
inline const std::string close_question = "Close Tavelin";

// Window coordinates of the main window's page tabs and of its log buttons.
constexpr int tab_y = 42, input_tab_x = 30, analyze_tab_x = 88;
constexpr int log_x = 800, save_log_y = 331, quick_save_y = 368;

// The started program with its main window, driven as a user would.
class Session {
public:
    // Starts tavelin with args in directory and waits for its main window,
    // found by its title.
    explicit Session(const std::string& directory, const std::vector<std::string>& args = {},
                     const std::string& title = "Tavelin");

    std::string id() const { return std::to_string(window); }

    // Keys go to the focused window, so the main window is focused first.
    bool key(const std::string& keys);

    // A click at window coordinates.
    bool click(int x, int y);

    // Picks the item `steps` below (above, if negative) the current one of
    // the chooser at (x, y).
    bool choose(int x, int y, int steps);

    // Answers the file dialog with this title: the name typed (relative to
    // the folder the dialog shows, the working directory), then Enter; an
    // empty name accepts the dialog's preset. True once the dialog is gone.
    bool answer_dialog(const std::string& title, const std::string& name);

    // Ctrl+O, then the image's name answered in the "Image file" dialog.
    bool open_image(const std::string& name);

    // Opens the image, then Check (Ctrl+K) and Analyze (Ctrl+N); false at
    // the first step that fails.
    bool open_and_analyse(const std::string& name);

    // The newest quick-saved log in the working directory, "" if none.
    std::string newest_quick_save() const;

    // "Quick Save log" on the Analyze page (which Analyze shows); the newest
    // quick-saved log.
    std::string quick_saved_log();

    // Quick-saves the log (on the Analyze page) until it holds text; returns
    // that log.
    std::string quick_save_until(const std::string& text, double seconds);

    // Focuses the question dialog with this title and presses keys (xdotool
    // names, "Return" takes the default answer, "Escape" cancels). True once
    // the dialog is gone.
    bool answer_question(const std::string& title, const std::string& keys);

    // Closes the window as a window manager would, answering "Close" when the
    // window asks first; the wait status, or -1.
    int close(double seconds);

    std::string dir;
    Program program;
    unsigned long window = 0;
};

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
