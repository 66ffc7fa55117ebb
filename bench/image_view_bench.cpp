// Per-redraw work of the image view: generating every visible line of a
// 4000 x 4000 RGB image in a 685 x 560 view with draw_image_line, at several
// scales, scrolled to the middle of the image. No display is needed.
#include "render/image_view.h"

#include <FL/Fl_RGB_Image.H>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const int image_size = 4000;

Fl_RGB_Image& big_image() {
    static std::unique_ptr<Fl_RGB_Image> image = [] {
        const size_t bytes = static_cast<size_t>(image_size) * image_size * 3;
        auto* data = new unsigned char[bytes];
        for (size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
        auto img = std::make_unique<Fl_RGB_Image>(data, image_size, image_size, 3);
        img->alloc_array = 1;
        return img;
    }();
    return *image;
}

void BM_RedrawVisibleLines(benchmark::State& state) {
    fill_display_gamma();
    const float s = static_cast<float>(state.range(0)) / 1000.0f;
    Fl_Image_Display view(0, 0, 685, 560);
    view.image(&big_image());
    view.scale(s);
    view.scroll_to(view.displayed_w / 2, view.displayed_h / 2);
    const int shown_w = std::min(view.displayed_w, view.viewport_w());
    const int shown_h = std::min(view.displayed_h, view.viewport_h());
    std::vector<unsigned char> line(static_cast<size_t>(shown_w) * 3);
    for (auto _ : state) {
        for (int y = 0; y < shown_h; ++y) {
            Fl_Image_Display::draw_image_line(&view, 0, y, shown_w, line.data());
            benchmark::DoNotOptimize(line.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shown_w) * shown_h);
    state.SetLabel(std::to_string(shown_w) + "x" + std::to_string(shown_h) + " px");
}

} // namespace

// Scale in thousandths: 1/8, 1/2, 1, 2, 8.
BENCHMARK(BM_RedrawVisibleLines)
    ->Arg(125)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
