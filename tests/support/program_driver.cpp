#include "support/program_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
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
    return kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

namespace {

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

} // namespace

unsigned long find_window(const std::string& title, double seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    unsigned long found = 0;
    eventually(
        [&] {
            found = search(display, DefaultRootWindow(display), title);
            return found != 0;
        },
        seconds);
    XCloseDisplay(display);
    return found;
}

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

bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

bool screenshot(const std::string& path) {
    return std::system(("import -window root '" + path + "'").c_str()) == 0;
}

std::string executable_path(const std::string& name) { return std::string(TAVELIN_BINARY_DIR) + "/" + name; }

std::string make_temp_dir() {
    char pattern[] = "/tmp/tavelin-e2e-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace driver

