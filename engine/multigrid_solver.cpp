#include "engine/multigrid_solver.h"

#include "engine/distributed_solver.h"
#include "engine/job.h"
#include "engine/multigrid_runtime.h"
#include "engine/run_outcome.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// Memory the matrix, its hierarchy and the vectors take per unknown, with
// some room: measured about 190 bytes on 2048 x 2048 sheets.
constexpr double bytes_per_unknown = 220.0;

double memory_limit = -1.0;

// A number from a "Name: N kB" line of a /proc file, in bytes; -1 when absent.
double proc_kilobytes(const char* path, const char* pattern) {
    std::FILE* info = std::fopen(path, "r");
    if (!info) return -1.0;
    char line[256];
    double kilobytes = -1.0;
    while (std::fgets(line, sizeof line, info))
        if (std::sscanf(line, pattern, &kilobytes) == 1) break;
    std::fclose(info);
    return kilobytes < 0 ? -1.0 : kilobytes * 1024.0;
}

// The limit when one is set, else MemAvailable of /proc/meminfo in bytes,
// and no more than what the process's address-space limit (ulimit -v) still
// allows; -1 when unknown.
double available_memory() {
    if (memory_limit >= 0) return memory_limit;
    double available = proc_kilobytes("/proc/meminfo", "MemAvailable: %lf kB");
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const double used = proc_kilobytes("/proc/self/status", "VmSize: %lf kB");
        const double left = std::max(static_cast<double>(limit.rlim_cur) - std::max(used, 0.0), 0.0);
        available = available < 0 ? left : std::min(available, left);
    }
    return available;
}

// Holds the runtime for the solve and frees the hypre objects before it
// lets go of it.
struct RuntimeUse {
    bool held = acquire_multigrid_runtime();
    ~RuntimeUse() {
        if (held) release_multigrid_runtime();
    }
};

} // namespace

void set_multigrid_memory_limit(double bytes) {
    memory_limit = bytes;
}

int solve_voltages_multigrid(SimulationState& s, const SolveControl& control, const SolveObserver& observer,
                             SolveReport* report) {
    SolveReport ignored;
    SolveReport& why = report ? *report : ignored;
    // In a job the solve is spread over all its processes: each takes part,
    // and its first step agrees on whether every one has its arrays.
    const bool over_job = in_job();
    if (!begin_solve_report(s, why) && !over_job) return -1;
    bool fall_back = false;
    int result = -1;
    {
        RuntimeUse runtime;
        if (!runtime.held) {
            why.detail = "Multigrid (AMG) solver unavailable: solving with the conjugate-gradient solver";
            return multigrid_declined;
        }
        const BandSolveSettings settings{over_job, bytes_per_unknown, available_memory()};
        result = solve_on_bands(s, control, observer, settings, &fall_back, why);
    }
    if (fall_back) {
        why = SolveReport{};
        why.detail =
            "Multigrid (AMG) needs conductances of 0 or above: solving with the conjugate-gradient solver";
        return multigrid_declined;
    }
    if (observer.progress_reset) observer.progress_reset();
    return result;
}
