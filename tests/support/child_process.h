// A program started by a test as a user would from a shell: the test's
// environment less DISPLAY plus NAME=VALUE settings of the test's choice,
// interrupts at their default, standard input from /dev/null and its output
// in files of the test's folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace driver {

class ChildProcess {
  public:
    // Starts command[0] (looked up in PATH unless it has a slash) with the
    // settings of `extra`, which replace the test's own. Standard output and
    // error go to dir/NAME.out and dir/NAME.err, or standard error to
    // err_path when one is given (a terminal, for one: it is not read back
    // when it lies under /dev).
    ChildProcess(const std::vector<std::string>& command, const std::string& dir,
                 const std::vector<std::string>& extra = {}, const std::string& name = "child",
                 const std::string& err_path = "");
    // Kills the program when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string out() const;
    std::string err() const;

    struct Ended {
        int status = -1; // exit status; -1 when it did not exit normally in time (it is killed then)
        std::string out;
        std::string err;
    };
    Ended wait(double seconds);

  private:
    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
};

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent);

// True while a process with this id exists (and is not a zombie).
bool process_alive(pid_t pid);

} // namespace driver
