/*
 * Starts a program with a controlled environment, signal state and output files, and collects its
 * exit status and output. The constructor spawns it; wait() polls for its end, kills it when time
 * runs out, and then reads the files back. A pid_ of -1 means there is no process left to wait for
 * or kill. The functions at the end read /proc to find child processes and tell whether one is
 * alive.
 */
#include "support/child_process.h"

#include "support/program_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace driver {

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& dir,
                           const std::vector<std::string>& extra, const std::string& name,
                           const std::string& err_path)
    : out_path_(dir + "/" + name + ".out"),
      err_path_(err_path.empty() ? dir + "/" + name + ".err" : err_path) {
    // Compares names up to and including the "=", so an extra "PATH=/x" replaces PATH but leaves a
    // variable such as PATH_INFO alone.
    auto replaced = [&](const std::string& setting) {
        const std::string prefix = setting.substr(0, setting.find('=') + 1);
        if (prefix == "DISPLAY=") return true;
        for (const std::string& e : extra)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.push_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    // The pointer arrays refer into the strings of all and env, so both must be complete before
    // pointers are taken and stay unchanged until the spawn.
    std::vector<std::string> all = command;
    std::vector<char*> argv, envp;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // O_NOCTTY keeps a terminal given as err_path from becoming the controlling terminal.
    posix_spawn_file_actions_addopen(&files, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals and the signal mask are inherited through a spawn. Without this reset, a
    // test started with SIGINT ignored would pass that on and the child would not react to an
    // interrupt.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawnp(&pid_, argv[0], &files, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string ChildProcess::out() const {
    return read_file(out_path_);
}
std::string ChildProcess::err() const {
    return err_path_.rfind("/dev/", 0) == 0 ? std::string() : read_file(err_path_);
}

ChildProcess::Ended ChildProcess::wait(double seconds) {
    Ended ended;
    int status = 0;
    if (pid_ > 0 && eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) {
        // The process is reaped here and its number may be reused, so the destructor must no
        // longer signal it.
        pid_ = -1;
        if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    } else if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ended.out = out();
    ended.err = err();
    return ended;
}

namespace {

// Field `index` (1-based, as proc(5) counts) of /proc/PID/stat, after the
// command name in parentheses; "" when the process is gone.
std::string stat_field(pid_t pid, int index) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may itself contain ")", so the last one is searched for.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return "";
    std::istringstream rest(text.substr(end + 1));
    std::string field;
    // The first word after the name is field 3, so index 4, the parent's id, takes two reads.
    for (int i = 3; i <= index && rest >> field; ++i) {
    }
    return field;
}

} // namespace

std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not process ids, such as "self".
        if (*end != '\0' || pid <= 0) continue;
        if (stat_field(static_cast<pid_t>(pid), 4) == std::to_string(parent))
            children.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

bool process_alive(pid_t pid) {
    const std::string state = stat_field(pid, 3);
    return !state.empty() && state != "Z";
}

} // namespace driver
