// Power density and the hotspot search on a 4096 x 4096 result, on one and two
// threads. The field is synthetic: a copper plane with a smooth potential, a
// few narrow bumps of current density and rounding noise on the flat parts,
// which gives the search many local maxima to sort out.
#include "engine/result_figures.h"
#include "engine/simulation_state.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The record the benchmarks of this program work on.
SimulationState bench_state;

constexpr int side = 4096;
const RunGeometry geometry{25.4e-6, 25.4e-6, 35e-6, 58e6};

void make_result() {
    static bool made = false;
    if (made) return;
    made = true;
    bench_state.grid.image_width = side;
    bench_state.grid.image_height = side;
    allocate_grid(bench_state);
    const AnalysisGrid& g = bench_state.grid;
    const int wg = g.grid_width;
    std::uint32_t noise = 12345;
    for (std::int32_t i = 0; i < g.cell_count; ++i) {
        const int c = i % wg, r = i / wg;
        const bool border = c == 0 || r == 0 || c == wg - 1 || r == g.grid_height - 1;
        bench_state.cell_class[i] = border ? Substrate : Material1;
        bench_state.link_conductance_x[i] = border ? 0.0 : 1975.0;
        bench_state.link_conductance_y[i] = border ? 0.0 : 1975.0;
        const double x = c * 0.0021, y = r * 0.0017;
        bench_state.voltage[i] = 0.1 * (1 - c / double(wg)) + 1e-4 * std::sin(x) * std::cos(y);
        noise = noise * 1664525u + 1013904223u;
        double j = 1.0 + 1e-12 * (noise >> 8);
        for (int k = 0; k < 8; ++k) {
            const double dx = c - 500.0 * (k + 1), dy = r - 300.0 * (k + 2);
            j += (k + 1) * std::exp(-(dx * dx + dy * dy) / 800.0);
        }
        bench_state.current_magnitude[i] = border ? 0.0 : j;
    }
}

void BM_PowerDensity(benchmark::State& state) {
    make_result();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const AnalysisGrid& g = bench_state.grid;
    std::vector<double> out(static_cast<std::size_t>(g.cell_count));
    for (auto _ : state) {
        benchmark::DoNotOptimize(compute_power_density(g, bench_state.voltage, bench_state.link_conductance_x,
                                                       bench_state.link_conductance_y, geometry, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}

void BM_HotspotSearch(benchmark::State& state) {
    make_result();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const AnalysisGrid& g = bench_state.grid;
    for (auto _ : state) {
        const HotspotSearch search =
            find_hotspots(g, bench_state.current_magnitude, bench_state.cell_class, geometry, 10, 1500.0);
        benchmark::DoNotOptimize(search.spots.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}

} // namespace

BENCHMARK(BM_PowerDensity)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HotspotSearch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
