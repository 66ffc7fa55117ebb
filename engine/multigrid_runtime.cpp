#include "engine/multigrid_runtime.h"

#include <HYPRE_utilities.h>
#include <ftw.h>
#include <mpi.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// The leak checker's switches, when the program runs with one.
extern "C" {
__attribute__((weak)) void __lsan_disable();
__attribute__((weak)) void __lsan_enable();
}

namespace {

// Open MPI keeps a few allocations of its start (and of its hardware
// survey) past its end; they are its own, so the leak checker is told to
// overlook what is allocated while MPI starts and stops.
class LeakCheckPause {
  public:
    LeakCheckPause() {
        if (__lsan_disable) __lsan_disable();
    }
    ~LeakCheckPause() {
        if (__lsan_enable) __lsan_enable();
    }
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

enum class RuntimeState { NotStarted, Ready, Unavailable, Stopped };

// Guards everything below; the start, a solve's acquire and the stop may
// come from different threads.
std::mutex runtime_mutex;
RuntimeState state = RuntimeState::NotStarted;
std::string unavailable_reason;
pthread_t starting_thread;
int thread_level = 0;
int users = 0;

int start_mpi(int required, int* provided) {
    return MPI_Init_thread(nullptr, nullptr, required, provided) == MPI_SUCCESS ? 0 : -1;
}

MpiStartRoutine start_routine = start_mpi;

// Solves do not overlap, and only one thread of a solve calls hypre; that
// thread need not be the one that started MPI.
constexpr int wanted_thread_level = MPI_THREAD_SERIALIZED;

// How long the trial start in the child may take before it counts as failed.
constexpr int trial_seconds = 10;

// Open MPI settings for a process that is the whole MPI job: no supporting
// daemon (it never spawns), and only messages to itself. Open MPI refuses to
// start as root unless told that this is meant. Each is set only when the
// environment does not have it already: the user's choice stands.
struct EnvironmentSetting {
    const char* name;
    const char* value;
    bool root_only;
};
constexpr EnvironmentSetting single_process_settings[] = {
    {"OMPI_MCA_ess_singleton_isolated", "1", false},
    {"OMPI_MCA_pml", "ob1", false},
    {"OMPI_MCA_btl", "self", false},
    {"OMPI_ALLOW_RUN_AS_ROOT", "1", true},
    {"OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", true},
};

// hwloc's components, as a comma-separated list where "-name" leaves a
// component out. Its "gl" component asks every X server on the machine about
// its GPUs, which a solver on the processors never uses.
constexpr const char* hwloc_components = "HWLOC_COMPONENTS";
constexpr const char* without_display_probe = "-gl";

// The component list that keeps the display probe out of `list`, the user's
// setting: the user's own word on "gl" stands, anything else is kept after
// the exclusion (hwloc reads the list in order and stops at "stop").
std::string without_gl(const std::string& list) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        if (item == "gl" || item == "-gl") return list;
        start = end + 1;
    }
    return list.empty() ? without_display_probe : std::string(without_display_probe) + "," + list;
}

bool environment_prepared = false;

// Starts and stops MPI in a child process, with its output caught so that
// nothing reaches the terminal. Returns true when the child ended with
// status 0; otherwise *reason says how it ended.
bool trial_start_in_child(std::string* reason) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        *reason = std::string("cannot start a trial process: ") + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr); // the child must not write out the parent's buffers
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        *reason = std::string("cannot start a trial process: ") + std::strerror(error);
        return false;
    }
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        int provided = 0;
        const int started = start_routine(wanted_thread_level, &provided);
        int initialised = 0;
        if (started == 0 && MPI_Initialized(&initialised) == MPI_SUCCESS && initialised) MPI_Finalize();
        _exit(started == 0 ? 0 : 2);
    }
    close(pipe_ends[1]);

    // Read what the child writes (so it never blocks on a full pipe) until
    // it has ended or the time is up. A process it started could keep the
    // pipe open, so the end of the child, not of the pipe, ends the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(trial_seconds);
    int status = 0;
    bool ended = false;
    bool open = true;
    while (!ended) {
        if (open) {
            pollfd readable{pipe_ends[0], POLLIN, 0};
            if (poll(&readable, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
                if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) open = false;
            }
        } else {
            usleep(20000);
        }
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child)
            ended = true;
        else if (waited < 0 && errno != EINTR)
            break;
        else if (std::chrono::steady_clock::now() > deadline)
            break;
    }
    close(pipe_ends[0]);
    if (!ended) {
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        *reason = "MPI did not start within " + std::to_string(trial_seconds) + " s";
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFEXITED(status))
        *reason = "MPI could not be started (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    else if (WIFSIGNALED(status))
        *reason = "MPI could not be started (signal " + std::to_string(WTERMSIG(status)) + ")";
    else
        *reason = "MPI could not be started";
    return false;
}

bool on_starting_thread() {
    return pthread_equal(pthread_self(), starting_thread) != 0;
}

void stop_at_exit() {
    stop_multigrid_runtime();
}

// Open MPI keeps its session files in one folder per user and host below the
// temporary folder. Processes starting and ending at the same moment (a test
// run, parallel batch jobs) create and remove that shared tree under each
// other, and a start whose mkdir loses that race ends the process. Each
// process therefore gets a folder of its own (unless the user chose one),
// removed again at exit.
std::string private_session_directory;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

void remove_private_session_directory() {
    if (!private_session_directory.empty())
        nftw(private_session_directory.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void use_private_session_directory() {
    constexpr const char* variable = "OMPI_MCA_orte_tmpdir_base";
    if (std::getenv(variable)) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavelin-mpi.XXXXXX";
    if (!mkdtemp(pattern.data())) return; // Open MPI's own folder then, as before
    private_session_directory = pattern;
    setenv(variable, pattern.c_str(), 1);
    std::atexit(remove_private_session_directory);
}

// A process of a launched job takes its MPI settings and session folder from
// the launcher; only the display probe is left out.
void prepare_environment_locked() {
    if (environment_prepared) return;
    environment_prepared = true;
    const bool launched = launched_as_job();
    const bool root = geteuid() == 0;
    for (const EnvironmentSetting& setting : single_process_settings) {
        if (launched || (setting.root_only && !root)) continue;
        setenv(setting.name, setting.value, 0); // 0: a value the user set stays
    }
    const char* components = std::getenv(hwloc_components);
    const std::string wanted = without_gl(components ? components : "");
    if (!components || wanted != components) setenv(hwloc_components, wanted.c_str(), 1);
    if (!launched) use_private_session_directory();
}

bool job_started = false;

// Starts MPI and hypre in this process; `state` (and the reason when it
// failed) says how it went.
bool start_here_locked() {
    LeakCheckPause pause;
    int provided = MPI_THREAD_SINGLE;
    if (start_routine(wanted_thread_level, &provided) != 0) {
        state = RuntimeState::Unavailable;
        unavailable_reason = "MPI could not be started";
        return false;
    }
    // Our solves run inside a threaded process: a runtime that allows only
    // one thread in the process is no use.
    if (provided < MPI_THREAD_FUNNELED) {
        MPI_Finalize();
        state = RuntimeState::Unavailable;
        unavailable_reason = "MPI offers no thread support";
        return false;
    }
    if (HYPRE_Init() != 0) {
        MPI_Finalize();
        state = RuntimeState::Unavailable;
        unavailable_reason = "hypre could not be started";
        return false;
    }
    thread_level = provided;
    starting_thread = pthread_self();
    std::atexit(stop_at_exit);
    state = RuntimeState::Ready;
    return true;
}

// A launcher has prepared the job, so MPI starts here over the whole job,
// without the trial in a child process (which would take this process's
// place in the job): a failure ends the job, as under any MPI program.
bool start_job_locked() {
    prepare_environment_locked();
    job_started = start_here_locked();
    return job_started;
}

} // namespace

bool launched_as_job() {
    // Open MPI's launcher, PMIx (Open MPI, Slurm's srun --mpi=pmix) and PMI
    // (MPICH's launchers, srun --mpi=pmi2) each name the process's place.
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

void prepare_multigrid_environment() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    prepare_environment_locked();
}

bool start_multigrid_runtime() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    if (state != RuntimeState::NotStarted) return state == RuntimeState::Ready;
    if (launched_as_job()) return start_job_locked();

    prepare_environment_locked(); // before the trial child, which inherits it
    std::string reason;
    if (!trial_start_in_child(&reason)) {
        state = RuntimeState::Unavailable;
        unavailable_reason = reason;
        return false;
    }
    return start_here_locked();
}

bool start_job(std::string* reason) {
    if (!launched_as_job()) {
        *reason = "the process was not started by an MPI launcher";
        return false;
    }
    std::lock_guard<std::mutex> lock(runtime_mutex);
    if (state == RuntimeState::NotStarted) start_job_locked();
    if (!job_started)
        *reason = state == RuntimeState::Unavailable ? unavailable_reason
                                                     : "MPI was already started for this process alone";
    return job_started;
}

bool in_job() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    return job_started && state == RuntimeState::Ready;
}

bool multigrid_available() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    return state == RuntimeState::Ready;
}

bool mpi_initialized() {
    int initialised = 0;
    return MPI_Initialized(&initialised) == MPI_SUCCESS && initialised != 0;
}

bool multigrid_start_failed() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    return state == RuntimeState::Unavailable;
}

std::string multigrid_unavailable_reason() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    return unavailable_reason;
}

void stop_multigrid_runtime() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    if (state != RuntimeState::Ready || users > 0 || !on_starting_thread()) return;
    LeakCheckPause pause;
    HYPRE_Finalize();
    MPI_Finalize();
    state = RuntimeState::Stopped;
}

bool acquire_multigrid_runtime() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    if (state != RuntimeState::Ready) return false;
    if (thread_level < MPI_THREAD_SERIALIZED && !on_starting_thread()) return false;
    ++users;
    return true;
}

void release_multigrid_runtime() {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    if (users > 0) --users;
}

void set_mpi_start_routine(MpiStartRoutine routine) {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    start_routine = routine ? routine : start_mpi;
}
