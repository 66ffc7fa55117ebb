// Rendering a 4000 x 4000 result with every colour scale and the pair map, on
// one and two threads. Arguments: colormap (-1 pair map, 0 .. 4), threads.
#include "bench/big_result.h"
#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "render/rendering.h"

#include <benchmark/benchmark.h>
#include <omp.h>

namespace {

// The record the benchmarks of this program work on.
SimulationState bench_state;
ResultFigures bench_figures;

constexpr int side = big_result_side;

// The render pass alone, into a block allocated once.
void BM_Render(benchmark::State& state) {
    make_big_result(bench_state);
    const int colormap = static_cast<int>(state.range(0));
    const int previous_threads = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(1)));
    display_image.output_kind = colormap == ColormapPair ? OutputCurrentXvsY : OutputCurrentDensity;
    display_image.colormap = colormap;
    if (allocate_display_image(bench_state) != 0) state.SkipWithError("no memory for the picture");
    for (auto _ : state) {
        display_image.colormap = colormap;
        benchmark::DoNotOptimize(render_display_image(bench_state, bench_figures));
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(previous_threads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    state.SetLabel(colormap == ColormapPair ? "pair map" : colormap_names[colormap]);
}

// The whole render of a refresh, the allocation step included (which keeps
// the picture's block, its size being unchanged).
void BM_RenderWithAllocation(benchmark::State& state) {
    make_big_result(bench_state);
    const int previous_threads = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(render_result(bench_state, bench_figures, OutputCurrentDensity,
                                               static_cast<int>(state.range(0))));
    omp_set_num_threads(previous_threads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}

} // namespace

BENCHMARK(BM_Render)
    ->ArgsProduct({{-1, 0, 1, 2, 3, 4}, {1, 2}})
    ->ArgNames({"colormap", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderWithAllocation)
    ->ArgsProduct({{0}, {1, 2}})
    ->ArgNames({"colormap", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
