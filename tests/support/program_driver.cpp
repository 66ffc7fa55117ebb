/*
 * Drives the built program from outside, as a user at an X display would. Program owns the
 * process; the window functions find, close and photograph its windows over short-lived X
 * connections of their own, while keys and clicks go through the xdotool command. Session ties
 * these together: it starts the program in a folder, waits for its window, and offers whole user
 * actions such as answering a dialog or saving a log. Since the program runs on its own time, most
 * steps poll with eventually() or pause before going on. Quick saves are looked for in the
 * session's folder.
 */
#include "support/program_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace driver {

Program::Program(const std::string& executable, const std::vector<std::string>& args,
                 const std::string& directory)
    : pid_(-1), ended_(false) {
    pid_ = fork();
    if (pid_ == 0) {
        // The child leaves with _exit so that it does not run the test program's exit handlers or
        // flush its copied buffers. Status 127 stands for a folder that could not be entered or a
        // program that could not be started.
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(executable.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
}

Program::~Program() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Returns the raw status from waitpid, not the exit code: exit code 1 arrives as 256 on Linux, so
// use exited_with_zero or the W macros on it. The result is -1 when time runs out or the end was
// already collected by an earlier call.
int Program::wait_exit(double seconds) {
    if (ended_) return -1;
    int status = -1;
    const bool done = eventually(
        [&] {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            return r == pid_;
        },
        seconds);
    if (!done) return -1;
    ended_ = true;
    return status;
}

bool Program::running() {
    if (ended_) return false;
    // Signal 0 only probes whether the process exists, which also holds for a zombie; waitpid
    // returning 0 is what shows that it still runs.
    return kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

namespace {

// Searches depth first and returns the first window whose title is exactly equal and which is
// viewable. A hidden window with the right title does not count, but its children are still
// searched.
unsigned long search(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        XWindowAttributes attributes;
        if (match && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return window;
    }
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) found = search(display, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

// A window can vanish while the tree is searched (a dialog that closes); the
// requests about it then fail, which only means it is no match. (Xlib's own
// handler would end the test program.)
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

} // namespace

unsigned long find_window(const std::string& title, double seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    unsigned long found = 0;
    eventually(
        [&] {
            found = search(display, DefaultRootWindow(display), title);
            return found != 0;
        },
        seconds);
    XSync(display, False); // every error of the search reported before the handler goes back
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

// Recognises a dialog by its transient-for hint instead of its title. Only direct children of the
// root window are examined, so the dialog must be a top-level window there.
unsigned long find_dialog_of(unsigned long owner, double seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    unsigned long found = 0;
    eventually(
        [&] {
            Window root, parent;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
                return false;
            for (unsigned int i = 0; i < count && !found; ++i) {
                Window owner_of = 0;
                XWindowAttributes attributes;
                if (XGetTransientForHint(display, children[i], &owner_of) && owner_of == owner &&
                    XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children) XFree(children);
            return found != 0;
        },
        seconds);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

// Sends the message a window manager sends when the user presses the close button. The program may
// answer it with a question or ignore it, so true means only that the event was sent, not that the
// window closed.
bool request_close(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}

Capture::Capture(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    display_ = display;
    // The window must be viewable and this whole rectangle on the screen, or the X server refuses
    // the request. The coordinates in find_picture lie inside it.
    if (display) image_ = XGetImage(display, window, 0, 0, 880, 649, AllPlanes, ZPixmap);
}

Capture::~Capture() {
    if (image_) XDestroyImage(static_cast<XImage*>(image_));
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

test_images::Rgb Capture::at(int x, int y) const {
    // Takes the pixel as 0xRRGGBB, as a 24-bit display gives it: 0x112233 becomes 0x11, 0x22,
    // 0x33, the casts dropping the higher bits. The capture must hold an image.
    const unsigned long p = XGetPixel(static_cast<XImage*>(image_), x, y);
    return {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
            static_cast<unsigned char>(p)};
}

// Finds the bounding box of the pixels that differ from one background sample by more than 40 in
// at least one channel; a difference of exactly 40 is still background. With such pixels from x
// 100 to 299, left is 100 and width 200. When there are none the result is false and the four
// outputs hold no usable box.
bool Capture::find_picture(int* left, int* top, int* width, int* height) const {
    const test_images::Rgb background = at(40, 95);
    auto far_from_background = [&](const test_images::Rgb& c) {
        return std::abs(c.r - background.r) > 40 || std::abs(c.g - background.g) > 40 ||
               std::abs(c.b - background.b) > 40;
    };
    int x0 = 10000, y0 = 10000, x1 = -1, y1 = -1;
    for (int y = 85; y < 550; ++y)
        for (int x = 25; x < 700; ++x)
            if (far_from_background(at(x, y))) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    *left = x0, *top = y0, *width = x1 - x0 + 1, *height = y1 - y0 + 1;
    return x1 >= 0;
}

// The arguments pass through a shell, so callers must quote characters special to it, as
// answer_dialog does with '#'.
bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

bool screenshot(const std::string& path) {
    return std::system(("import -window root '" + path + "'").c_str()) == 0;
}

std::string executable_path(const std::string& name) { return std::string(TAVELIN_BINARY_DIR) + "/" + name; }

std::string make_temp_dir() {
    char pattern[] = "/tmp/tavelin-e2e-XXXXXX";
    // mkdtemp writes the chosen name into the pattern, which is why it is a writable array.
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool exited_with_zero(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Session::Session(const std::string& directory, const std::vector<std::string>& args, const std::string& title)
    : dir(directory), program(executable_path("tavelin"), args, directory) {
    // Stays 0 when no window with this title appears within 45 seconds.
    window = find_window(title, 45);
}

bool Session::key(const std::string& keys) {
    // The keys go to whichever window has the focus, so --sync waits until this one has it.
    return xdotool("windowfocus --sync " + id()) && xdotool("key --clearmodifiers " + keys);
}

bool Session::click(int x, int y) {
    const bool done = xdotool("mousemove --window " + id() + " " + std::to_string(x) + " " + std::to_string(y) +
                              " click 1");
    pause(0.3);
    return done;
}

// Moves relative to the item marked when the menu opens, not from its top: steps of -2 sends "Up
// Up Return", and 0 accepts the current item.
bool Session::choose(int x, int y, int steps) {
    if (!click(x, y)) return false;
    pause(0.4); // the menu opens with the current item marked
    std::string keys;
    for (int i = 0; i < std::abs(steps); ++i) keys += steps > 0 ? "Down " : "Up ";
    return xdotool("key " + keys + "Return");
}

// The dialog may open with an earlier name in its field, turns a relative
// name into an absolute one at the first key (leaving the cursor in front
// unless it can complete the name) and rewrites the field at each "/".
// So the field is emptied, a character no file name here starts with is
// typed to have the folder put in front of it, and after End it is
// replaced by the name.
bool Session::answer_dialog(const std::string& title, const std::string& name) {
    const unsigned long dialog = find_window(title, 10);
    if (!dialog) return false;
    if (!xdotool("windowfocus --sync " + std::to_string(dialog))) return false;
    // An empty name skips the typing and accepts what the field already holds.
    if (!name.empty() && !(xdotool("key ctrl+a BackSpace type '#'") && xdotool("key End BackSpace") &&
                           xdotool("type --delay 30 '" + name + "'")))
        return false;
    if (!xdotool("key Return")) return false;
    return eventually([&] { return find_window(title, 0) == 0; }, 10);
}

// The dialog opens in the working directory and answers with the absolute
// path. It is gone once the command has the name; the image is loaded before
// the program takes the next key.
bool Session::open_image(const std::string& name) {
    return key("ctrl+o") && answer_dialog("Image file", name);
}

// Each key is sent only when the step before it succeeded, so the analysis is not started after a
// dialog that failed.
bool Session::open_and_analyse(const std::string& name) {
    return open_image(name) && key("ctrl+k") && key("ctrl+n");
}

std::string Session::newest_quick_save() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("veskolog_", 0) == 0) names.push_back(entry.path().string());
    }
    // Directory order is unspecified, so the newest is taken to be the greatest name. This holds
    // only while the names sort by time; the shared folder prefix does not affect the comparison.
    return names.empty() ? "" : *std::max_element(names.begin(), names.end());
}

std::string Session::quick_saved_log() {
    click(log_x, quick_save_y);
    return read_file(newest_quick_save());
}

// Each try clicks again and so asks for a fresh log. The last one read is returned even when the
// text never appeared, so the caller has to check it.
std::string Session::quick_save_until(const std::string& text, double seconds) {
    std::string log;
    eventually(
        [&] {
            log = quick_saved_log();
            return log.find(text) != std::string::npos;
        },
        seconds);
    return log;
}

bool Session::answer_question(const std::string& title, const std::string& keys) {
    const unsigned long dialog = find_window(title, 10);
    if (!dialog) return false;
    if (!xdotool("windowfocus --sync " + std::to_string(dialog)) || !xdotool("key " + keys)) return false;
    return eventually([&] { return find_window(title, 0) == 0; }, 10);
}

// A window with a result that was never saved, or a run under way, asks
// before it closes; the question is answered "Close" (its Return button).
int Session::close(double seconds) {
    if (!request_close(window)) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool answered = false;
    while (std::chrono::steady_clock::now() < end) {
        // The short wait both paces the loop and notices the exit, whether or not a question came
        // up.
        const int status = program.wait_exit(0.2);
        if (status != -1) return status;
        // A failed answer leaves the flag false, so the next round tries again; after a successful
        // one no more keys are sent.
        if (!answered && find_window(close_question, 0)) answered = answer_question(close_question, "Return");
    }
    return -1;
}

} // namespace driver

