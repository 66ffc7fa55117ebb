// Speed of the check for a conducting path that runs before every solve, on
// boards of the size the solver takes:
//
//   connectivity_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//
// "Sheet": a solid copper square between a source column and a sink column.
// "Comb": copper fingers of one pixel between slits of substrate, every
// other one joined to the source bar, the others loose (half the copper in
// islands), with the sink on the bottom right finger.
#include "engine/check.h"
#include "engine/simulation_state.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

struct Board {
    AnalysisGrid grid{};
    std::vector<std::uint8_t> classes;
};

Board make_board(int size, bool comb) {
    Board b;
    AnalysisGrid& g = b.grid;
    g.image_width = g.image_height = size;
    g.grid_width = g.grid_height = size + 2;
    g.cell_count = g.grid_width * g.grid_height;
    g.first_cell = g.grid_width;
    g.end_cell = g.cell_count - g.grid_width - 1;
    b.classes.assign(static_cast<std::size_t>(g.cell_count), Substrate);
    auto at = [&](int x, int y) -> std::uint8_t& {
        return b.classes[static_cast<std::size_t>((y + 1) * g.grid_width + x + 1)];
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (!comb) {
                at(x, y) = x == 0 ? Source : x == size - 1 ? Sink : Material1;
                continue;
            }
            // Fingers on the even columns from row 1 down; the bar on row 0
            // joins every fourth column's finger.
            if (y == 0)
                at(x, y) = Source;
            else if (x % 2 == 0 && (y > 1 || x % 4 == 0))
                at(x, y) = Material1;
        }
    if (comb) at(((size - 1) / 4) * 4, size - 1) = Sink;
    return b;
}

void BM_ConnectivityCheck(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Board board = make_board(size, state.range(1) != 0);
    const bool conducts[class_count] = {true, true, false, true, true, true, true};
    for (auto _ : state) {
        const Connectivity found = find_connectivity(board.grid, board.classes.data(), conducts);
        if (!found.complete || !found.connected) state.SkipWithError("no path found");
        benchmark::DoNotOptimize(found.islands);
    }
    state.counters["Mcells/s"] = benchmark::Counter(static_cast<double>(board.grid.cell_count) * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ConnectivityCheck)
    ->ArgNames({"size", "comb"})
    ->ArgsProduct({{1024, 4096}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
