// Virtual X displays of a test program's own: Xvfb picks a free display
// number itself (-displayfd), so parallel test programs never share one.
#include "support/own_display.h"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace driver {

std::string start_display_server(pid_t* server) {
    *server = -1;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // The server ends with the test program, even one that crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The server keeps no other descriptor of the test program open: a
        // pipe a parent reads to its end (a death test's) must not wait for it.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != pipe_fds[1]) close(fd);
        const std::string fd = std::to_string(pipe_fds[1]);
        // -noreset: the server would otherwise start over whenever its last
        // client leaves, refusing the next test's program while it does.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string number;
    char c;
    while (child > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    if (child > 0 && number.empty()) stop_display_server(child);
    if (number.empty()) return "";
    *server = child;
    return ":" + number;
}

void stop_display_server(pid_t server) {
    if (server <= 0) return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

} // namespace driver
