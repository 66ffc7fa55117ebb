#include "engine/multigrid_solver.h"

#include "engine/check.h"
#include "engine/conductance.h"
#include "engine/messages.h"
#include "engine/multigrid_runtime.h"
#include "engine/network.h"
#include "engine/simulation_state.h"
#include "engine/run_outcome.h"
#include "engine/team_sums.h"

#include <HYPRE.h>
#include <HYPRE_IJ_mv.h>
#include <HYPRE_parcsr_ls.h>
#include <_hypre_parcsr_mv.h>
#include <mpi.h>
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// ------------------------------------------------------------ team sums

// The three sums of an iteration, each in its own bank of the team's sums.
enum SumBank { GammaBank = 0, DotBank = 1, ResidualBank = 2 };
TeamSums team_sums;

void publish(SumBank bank, double value) { team_sums.publish(bank, value); }
double team_total(SumBank bank) { return team_sums.total(bank); }

// This thread's contiguous share of [0, count).
ThreadBlock thread_block(std::int64_t count) { return ::thread_block(0, count); }

// ------------------------------------------------------------ the network

template <class T> std::unique_ptr<T[]> allocate(std::int64_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(std::max<std::int64_t>(count, 1))]);
}

// The four links of cell c: neighbour and conductance.
struct Link {
    std::int32_t cell;
    double conductance;
};

inline void links_of(const SimulationState& s, std::int32_t c, Link links[4]) {
    const std::int32_t w = s.grid.grid_width;
    const double* gx = s.link_conductance_x;
    const double* gy = s.link_conductance_y;
    links[0] = {c - w, gy[c - w]};
    links[1] = {c - 1, gx[c - 1]};
    links[2] = {c + 1, gx[c]};
    links[3] = {c + w, gy[c]};
}

// The unknowns of the reduced system: the conductor cells that a source or
// sink cell reaches through links of non-zero conductance, numbered in cell
// order. The others (islands, and conductors of zero conductivity) take no
// part: their residual is zero and they keep their start voltage.
struct Unknowns {
    std::unique_ptr<std::int32_t[]> number; // per cell: its unknown, or -1
    std::unique_ptr<std::int32_t[]> cell;   // per unknown: its cell
    std::int32_t count = 0;
    bool positive = true; // every link of an unknown is finite and not negative
};

bool find_unknowns(const SimulationState& s, Unknowns& u) {
    const std::int32_t cells = s.grid.cell_count;
    const std::int32_t first = s.grid.first_cell;
    const std::int32_t end = s.grid.end_cell;
    const std::uint8_t* cls = s.cell_class;

    // Two cells are linked when both classes conduct.
    bool conducts[class_count];
    for (int k = 0; k < class_count; ++k)
        conducts[k] = s.run_conductance_x[k] != 0.0 && s.run_conductance_y[k] != 0.0;
    std::vector<std::uint8_t> marks;
    if (!find_connectivity(s.grid, cls, conducts, &marks).complete) return false;

    u.number = allocate<std::int32_t>(cells);
    if (!u.number) return false;
    std::int32_t* number = u.number.get();
    std::fill(number, number + cells, -1);
    std::int32_t count = 0;
    for (std::int32_t c = first; c < end; ++c)
        if (cls[c] >= Material1 && marks[static_cast<std::size_t>(c)] == joined_to_pad) number[c] = count++;
    marks = std::vector<std::uint8_t>();
    u.count = count;
    u.cell = allocate<std::int32_t>(count);
    if (!u.cell) return false;
    Link links[4];
    for (std::int32_t c = first; c < end; ++c) {
        if (number[c] < 0) continue;
        u.cell[static_cast<std::size_t>(number[c])] = c;
        links_of(s, c, links);
        for (const Link& link : links)
            if (!(link.conductance >= 0.0 && std::isfinite(link.conductance))) u.positive = false;
    }
    return true;
}

// ------------------------------------------------------------ hypre

// The preconditioner's objects; every one is freed with the solve.
struct Preconditioner {
    HYPRE_IJMatrix matrix_ij = nullptr;
    HYPRE_IJVector rhs_ij = nullptr;
    HYPRE_IJVector solution_ij = nullptr;
    HYPRE_ParCSRMatrix matrix = nullptr;
    HYPRE_ParVector rhs = nullptr;
    HYPRE_ParVector solution = nullptr;
    HYPRE_Solver amg = nullptr;
    double* rhs_data = nullptr;      // r of the unknowns goes here
    double* solution_data = nullptr; // and z = M^-1 r comes out here

    Preconditioner() = default;
    Preconditioner(const Preconditioner&) = delete;
    Preconditioner& operator=(const Preconditioner&) = delete;
    ~Preconditioner() {
        if (amg) HYPRE_BoomerAMGDestroy(amg);
        if (matrix_ij) HYPRE_IJMatrixDestroy(matrix_ij);
        if (rhs_ij) HYPRE_IJVectorDestroy(rhs_ij);
        if (solution_ij) HYPRE_IJVectorDestroy(solution_ij);
        HYPRE_ClearAllErrors();
    }
};

// hypre reports a V-cycle that did not reach a tolerance as an error; with
// tolerance 0 and one cycle that is expected.
bool failed(HYPRE_Int error) { return (error & ~HYPRE_ERROR_CONV) != 0; }

bool make_vector(std::int32_t n, HYPRE_IJVector* ij, HYPRE_ParVector* par, double** data) {
    if (HYPRE_IJVectorCreate(MPI_COMM_SELF, 0, n - 1, ij) || HYPRE_IJVectorSetObjectType(*ij, HYPRE_PARCSR) ||
        HYPRE_IJVectorInitialize(*ij) || HYPRE_IJVectorAssemble(*ij))
        return false;
    void* object = nullptr;
    if (HYPRE_IJVectorGetObject(*ij, &object) || !object) return false;
    *par = static_cast<HYPRE_ParVector>(object);
    *data = hypre_VectorData(hypre_ParVectorLocalVector(*par));
    return *data != nullptr;
}

// The matrix of the unknowns, -A: our operator A (net current into a cell)
// is negative definite on them. Row k holds the sum of cell k's link
// conductances on the diagonal (links to fixed cells included: their
// potentials are known) and -G for each link to another unknown.
bool assemble_matrix(const SimulationState& s, const Unknowns& u, Preconditioner& m) {
    const std::int32_t n = u.count;
    const std::int32_t* number = u.number.get();
    if (HYPRE_IJMatrixCreate(MPI_COMM_SELF, 0, n - 1, 0, n - 1, &m.matrix_ij) ||
        HYPRE_IJMatrixSetObjectType(m.matrix_ij, HYPRE_PARCSR))
        return false;

    Link links[4];
    {
        std::vector<HYPRE_Int> diagonal_sizes(static_cast<std::size_t>(n));
        const std::vector<HYPRE_Int> off_process_sizes(static_cast<std::size_t>(n), 0);
        for (std::int32_t k = 0; k < n; ++k) {
            links_of(s, u.cell[static_cast<std::size_t>(k)], links);
            HYPRE_Int size = 1;
            for (const Link& link : links) size += link.conductance != 0.0 && number[link.cell] >= 0;
            diagonal_sizes[static_cast<std::size_t>(k)] = size;
        }
        if (HYPRE_IJMatrixSetDiagOffdSizes(m.matrix_ij, diagonal_sizes.data(), off_process_sizes.data()) ||
            HYPRE_IJMatrixInitialize(m.matrix_ij))
            return false;
    }

    constexpr std::int32_t rows_per_call = 8192;
    std::vector<HYPRE_Int> row_sizes(rows_per_call);
    std::vector<HYPRE_BigInt> rows(rows_per_call);
    std::vector<HYPRE_BigInt> columns(5 * static_cast<std::size_t>(rows_per_call));
    std::vector<HYPRE_Complex> values(columns.size());
    for (std::int32_t start = 0; start < n; start += rows_per_call) {
        const std::int32_t count = std::min(rows_per_call, n - start);
        std::size_t entry = 0;
        for (std::int32_t k = start; k < start + count; ++k) {
            links_of(s, u.cell[static_cast<std::size_t>(k)], links);
            const std::size_t diagonal = entry++;
            double sum = 0.0;
            for (const Link& link : links) {
                sum += link.conductance;
                if (link.conductance == 0.0 || number[link.cell] < 0) continue;
                columns[entry] = number[link.cell];
                values[entry] = -link.conductance;
                ++entry;
            }
            columns[diagonal] = k;
            values[diagonal] = sum;
            rows[static_cast<std::size_t>(k - start)] = k;
            row_sizes[static_cast<std::size_t>(k - start)] = static_cast<HYPRE_Int>(entry - diagonal);
        }
        if (HYPRE_IJMatrixSetValues(m.matrix_ij, count, row_sizes.data(), rows.data(), columns.data(),
                                    values.data()))
            return false;
    }
    if (HYPRE_IJMatrixAssemble(m.matrix_ij)) return false;
    void* object = nullptr;
    if (HYPRE_IJMatrixGetObject(m.matrix_ij, &object) || !object) return false;
    m.matrix = static_cast<HYPRE_ParCSRMatrix>(object);
    return true;
}

// One V-cycle per application: one iteration, no tolerance, no output.
// Aggressive coarsening on the first level: on 2048 x 2048 sheets it takes
// the set-up from about 5.4 to 3.5 s and the hierarchy from about 300 to 190
// bytes per unknown, for 14 iterations instead of 8 at the default cutoff,
// as flat in the board's size. Otherwise hypre's defaults (HMIS coarsening,
// extended+i interpolation, forward/backward l1-Gauss-Seidel, so the cycle is
// symmetric, as the conjugate-gradient method needs).
bool set_up_amg(Preconditioner& m) {
    if (HYPRE_BoomerAMGCreate(&m.amg) || HYPRE_BoomerAMGSetPrintLevel(m.amg, 0) ||
        HYPRE_BoomerAMGSetMaxIter(m.amg, 1) || HYPRE_BoomerAMGSetTol(m.amg, 0.0) ||
        HYPRE_BoomerAMGSetAggNumLevels(m.amg, 1))
        return false;
    return !failed(HYPRE_BoomerAMGSetup(m.amg, m.matrix, m.rhs, m.solution));
}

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

// The solve once the runtime is held; solve_voltages_multigrid resets the
// progress bar after it.
int solve_held(SimulationState& s, const SolveControl& control, const SolveObserver& observer, bool* fall_back,
               SolveReport& why) {
    const int threads = std::max(control.threads, 1);
    team_sums.reserve(threads);
    const double tolerance = control.tolerance;
    const std::int32_t limit = control.iteration_limit;
    std::atomic<std::int32_t>& running = *control.running;
    const auto still_running = [&running] { return running.load(std::memory_order_relaxed) != 0; };

    // The network and the start residual r = A x, as the plain solve has them.
#pragma omp parallel num_threads(threads)
    {
        init_solver_arrays(s);
        setup_link_conductances(s);
        apply_conductance(s, s.voltage, s.residual);
    }

    Unknowns u;
    if (!find_unknowns(s, u)) {
        why.failure = RunFailure::OutOfMemory;
        why.detail = "Allocating memory error!";
        return -1;
    }
    if (!u.positive) {
        *fall_back = true;
        return -1;
    }

    // r is the net current into the unknowns and 0 on every other cell.
    double rho = 0.0;
    {
        const std::int32_t* number = u.number.get();
        double* r = s.residual;
        for (std::int32_t c = 0; c < s.grid.cell_count; ++c)
            if (number[c] < 0) r[c] = 0.0;
        for (std::int32_t k = 0; k < u.count; ++k) {
            const double rk = r[u.cell[static_cast<std::size_t>(k)]];
            rho += rk * rk;
        }
    }
    const double rho_start = rho;
    if (tolerance > rho) {
        // Converged before the first step: the start voltages are the
        // solution, and their currents are the result.
#pragma omp parallel num_threads(threads)
        compute_pixel_currents(s);
        return 0;
    }
    if (!(rho >= tolerance)) {
        why.failure = RunFailure::NotANumber;
        why.relative_residual = rho;
        return -1;
    }
    // Nothing to solve, yet a cutoff of 0 that no residual can pass.
    if (u.count == 0) {
        why.failure = RunFailure::InvalidSettings;
        why.detail = format_message("Error! Cutoff %g: no residual can fall below it", s.cutoff);
        return -1;
    }

    // hypre does not recover from a failed allocation: refuse a board that
    // would not fit rather than end the program in the middle of the set-up.
    const double needed = bytes_per_unknown * u.count;
    const double available = available_memory();
    if (available >= 0 && needed > available) {
        why.failure = RunFailure::OutOfMemory;
        why.detail = format_message("Multigrid (AMG) needs about %.1f GB of memory, %.1f GB are available",
                                    needed * 1e-9, available * 1e-9);
        return -1;
    }

    const double log_rho0 = std::log(rho);
    if (observer.progress_start) observer.progress_start(log_rho0 - std::log(tolerance));

    // The preconditioner. Its set-up runs in hypre without a look at the
    // abort flag; the flag is read between its steps.
    Preconditioner m;
    const auto set_up_failed = [&why] {
        why.failure = RunFailure::SolverFailed;
        why.detail = "Multigrid (AMG) set-up failed";
        return -1;
    };
    const auto aborted = [&why] {
        why.failure = RunFailure::Aborted;
        return -1;
    };
    if (!make_vector(u.count, &m.rhs_ij, &m.rhs, &m.rhs_data) ||
        !make_vector(u.count, &m.solution_ij, &m.solution, &m.solution_data) || !assemble_matrix(s, u, m))
        return set_up_failed();
    u.number.reset(); // the cell numbering is not needed any more
    if (!still_running()) return aborted();
    if (!set_up_amg(m)) return set_up_failed();
    if (!still_running()) return aborted();

    const std::int32_t* cell = u.cell.get();
    const std::int64_t n = u.count;
    double* b = m.rhs_data;
    double* z = m.solution_data;

    // Shared by the team; written by thread 0 only, before the barrier after
    // which the team reads them.
    std::int32_t iterations = 0;
    bool keep_going = false;
    bool limit_passed = false;
    bool cycle_failed = false;
    bool broke_down = false;
    double rho_tested = rho;

    // As in the plain solve: one thread decides for the whole team whether
    // another iteration runs; an iteration that starts past the limit stops
    // the next one.
    auto decide = [&] { keep_going = next_iteration_runs(running, limit, iterations, limit_passed); };

#pragma omp parallel num_threads(threads)
    {
        const ThreadBlock my = thread_block(n);
        const bool leader = omp_get_thread_num() == 0;
        double* x = s.voltage;
        double* r = s.residual;
        double* p = s.direction;
        double* q = s.direction_product;

        // z = M^-1 r; returns r.z, or NaN when the V-cycle failed.
        auto precondition = [&]() -> double {
            for (std::int64_t k = my.begin; k < my.end; ++k) {
                b[k] = r[cell[k]];
                z[k] = 0.0; // the cycle starts from zero
            }
#pragma omp barrier
            if (leader) cycle_failed = failed(HYPRE_BoomerAMGSolve(m.amg, m.matrix, m.rhs, m.solution));
#pragma omp barrier
            if (cycle_failed) return NAN;
            double local = 0.0;
            for (std::int64_t k = my.begin; k < my.end; ++k) local += r[cell[k]] * z[k];
            publish(GammaBank, local);
#pragma omp barrier
            return team_total(GammaBank);
        };

        // q = A p; x -= alpha p and r -= alpha q on the unknowns, with
        // alpha = gamma / (p.q); returns the new rho.
        auto step = [&](double gamma) -> double {
            apply_conductance(s, p, q); // ends with a barrier
            double local = 0.0;
            for (std::int64_t k = my.begin; k < my.end; ++k) local += p[cell[k]] * q[cell[k]];
            publish(DotBank, local);
#pragma omp barrier
            const double dot = team_total(DotBank);
            const double alpha = gamma / dot;
            local = 0.0;
            for (std::int64_t k = my.begin; k < my.end; ++k) {
                const std::int32_t c = cell[k];
                x[c] -= alpha * p[c];
                r[c] -= alpha * q[c];
                local += r[c] * r[c];
            }
            publish(ResidualBank, local);
            if (leader) decide();
#pragma omp barrier
            return team_total(ResidualBank);
        };

        // Every thread holds the same totals, so every test below comes out
        // alike in the whole team. With an SPD preconditioner r.z > 0 for any
        // r != 0; anything else (not a number included) is a breakdown.
        double gamma = precondition();
        if (gamma > 0.0) {
            for (std::int64_t k = my.begin; k < my.end; ++k) p[cell[k]] = z[k];
#pragma omp barrier
            double rho_next = step(gamma);
            while (keep_going) {
                rho = rho_next;
                if (leader) {
                    rho_tested = rho;
                    if (observer.progress) observer.progress(log_rho0 - std::log(rho));
                }
                if (tolerance > rho) {
                    compute_pixel_currents(s);
                    break;
                }
                // Not a number, or past the largest double: no later step
                // can bring it back.
                if (!std::isfinite(rho)) break;
                const double gamma_next = precondition();
                if (!(gamma_next > 0.0)) {
                    if (leader) broke_down = true;
                    break;
                }
                const double beta = gamma_next / gamma;
                gamma = gamma_next;
                for (std::int64_t k = my.begin; k < my.end; ++k) {
                    const std::int32_t c = cell[k];
                    p[c] = z[k] + beta * p[c];
                }
#pragma omp barrier
                rho_next = step(gamma);
            }
        } else if (leader) {
            broke_down = true;
        }
    }

    if (tolerance > rho_tested) return iterations;
    report_not_converged(rho_tested, rho_start, tolerance, limit_passed, why);
    if (cycle_failed || broke_down) {
        why.failure = RunFailure::SolverFailed;
        why.detail =
            cycle_failed ? "Multigrid (AMG) V-cycle failed" : "Multigrid (AMG) preconditioner broke down";
    }
    return -1;
}

} // namespace

void set_multigrid_memory_limit(double bytes) { memory_limit = bytes; }

int solve_voltages_multigrid(SimulationState& s, const SolveControl& control, const SolveObserver& observer,
                             SolveReport* report) {
    SolveReport ignored;
    SolveReport& why = report ? *report : ignored;
    if (!begin_solve_report(s, why)) return -1;
    bool fall_back = false;
    int result = -1;
    {
        RuntimeUse runtime;
        if (!runtime.held) {
            why.detail = "Multigrid (AMG) solver unavailable: solving with the conjugate-gradient solver";
            return multigrid_declined;
        }
        result = solve_held(s, control, observer, &fall_back, why);
    }
    if (fall_back) {
        why = SolveReport{};
        why.detail = "Multigrid (AMG) needs conductances of 0 or above: solving with the conjugate-gradient solver";
        return multigrid_declined;
    }
    if (observer.progress_reset) observer.progress_reset();
    return result;
}
