// Time to solution of the two solvers on square copper sheets, set-up
// included: the network, the multigrid hierarchy and every iteration down to
// the default cutoff (1e-16), as a run of the program does it.
//
//   multigrid_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   multigrid_bench --benchmark_filter='solver:1' --benchmark_repetitions=5
//
// solver 0 is the conjugate-gradient solver, 1 the multigrid one; holes 1
// puts three round insulating holes of different sizes into the sheet. The
// plain solver takes about 100 s (some 8800 iterations) on the 2048 x 2048
// sheet with holes: repeat it a few times only.
// Both use all the machine's processors (the multigrid set-up and V-cycle run
// on one of them).
#include "engine/conductance.h"
#include "engine/gui_hooks.h"
#include "engine/multigrid_runtime.h"
#include "engine/simulation_state.h"
#include "engine/network.h"
#include "engine/run.h"
#include "engine/solver_choice.h"
#include "engine/worker.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// The record the benchmarks of this program work on.
SimulationState bench_state;

using Clock = std::chrono::steady_clock;

int sheet_size = 0;
int sheet_holes = -1;

// A square sheet of material 1 between a source column and a sink column,
// with three round holes of substrate.
bool make_sheet(int size, bool holes) {
    if (sheet_size == size && sheet_holes == holes) return true;
    SimulationState& s = bench_state;
    s.grid.image_width = size;
    s.grid.image_height = size;
    s.grid.image_depth = 3;
    free_grid(bench_state);
    sheet_size = 0;
    if (allocate_grid(bench_state) != 0 || !s.cell_class) return false;
    const AnalysisGrid& g = s.grid;
    std::memset(s.cell_class, Substrate, static_cast<std::size_t>(g.cell_count));
    for (int y = 1; y <= size; ++y) {
        std::uint8_t* row = s.cell_class + static_cast<std::size_t>(y) * g.grid_width;
        row[1] = Source;
        std::memset(row + 2, Material1, static_cast<std::size_t>(size - 2));
        row[size] = Sink;
    }
    if (holes) {
        // Centre and radius as fractions of the side.
        const double round_holes[3][3] = {{0.25, 0.25, 0.15}, {0.6, 0.7, 0.2}, {0.8, 0.3, 0.1}};
        for (const auto& hole : round_holes) {
            const double cx = hole[0] * size, cy = hole[1] * size, r = hole[2] * size;
            for (int y = 0; y < size; ++y)
                for (int x = 1; x < size - 1; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                        s.cell_class[cell_of_pixel(g, x, y)] = Substrate;
        }
    }
    // The program's defaults: copper foil, 10 um pixels, 1 oz, 0.1 V.
    const double sigma[4] = {58.0046e6, 58.0046e6, 58.0046e6, 58.0046e6};
    compute_class_conductances(sigma, 10e-6, 10e-6, 34.0571e-6, s.class_conductance_x, s.class_conductance_y);
    s.source_voltage = 0.1;
    s.layer_thickness = 34.0571e-6;
    s.cutoff = 1e-16;
    s.max_iterations = 1000000; // the plain solver needs more than the default 10000 at 2048
    sheet_size = size;
    sheet_holes = holes;
    return true;
}

// One solve of the sheet, timed; threads 0 uses all the machine's processors.
void time_to_solution(benchmark::State& state, int threads) {
    const int size = static_cast<int>(state.range(0));
    const bool holes = state.range(1) != 0;
    const SolverKind solver = state.range(2) ? SolverKind::Multigrid : SolverKind::ConjugateGradient;
    if (solver == SolverKind::Multigrid && !multigrid_available()) {
        state.SkipWithError("the multigrid solver is unavailable");
        return;
    }
    if (!make_sheet(size, holes)) {
        state.SkipWithError("cannot allocate the sheet");
        return;
    }
    set_solver_threads(threads > 0 ? threads : omp_get_num_procs());
    set_run_solver(solver);
    gui_hooks = GuiHooks{};
    prepare_run_tables(bench_state);

    int iterations = 0;
    for (auto _ : state) {
        handshake.analysis_running.store(1);
        const Clock::time_point start = Clock::now();
        iterations = solve_with_run_solver(bench_state, run_control(bench_state), run_observer());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (iterations < 1) {
            state.SkipWithError("the solve did not converge");
            return;
        }
    }
    state.counters["iterations"] = iterations;
    state.counters["threads"] = solver_threads();
}
void BM_time_to_solution(benchmark::State& state) { time_to_solution(state, 0); }
BENCHMARK(BM_time_to_solution)
    ->ArgNames({"size", "holes", "solver"})
    ->ArgsProduct({{1024, 2048}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// Smaller sheets with holes, where the two solvers' times cross: the
// automatic solver choice's threshold (default_multigrid_threshold) comes
// from these. On one thread, so that a busy machine's scheduling (which
// stalls the plain solver at its three barriers per iteration far more than
// the multigrid solver at its few) weighs less; the CPU column is then the
// work itself.
//   multigrid_bench --benchmark_filter=BM_crossover --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
void BM_crossover(benchmark::State& state) { time_to_solution(state, 1); }
BENCHMARK(BM_crossover)
    ->ArgNames({"size", "holes", "solver"})
    ->ArgsProduct({{128, 192, 256, 384}, {1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Before any thread of our own, so that set-up time stays out of the figures.
    start_multigrid_runtime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
