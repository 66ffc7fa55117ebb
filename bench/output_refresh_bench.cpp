// Refreshing the Output page with a 4000 x 4000 result: what a colour-scale
// or output-kind change costs the user, from the command to the picture handed
// to the view (the picture's block, kept while its size is unchanged, the
// render on two threads and the view's new sizes). Drawing on screen is not part of it.
#include "bench/big_result.h"
#include "engine/simulation_state.h"
#include "render/image_view.h"
#include "render/rendering.h"
#include "ui/commands.h"
#include "ui/windows.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>

namespace {

constexpr int side = big_result_side;

long minor_page_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One refresh after another at the same size, as when the user steps through
// the colour scales. The page faults per refresh show what a fresh picture
// block costs the process, independently of how busy the machine is.
void BM_RefreshOutputPage(benchmark::State& state) {
    make_big_result(window_state);
    fill_display_gamma();
    const int previous_threads = omp_get_max_threads();
    omp_set_num_threads(2);
    Fl_Image_Display view(15, 70, 715, 560);
    output_view = &view;
    display_image.output_kind = OutputCurrentDensity;
    refresh_display(); // the first picture of this size
    const long faults_before = minor_page_faults();
    for (auto _ : state) {
        refresh_display();
        if (!view.image()) state.SkipWithError("nothing rendered");
        benchmark::ClobberMemory();
    }
    state.counters["page_faults"] = benchmark::Counter(
        static_cast<double>(minor_page_faults() - faults_before), benchmark::Counter::kAvgIterations);
    output_view = nullptr;
    omp_set_num_threads(previous_threads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}

} // namespace

BENCHMARK(BM_RefreshOutputPage)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
