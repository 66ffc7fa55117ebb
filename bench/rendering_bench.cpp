// Rendering a 4000 x 4000 result with every colour scale and the pair map, on
// one and two threads. Arguments: colormap (-1 pair map, 0 .. 4), threads.
#include "engine/simulation_state.h"
#include "render/rendering.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>

namespace {

constexpr int side = 4000;

// A smooth field over the whole range with some cells at and below the minimum.
void make_result() {
    static bool made = false;
    if (made) return;
    made = true;
    simulation.grid.image_width = side;
    simulation.grid.image_height = side;
    allocate_grid();
    const int wg = simulation.grid.grid_width;
    for (int i = 0; i < simulation.grid.cell_count; ++i) {
        const double x = (i % wg) * 0.0021;
        const double y = (i / wg) * 0.0017;
        const double v = 0.5 + 0.45 * std::sin(x) * std::cos(y) + 0.08 * std::sin(7 * x + 3 * y);
        simulation.current_magnitude[i] = v;
        simulation.current_x[i] = v * std::fabs(std::cos(y));
        simulation.current_y[i] = 0.25 * v * std::fabs(std::sin(x));
        simulation.voltage[i] = 5 * v;
    }
    for (int f = 0; f < 3; ++f) {
        simulation.min_current[f] = 0.05;
        simulation.max_current[f] = f == 2 ? 0.25 : 1.0;
    }
    simulation.initial_voltage[Sink] = 0;
    simulation.initial_voltage[Source] = 5;
}

// The render pass alone, into a block allocated once.
void BM_Render(benchmark::State& state) {
    make_result();
    const int colormap = static_cast<int>(state.range(0));
    const int previous_threads = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(1)));
    display_image.output_kind = colormap == ColormapPair ? OutputCurrentXvsY : OutputCurrentDensity;
    display_image.colormap = colormap;
    if (allocate_display_image() != 0) state.SkipWithError("no memory for the picture");
    for (auto _ : state) {
        display_image.colormap = colormap;
        benchmark::DoNotOptimize(render_display_image());
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(previous_threads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    state.SetLabel(colormap == ColormapPair ? "pair map" : colormap_names[colormap]);
}

// The whole render of a refresh, the fresh allocation of the picture included.
void BM_RenderWithAllocation(benchmark::State& state) {
    make_result();
    const int previous_threads = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(render_result(OutputCurrentDensity, static_cast<int>(state.range(0))));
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
