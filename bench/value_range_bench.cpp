// Following the "Range" chooser on a 4096 x 4096 result: the 99th percentile
// of the conductor cells alone, and the whole render with each range (the
// percentile or the lowest value above 0 included), on one and two threads.
// The field is like a real board's: copper over most of the grid with
// densities close together, substrate at 0, and a few corner pixels far above.
#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "imaging/rendering.h"
#include "imaging/value_range.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>

namespace {

// The record the benchmarks of this program work on.
SimulationState bench_state;
ResultFigures bench_figures;
DisplayImage bench_picture{};

constexpr int side = 4096;

void make_board_result() {
    static bool made = false;
    if (made) return;
    made = true;
    SimulationState& s = bench_state;
    s.grid.image_width = side;
    s.grid.image_height = side;
    allocate_grid(bench_state);
    const int wg = s.grid.grid_width;
    double low = HUGE_VAL, high = 0;
    for (int i = 0; i < s.grid.cell_count; ++i) {
        const int x = i % wg, y = i / wg;
        const bool copper = x > 0 && y > 0 && x < wg - 1 && y < wg - 1 && (x / 64 + y / 48) % 5 != 0;
        s.cell_class[i] = copper ? Material1 : Substrate;
        double v = copper ? 1e-3 * (1 + 0.2 * std::sin(x * 0.003) * std::cos(y * 0.002)) : 0;
        if (copper && i % 100003 == 0) v *= 50; // the hot corners
        s.current_magnitude[i] = s.current_x[i] = s.current_y[i] = v;
        s.voltage[i] = 0;
        if (copper) low = std::min(low, v);
        high = std::max(high, v);
    }
    for (int f = 0; f < 3; ++f) {
        s.min_current[f] = low;
        s.max_current[f] = high;
    }
}

void BM_Percentile99(benchmark::State& state) {
    make_board_result();
    const int previous_threads = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(conductor_percentile(bench_state.current_magnitude, bench_state.cell_class,
                                                      bench_state.grid.cell_count, 0.99));
    omp_set_num_threads(previous_threads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}

// Range: 0 full, 1 "99 %", 2 "99.9 %", 3 manual, 4 full in decades.
void BM_RenderWithRange(benchmark::State& state) {
    make_board_result();
    const int previous_threads = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(1)));
    RangeChoice choice;
    const int range = static_cast<int>(state.range(0));
    choice.mode = range == 4 ? RangeFull : range;
    choice.minimum = 1e-3;
    choice.maximum = 1.1e-3;
    choice.log = range == 4;
    bench_picture.range_choice = choice;
    for (auto _ : state)
        benchmark::DoNotOptimize(render_result_pixels(bench_picture, bench_state, bench_figures,
                                                      OutputCurrentDensity, ColormapJet));
    bench_picture.range_choice = RangeChoice{};
    omp_set_num_threads(previous_threads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    static const char* const labels[] = {"full", "99 %", "99.9 %", "manual", "decades"};
    state.SetLabel(labels[range]);
}

} // namespace

BENCHMARK(BM_Percentile99)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderWithRange)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})
    ->ArgNames({"range", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
