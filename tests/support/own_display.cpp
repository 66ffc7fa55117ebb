// Every end-to-end test program runs on an X display of its own, so keys typed
// into one program never reach another and parallel test programs never share
// a display. Xvfb picks a free display number itself (-displayfd).
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class OwnDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        server_ = fork();
        if (server_ == 0) {
            close(pipe_fds[0]);
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            const std::string fd = std::to_string(pipe_fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_fds[1]);
        std::string number;
        char c;
        while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipe_fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

private:
    pid_t server_ = -1;
};

const bool own_display_registered = (::testing::AddGlobalTestEnvironment(new OwnDisplay), true);

} // namespace
