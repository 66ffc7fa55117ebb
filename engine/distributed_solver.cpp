#include "engine/distributed_solver.h"

#include "engine/band.h"
#include "engine/check.h"
#include "engine/conductance.h"
#include "engine/messages.h"
#include "engine/network.h"
#include "engine/run_outcome.h"
#include "engine/simulation_state.h"
#include "engine/team_sums.h"

#include <HYPRE.h>
#include <HYPRE_IJ_mv.h>
#include <HYPRE_parcsr_ls.h>
#include <_hypre_parcsr_mv.h>
#include <malloc.h>
#include <mpi.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Unknowns are numbered with hypre's HYPRE_BigInt, which Debian's hypre keeps
// at 32 bits; a grid's cells are numbered within 32 bits too, so every
// unknown's number fits.
static_assert(sizeof(HYPRE_BigInt) >= sizeof(std::int32_t), "unknown numbers are 32-bit cell counts");

namespace {

// ------------------------------------------------------------ team sums

// The three sums of an iteration, each in its own bank of the team's sums.
enum SumBank { GammaBank = 0, DotBank = 1, ResidualBank = 2 };
TeamSums team_sums;

// This thread's contiguous share of [0, count).
ThreadBlock thread_block(std::int64_t count) {
    return ::thread_block(0, count);
}

template <class T> std::unique_ptr<T[]> allocate(std::int64_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow)
                                    T[static_cast<std::size_t>(std::max<std::int64_t>(count, 1))]);
}

// ------------------------------------------------------------ the processes

// The processes that share the solve, and their agreement on every step.
struct Team {
    MPI_Comm comm;
    bool over_job;
    int rank = 0;
    int size = 1;

    explicit Team(bool job) : comm(job ? MPI_COMM_WORLD : MPI_COMM_SELF), over_job(job) {
        MPI_Comm_rank(comm, &rank);
        MPI_Comm_size(comm, &size);
    }

    // The lowest rank where `ok` is false, or -1 when it holds on all.
    int first_failing(bool ok) const {
        int mine = ok ? INT_MAX : rank;
        int lowest = INT_MAX;
        MPI_Allreduce(&mine, &lowest, 1, MPI_INT, MPI_MIN, comm);
        return lowest == INT_MAX ? -1 : lowest;
    }

    bool all(bool ok) const { return first_failing(ok) < 0; }

    // The sum over all processes; the same double on every one.
    void sum(double* values, int count) const {
        MPI_Allreduce(MPI_IN_PLACE, values, count, MPI_DOUBLE, MPI_SUM, comm);
    }

    // The allocation failure as every process reports it.
    std::string allocation_failure(int failing) const {
        return over_job ? format_message("Allocating memory error! (rank %d)", failing)
                        : "Allocating memory error!";
    }
};

// ------------------------------------------------------------ the band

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

// This process's band of the grid and its unknowns. The unknowns of the
// reduced system are the conductor cells that a source or sink cell reaches
// through links of non-zero conductance, numbered in cell order over the whole
// grid. The others (islands, and conductors of zero conductivity) take no
// part: their residual is zero and they keep their start voltage.
struct Band {
    std::vector<std::int32_t> starts; // of every process's band
    std::int32_t first_row = 1;       // grid rows [first_row, end_row)
    std::int32_t end_row = 1;
    std::int64_t total = 0;    // unknowns of the whole grid
    std::int32_t lower = 0;    // global number of the band's first unknown
    std::int32_t count = 0;    // unknowns in the band
    int above = MPI_PROC_NULL; // the processes that own the rows next to the band
    int below = MPI_PROC_NULL;
    SimulationState view{}; // the band, with a border row above and below
    // Per cell of the view (border rows included): its global unknown
    // number, or -1.
    std::unique_ptr<std::int32_t[]> number;
    std::unique_ptr<std::int32_t[]> cell; // per unknown of the band: its cell in the view
    bool positive = true;                 // every link of an unknown is finite and not negative

    bool empty() const { return first_row == end_row; }
};

// The rows, the numbering and the links of this process's band; false when
// memory ran out.
bool build_band(SimulationState& s, const Team& team, Band& band, int threads) {
    const AnalysisGrid& g = s.grid;
    const std::uint8_t* cls = s.cell_class;

    // Two cells are linked when both classes conduct.
    bool conducts[class_count];
    for (int k = 0; k < class_count; ++k)
        conducts[k] = s.run_conductance_x[k] != 0.0 && s.run_conductance_y[k] != 0.0;
    std::vector<std::uint8_t> marks;
    if (!find_connectivity(g, cls, conducts, &marks).complete) return false;
    const auto unknown = [&](std::size_t c) { return cls[c] >= Material1 && marks[c] == joined_to_pad; };

    std::vector<std::int64_t> per_row(static_cast<std::size_t>(g.grid_height), 0);
    for (std::int32_t row = 1; row <= g.image_height; ++row) {
        const std::size_t begin = static_cast<std::size_t>(row) * static_cast<std::size_t>(g.grid_width);
        std::int64_t count = 0;
        for (std::size_t c = begin; c < begin + static_cast<std::size_t>(g.grid_width); ++c)
            count += unknown(c);
        per_row[static_cast<std::size_t>(row)] = count;
        band.total += count;
    }

    band.starts = band_starts(per_row, team.size);
    band.first_row = band.starts[static_cast<std::size_t>(team.rank)];
    band.end_row = band.starts[static_cast<std::size_t>(team.rank) + 1];
    std::int64_t lower = 0;
    for (std::int32_t row = 1; row < band.first_row; ++row)
        lower += per_row[static_cast<std::size_t>(row)];
    std::int64_t count = 0;
    for (std::int32_t row = band.first_row; row < band.end_row; ++row)
        count += per_row[static_cast<std::size_t>(row)];
    band.lower = static_cast<std::int32_t>(lower);
    band.count = static_cast<std::int32_t>(count);
    if (band.empty()) return true;
    if (band.first_row > 1) band.above = band_of_row(band.starts, band.first_row - 1);
    if (band.end_row <= g.image_height) band.below = band_of_row(band.starts, band.end_row);

    // The links of the band's rows and of the link from the row above, and
    // the start voltages of the band and its border rows; r = A x on the band.
    band_view(s, band.first_row, band.end_row, band.view);
    SimulationState links;
    band_view(s, std::max(band.first_row - 1, 1), band.end_row, links);
#pragma omp parallel num_threads(threads)
    {
        init_solver_arrays(links);
        setup_link_conductances(links);
        apply_conductance(band.view, band.view.voltage, band.view.residual);
    }

    // The numbers of the view's cells: the band's own and those of the rows
    // next to it, from the marks of the whole grid.
    const SimulationState& v = band.view;
    band.number = allocate<std::int32_t>(v.grid.cell_count);
    band.cell = allocate<std::int32_t>(band.count);
    if (!band.number || !band.cell) return false;
    std::int32_t* number = band.number.get();
    const std::size_t offset =
        static_cast<std::size_t>(band.first_row - 1) * static_cast<std::size_t>(g.grid_width);
    std::int32_t next =
        static_cast<std::int32_t>(lower - per_row[static_cast<std::size_t>(band.first_row - 1)]);
    for (std::int32_t c = 0; c < v.grid.cell_count; ++c)
        number[c] = unknown(offset + static_cast<std::size_t>(c)) ? next++ : -1;

    Link four[4];
    for (std::int32_t c = v.grid.first_cell; c < v.grid.end_cell; ++c) {
        if (number[c] < 0) continue;
        band.cell[static_cast<std::size_t>(number[c] - band.lower)] = c;
        links_of(v, c, four);
        for (const Link& link : four)
            if (!(link.conductance >= 0.0 && std::isfinite(link.conductance))) band.positive = false;
    }
    return true;
}

// The search direction of the rows next to the band, from the processes
// that own them; they receive this band's first and last rows.
void exchange_border_rows(const Band& band, const Team& team) {
    if (band.empty()) return;
    const std::int32_t w = band.view.grid.grid_width;
    const std::int32_t rows = band.view.grid.image_height;
    double* p = band.view.direction;
    MPI_Sendrecv(p + w, w, MPI_DOUBLE, band.above, 1, p + static_cast<std::size_t>(rows + 1) * w, w,
                 MPI_DOUBLE, band.below, 1, team.comm, MPI_STATUS_IGNORE);
    MPI_Sendrecv(p + static_cast<std::size_t>(rows) * w, w, MPI_DOUBLE, band.below, 2, p, w, MPI_DOUBLE,
                 band.above, 2, team.comm, MPI_STATUS_IGNORE);
}

// ------------------------------------------------------------ hypre

// The preconditioner's objects; every one is freed with it.
struct Preconditioner {
    HYPRE_IJMatrix matrix_ij = nullptr;
    HYPRE_IJVector rhs_ij = nullptr;
    HYPRE_IJVector solution_ij = nullptr;
    HYPRE_ParCSRMatrix matrix = nullptr;
    HYPRE_ParVector rhs = nullptr;
    HYPRE_ParVector solution = nullptr;
    HYPRE_Solver amg = nullptr;
    double* rhs_data = nullptr;      // r of the band's unknowns goes here
    double* solution_data = nullptr; // and z = M^-1 r comes out here

    Preconditioner() = default;
    Preconditioner(const Preconditioner&) = delete;
    Preconditioner& operator=(const Preconditioner&) = delete;
    ~Preconditioner() { release(); }
    void release() {
        if (amg) HYPRE_BoomerAMGDestroy(amg);
        if (matrix_ij) HYPRE_IJMatrixDestroy(matrix_ij);
        if (rhs_ij) HYPRE_IJVectorDestroy(rhs_ij);
        if (solution_ij) HYPRE_IJVectorDestroy(solution_ij);
        amg = nullptr;
        matrix_ij = nullptr;
        rhs_ij = solution_ij = nullptr;
        HYPRE_ClearAllErrors();
    }
};

// hypre reports a V-cycle that did not reach a tolerance as an error; with
// tolerance 0 and one cycle that is expected.
bool failed(HYPRE_Int error) {
    return (error & ~HYPRE_ERROR_CONV) != 0;
}

// The band's rows [lower, lower + count) of a vector over the team; a band
// without unknowns has no data.
bool make_vector(const Team& team, const Band& band, HYPRE_IJVector* ij, HYPRE_ParVector* par,
                 double** data) {
    const HYPRE_BigInt lower = band.lower;
    const HYPRE_BigInt upper = band.lower + band.count - 1;
    if (HYPRE_IJVectorCreate(team.comm, lower, upper, ij) || HYPRE_IJVectorSetObjectType(*ij, HYPRE_PARCSR) ||
        HYPRE_IJVectorInitialize(*ij))
        return false;
    void* object = nullptr;
    if (HYPRE_IJVectorGetObject(*ij, &object) || !object) return false;
    *par = static_cast<HYPRE_ParVector>(object);
    *data = hypre_VectorData(hypre_ParVectorLocalVector(*par));
    return *data != nullptr || band.count == 0;
}

// The band's rows of the matrix of the unknowns, -A: our operator A (net
// current into a cell) is negative definite on them. Row k holds the sum of
// cell k's link conductances on the diagonal (links to fixed cells included:
// their potentials are known) and -G for each link to another unknown, whose
// column lies in another band when the link crosses the band's edge.
bool fill_matrix(const Team& team, const Band& band, Preconditioner& m) {
    const std::int32_t n = band.count;
    const std::int32_t lower = band.lower;
    const std::int32_t* number = band.number.get();
    const SimulationState& v = band.view;
    if (HYPRE_IJMatrixCreate(team.comm, lower, lower + n - 1, lower, lower + n - 1, &m.matrix_ij) ||
        HYPRE_IJMatrixSetObjectType(m.matrix_ij, HYPRE_PARCSR))
        return false;

    Link links[4];
    {
        std::vector<HYPRE_Int> diagonal_sizes(static_cast<std::size_t>(std::max(n, 1)), 0);
        std::vector<HYPRE_Int> off_process_sizes(diagonal_sizes.size(), 0);
        for (std::int32_t k = 0; k < n; ++k) {
            links_of(v, band.cell[static_cast<std::size_t>(k)], links);
            HYPRE_Int own = 1;
            HYPRE_Int other = 0;
            for (const Link& link : links) {
                const std::int32_t column = number[link.cell];
                if (link.conductance == 0.0 || column < 0) continue;
                (column >= lower && column < lower + n ? own : other) += 1;
            }
            diagonal_sizes[static_cast<std::size_t>(k)] = own;
            off_process_sizes[static_cast<std::size_t>(k)] = other;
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
            links_of(v, band.cell[static_cast<std::size_t>(k)], links);
            const std::size_t diagonal = entry++;
            double sum = 0.0;
            for (const Link& link : links) {
                sum += link.conductance;
                if (link.conductance == 0.0 || number[link.cell] < 0) continue;
                columns[entry] = number[link.cell];
                values[entry] = -link.conductance;
                ++entry;
            }
            columns[diagonal] = lower + k;
            values[diagonal] = sum;
            rows[static_cast<std::size_t>(k - start)] = lower + k;
            row_sizes[static_cast<std::size_t>(k - start)] = static_cast<HYPRE_Int>(entry - diagonal);
        }
        if (HYPRE_IJMatrixSetValues(m.matrix_ij, count, row_sizes.data(), rows.data(), columns.data(),
                                    values.data()))
            return false;
    }
    return true;
}

// The collective steps of the matrix and vectors, after every process filled
// its rows.
bool assemble(Preconditioner& m) {
    if (HYPRE_IJMatrixAssemble(m.matrix_ij) || HYPRE_IJVectorAssemble(m.rhs_ij) ||
        HYPRE_IJVectorAssemble(m.solution_ij))
        return false;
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

// ------------------------------------------------------------ the result

// The voltages of every band into process 0's record, then the links and
// pixel currents of the whole grid there, by the code of a single-process
// solve. A single band already holds everything of the grid.
void finish_on_process_0(SimulationState& s, const Team& team, const Band& band, int threads) {
    if (team.size > 1) {
        const std::int32_t w = s.grid.grid_width;
        std::vector<int> counts;
        std::vector<int> displacements;
        if (team.rank == 0)
            for (int k = 0; k < team.size; ++k) {
                const std::int32_t first = band.starts[static_cast<std::size_t>(k)];
                counts.push_back((band.starts[static_cast<std::size_t>(k) + 1] - first) * w);
                displacements.push_back(first * w);
            }
        double* mine = s.voltage + static_cast<std::size_t>(band.first_row) * w;
        const int my_count = (band.end_row - band.first_row) * w;
        MPI_Gatherv(team.rank == 0 ? MPI_IN_PLACE : mine, my_count, MPI_DOUBLE, s.voltage, counts.data(),
                    displacements.data(), MPI_DOUBLE, 0, team.comm);
        if (team.rank != 0) return;

        // Process 0 has touched only its band of the other arrays: the rest
        // starts as a single-process solve has it.
        const std::int32_t cells = s.grid.cell_count;
        const std::int32_t first_cell = s.grid.first_cell;
        const std::int32_t border = s.grid.last_row * w;
#pragma omp parallel num_threads(threads)
        {
#pragma omp for schedule(static)
            for (std::int32_t i = 0; i < cells; ++i) {
                s.link_conductance_x[i] = 0.0;
                s.link_conductance_y[i] = 0.0;
                s.current_magnitude[i] = 0.0;
                s.current_x[i] = 0.0;
                s.current_y[i] = 0.0;
                if (i < first_cell || i >= border) s.voltage[i] = s.initial_voltage[s.cell_class[i]];
            }
            setup_link_conductances(s);
        }
    }
#pragma omp parallel num_threads(threads)
    compute_pixel_currents(s);
}

} // namespace

int solve_on_bands(SimulationState& s, const SolveControl& control, const SolveObserver& observer,
                   const BandSolveSettings& settings, bool* fall_back, SolveReport& why) {
    const Team team(settings.over_job);
    const int threads = std::max(control.threads, 1);
    team_sums.reserve(threads);
    const double tolerance = control.tolerance;
    const std::int32_t limit = control.iteration_limit;
    std::atomic<std::int32_t>& running = *control.running;
    // Whether every process still runs; any one's abort stops them all.
    const auto all_running = [&team, &running] {
        return team.all(running.load(std::memory_order_relaxed) != 0);
    };

    // Every process needs its record's arrays and its band's work arrays.
    Band band;
    int failing = team.first_failing(network_ready(s));
    if (failing < 0) failing = team.first_failing(build_band(s, team, band, threads));
    if (failing >= 0) {
        why.failure = RunFailure::OutOfMemory;
        why.detail = team.allocation_failure(failing);
        return -1;
    }
    if (!team.all(band.positive)) {
        *fall_back = true;
        return -1;
    }

    // r is the net current into the unknowns and 0 on every other cell.
    const SimulationState& v = band.view;
    double rho = 0.0;
    if (!band.empty()) {
        const std::int32_t* number = band.number.get();
        double* r = v.residual;
        for (std::int32_t c = 0; c < v.grid.cell_count; ++c)
            if (number[c] < 0) r[c] = 0.0;
        for (std::int32_t k = 0; k < band.count; ++k) {
            const double rk = r[band.cell[static_cast<std::size_t>(k)]];
            rho += rk * rk;
        }
    }
    team.sum(&rho, 1);
    const double rho_start = rho;
    // The band's work arrays go before process 0 fills its whole record.
    const auto finish = [&] {
        band.number.reset();
        band.cell.reset();
        finish_on_process_0(s, team, band, threads);
    };
    if (tolerance > rho) {
        // Converged before the first step: the start voltages are the
        // solution, and their currents are the result.
        finish();
        return 0;
    }
    if (!(rho >= tolerance)) {
        why.failure = RunFailure::NotANumber;
        why.relative_residual = rho;
        return -1;
    }
    // Nothing to solve, yet a cutoff of 0 that no residual can pass.
    if (band.total == 0) {
        why.failure = RunFailure::InvalidSettings;
        why.detail = format_message("Error! Cutoff %g: no residual can fall below it", s.cutoff);
        return -1;
    }

    // hypre does not recover from a failed allocation: refuse a board whose
    // band would not fit into some process's memory rather than end the job
    // in the middle of the set-up.
    {
        double figures[2] = {settings.bytes_per_unknown * band.count, settings.available_bytes};
        const int short_of_memory = team.first_failing(!(figures[1] >= 0 && figures[0] > figures[1]));
        if (short_of_memory >= 0) {
            MPI_Bcast(figures, 2, MPI_DOUBLE, short_of_memory, team.comm);
            why.failure = RunFailure::OutOfMemory;
            why.detail =
                team.over_job
                    ? format_message("Multigrid (AMG) needs about %.1f GB of memory on rank %d, %.1f GB "
                                     "are available",
                                     figures[0] * 1e-9, short_of_memory, figures[1] * 1e-9)
                    : format_message("Multigrid (AMG) needs about %.1f GB of memory, %.1f GB are available",
                                     figures[0] * 1e-9, figures[1] * 1e-9);
            return -1;
        }
    }

    const double log_rho0 = std::log(rho);
    if (observer.progress_start) observer.progress_start(log_rho0 - std::log(tolerance));

    // The preconditioner. Its set-up runs in hypre without a look at the
    // abort flag; the flag is read between its steps. Each step is agreed,
    // so a failure on one process ends the solve on all.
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
    if (!team.all(make_vector(team, band, &m.rhs_ij, &m.rhs, &m.rhs_data) &&
                  make_vector(team, band, &m.solution_ij, &m.solution, &m.solution_data) &&
                  fill_matrix(team, band, m)))
        return set_up_failed();
    if (!team.all(assemble(m))) return set_up_failed();
    // The band's numbering is not needed any more, its unknowns' cells are.
    band.number.reset();
    if (!all_running()) return aborted();
    if (!team.all(set_up_amg(m))) return set_up_failed();
    if (!all_running()) return aborted();

    const std::int32_t* cell = band.cell.get();
    const std::int64_t n = band.count;

    // Shared by the team; written by thread 0 only, before the barrier after
    // which the team reads them.
    std::int32_t iterations = 0;
    bool keep_going = false;
    bool limit_passed = false;
    bool cycle_failed = false;
    bool broke_down = false;
    bool converged = false;
    double rho_tested = rho;
    double reduced[2] = {0.0, 0.0};

    // As in a single process: one thread decides for the whole team whether
    // another iteration runs, from the abort flags of all processes as they
    // were summed; an iteration that starts past the limit stops the next
    // one. A stop that comes after the sum counts at the next sum: read here,
    // it would stop this process alone and leave the others waiting for it.
    auto decide = [&](bool some_stopped) {
        std::atomic<std::int32_t> agreed{some_stopped ? 0 : 1};
        keep_going = next_iteration_runs(agreed, limit, iterations, limit_passed);
        if (agreed.load(std::memory_order_relaxed) == 0) running.store(0, std::memory_order_relaxed);
    };

#pragma omp parallel num_threads(threads)
    {
        const ThreadBlock my = thread_block(n);
        const bool leader = omp_get_thread_num() == 0;
        double* x = v.voltage;
        double* r = v.residual;
        double* p = v.direction;
        double* q = v.direction_product;
        double* b = m.rhs_data;
        double* z = m.solution_data;

        // z = M^-1 r; returns r.z, or NaN when the V-cycle failed somewhere.
        auto precondition = [&]() -> double {
            for (std::int64_t k = my.begin; k < my.end; ++k) {
                b[k] = r[cell[k]];
                z[k] = 0.0; // the cycle starts from zero
            }
#pragma omp barrier
            bool failed_here = false;
            if (leader) failed_here = failed(HYPRE_BoomerAMGSolve(m.amg, m.matrix, m.rhs, m.solution));
#pragma omp barrier
            double local = 0.0;
            for (std::int64_t k = my.begin; k < my.end; ++k)
                local += r[cell[k]] * z[k];
            team_sums.publish(GammaBank, local);
#pragma omp barrier
            if (leader) {
                reduced[0] = team_sums.total(GammaBank);
                reduced[1] = failed_here ? 1.0 : 0.0;
                team.sum(reduced, 2);
                cycle_failed = reduced[1] != 0.0;
            }
#pragma omp barrier
            return cycle_failed ? NAN : reduced[0];
        };

        // q = A p; x -= alpha p and r -= alpha q on the unknowns, with
        // alpha = gamma / (p.q); returns the new rho.
        auto step = [&](double gamma) -> double {
            if (leader) exchange_border_rows(band, team);
#pragma omp barrier
            if (!band.empty()) apply_conductance(v, p, q); // ends with a barrier
            double local = 0.0;
            for (std::int64_t k = my.begin; k < my.end; ++k)
                local += p[cell[k]] * q[cell[k]];
            team_sums.publish(DotBank, local);
#pragma omp barrier
            if (leader) {
                reduced[0] = team_sums.total(DotBank);
                team.sum(reduced, 1);
            }
#pragma omp barrier
            const double alpha = gamma / reduced[0];
            local = 0.0;
            for (std::int64_t k = my.begin; k < my.end; ++k) {
                const std::int32_t c = cell[k];
                x[c] -= alpha * p[c];
                r[c] -= alpha * q[c];
                local += r[c] * r[c];
            }
            team_sums.publish(ResidualBank, local);
#pragma omp barrier
            if (leader) {
                reduced[0] = team_sums.total(ResidualBank);
                reduced[1] = running.load(std::memory_order_relaxed) == 0 ? 1.0 : 0.0;
                team.sum(reduced, 2);
                decide(reduced[1] != 0.0);
            }
#pragma omp barrier
            return reduced[0];
        };

        // Every thread of every process holds the same totals, so every test
        // below comes out alike everywhere. With an SPD preconditioner
        // r.z > 0 for any r != 0; anything else (not a number included) is a
        // breakdown.
        double gamma = precondition();
        if (gamma > 0.0) {
            for (std::int64_t k = my.begin; k < my.end; ++k)
                p[cell[k]] = z[k];
#pragma omp barrier
            double rho_next = step(gamma);
            while (keep_going) {
                const double rho_now = rho_next;
                if (leader) {
                    rho_tested = rho_now;
                    if (observer.progress) observer.progress(log_rho0 - std::log(rho_now));
                }
                if (tolerance > rho_now) {
                    if (leader) converged = true;
                    break;
                }
                // Not a number, or past the largest double: no later step
                // can bring it back.
                if (!std::isfinite(rho_now)) break;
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

    if (converged) {
        m.release();
        // hypre's hierarchy leaves freed memory in the heap; handing it back
        // keeps it from adding to process 0's peak with the whole grid's
        // arrays.
        malloc_trim(0);
        finish();
        return iterations;
    }
    report_not_converged(rho_tested, rho_start, tolerance, limit_passed, why);
    if (cycle_failed || broke_down) {
        why.failure = RunFailure::SolverFailed;
        why.detail =
            cycle_failed ? "Multigrid (AMG) V-cycle failed" : "Multigrid (AMG) preconditioner broke down";
    }
    return -1;
}
