// Speed of the conjugate-gradient iteration on uniform sheets, beside a
// STREAM-style triad that tells how fast this machine moves memory.
//
//   solver_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Each solve runs a fixed budget (cutoff 0, so it never converges, and an
// iteration limit). The time per iteration is taken between the first and the
// last progress update of the solve, so the set-up before the first iteration
// is not counted. GB/s is the traffic an iteration's loops must move (every
// array element read once and written once, as STREAM counts it) divided by
// that time.
#include "engine/conductance.h"
#include "engine/gui_hooks.h"
#include "engine/simulation_state.h"
#include "engine/cg_solver.h"
#include "engine/network.h"
#include "engine/run.h"
#include "engine/worker.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// The record the benchmarks of this program work on.
SimulationState bench_state;

using Clock = std::chrono::steady_clock;

constexpr int iteration_limit = 50;

// Bytes per cell of the sweep that one iteration's two passes move:
//   p' = beta p + r, q = A p', p'.q  reads p, r, G_x, G_y; writes p', q   48
//   x -= alpha p', r -= alpha q, r.r reads x, p', r, q, class;
//                                    writes x, r                         49
// (The neighbours' values of the operator come from cache.)
constexpr double bytes_per_cell = 48 + 49;

int sheet_size = 0;
Clock::time_point first_progress;
Clock::time_point last_progress;
int progress_calls = 0;

void on_progress(double) {
    const Clock::time_point now = Clock::now();
    if (progress_calls++ == 0) first_progress = now;
    last_progress = now;
}

// A square sheet of material 1 between a source column and a sink column.
bool make_sheet(int size) {
    if (sheet_size == size) return true;
    SimulationState& s = bench_state;
    s.grid.image_width = size;
    s.grid.image_height = size;
    s.grid.image_depth = 3;
    free_grid(bench_state);
    if (allocate_grid(bench_state) != 0 || !s.cell_class) return false;
    const AnalysisGrid& g = s.grid;
    std::memset(s.cell_class, Substrate, static_cast<std::size_t>(g.cell_count));
    for (int y = 1; y <= size; ++y) {
        std::uint8_t* row = s.cell_class + static_cast<std::size_t>(y) * g.grid_width;
        row[1] = Source;
        std::memset(row + 2, Material1, static_cast<std::size_t>(size - 2));
        row[size] = Sink;
    }
    const double sigma[4] = {58e6, 58e6, 58e6, 58e6};
    compute_class_conductances(sigma, 10e-6, 10e-6, 35e-6, s.class_conductance_x, s.class_conductance_y);
    s.source_voltage = 1.0;
    s.layer_thickness = 35e-6;
    s.cutoff = 0.0;
    s.max_iterations = iteration_limit;
    sheet_size = size;
    return true;
}

// STREAM triad a = b + s c over arrays far larger than the caches; returns
// GB/s counted as STREAM does (24 bytes per element).
class Triad {
public:
    static constexpr std::int64_t length = std::int64_t{1} << 24;

    double measure(int threads, int passes) {
        double* a = a_.get();
        const double* b = b_.get();
        const double* c = c_.get();
        const double scalar = 3.0;
        const Clock::time_point start = Clock::now();
        for (int pass = 0; pass < passes; ++pass) {
#pragma omp parallel for simd schedule(static) num_threads(threads)
            for (std::int64_t i = 0; i < length; ++i) a[i] = b[i] + scalar * c[i];
            benchmark::ClobberMemory();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(a[length / 2]);
        last_pass_seconds_ = seconds / passes;
        return 24.0 * static_cast<double>(length) / last_pass_seconds_ * 1e-9;
    }
    double last_pass_seconds() const { return last_pass_seconds_; }

    static Triad& instance() {
        static Triad triad;
        return triad;
    }

private:
    Triad() : a_(new double[length]), b_(new double[length]), c_(new double[length]) {
        double* a = a_.get();
        double* b = b_.get();
        double* c = c_.get();
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < length; ++i) {
            a[i] = 0.0;
            b[i] = 1.0;
            c[i] = 2.0;
        }
    }
    std::unique_ptr<double[]> a_, b_, c_;
    double last_pass_seconds_ = 0.0;
};

// Each repetition measures the triad with the same team just before the
// solve, so "vs_triad" compares the two under the same machine load.
void BM_solve(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    if (!make_sheet(size)) {
        state.SkipWithError("cannot allocate the sheet");
        return;
    }
    set_solver_threads(threads);
    gui_hooks = GuiHooks{};
    gui_hooks.progress_value = on_progress;
    prepare_run_tables(bench_state);
    const double cells = bench_state.grid.end_cell - bench_state.grid.first_cell;

    double seconds = 0.0;
    int intervals = 0;
    double triad = 0.0;
    for (auto _ : state) {
        triad = Triad::instance().measure(threads, 5);
        progress_calls = 0;
        handshake.analysis_running.store(1);
        benchmark::DoNotOptimize(solve_voltages(bench_state, run_control(bench_state), run_observer()));
        const double elapsed = std::chrono::duration<double>(last_progress - first_progress).count();
        const int counted = progress_calls - 1;
        state.SetIterationTime(elapsed / counted); // per solver iteration
        seconds += elapsed;
        intervals += counted;
    }
    gui_hooks = GuiHooks{};
    const double per_iteration = seconds / intervals;
    const double bandwidth = bytes_per_cell * cells / per_iteration * 1e-9;
    state.counters["ms_per_iter"] = per_iteration * 1e3;
    state.counters["GB/s"] = bandwidth;
    state.counters["triad_GB/s"] = triad;
    state.counters["vs_triad"] = bandwidth / triad;
}
BENCHMARK(BM_solve)
    ->ArgNames({"size", "threads"})
    ->Args({1024, 1})
    ->Args({1024, 2})
    ->Args({2048, 1})
    ->Args({2048, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_triad(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    double bandwidth = 0.0;
    for (auto _ : state) {
        bandwidth = Triad::instance().measure(threads, 10);
        state.SetIterationTime(Triad::instance().last_pass_seconds());
    }
    state.counters["GB/s"] = bandwidth;
}
BENCHMARK(BM_triad)->ArgName("threads")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
