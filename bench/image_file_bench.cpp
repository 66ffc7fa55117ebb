// Decoding the input image of a large board (3902 x 3102 pixels, the size of
// a real layer rendered from a Gerber file) from memory: a 24-bit BMP and an
// 8-bit RGB PNG of copper traces on substrate.
#include "figures/png_memory.h"
#include "imaging/image_file.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int width = 3902, height = 3102;

using Bytes = std::vector<unsigned char>;

// Red copper stripes and pads on black substrate, RGB, top row first.
const Bytes& board_rgb() {
    static const Bytes rgb = [] {
        Bytes b(static_cast<std::size_t>(width) * height * 3, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((y / 40) % 3 != 0 || (x / 200) % 5 == 0)
                    b[(static_cast<std::size_t>(y) * width + x) * 3] = 255;
        return b;
    }();
    return rgb;
}

void put(Bytes& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes board_bmp() {
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    Bytes b = {'B', 'M'};
    put(b, 54 + stride * height, 4);
    put(b, 0, 4);
    put(b, 54, 4);
    put(b, 40, 4);
    put(b, width, 4);
    put(b, height, 4);
    put(b, 1, 2);
    put(b, 24, 2);
    for (int i = 0; i < 6; ++i)
        put(b, 0, 4);
    const Bytes& rgb = board_rgb();
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            b.insert(b.end(), {p[2], p[1], p[0]});
        }
        b.resize(b.size() + stride - width * 3, 0);
    }
    return b;
}

Bytes board_png() {
    return encode_png(board_rgb().data(), width, height);
}

void decode(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        RgbImage image;
        std::string error;
        if (decode_image(file.data(), file.size(), image, error) != ImageLoaded)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 3);
}

void BM_DecodeBoardBmp(benchmark::State& state) {
    static const Bytes file = board_bmp();
    decode(state, file);
}
BENCHMARK(BM_DecodeBoardBmp)->Unit(benchmark::kMillisecond);

void BM_DecodeBoardPng(benchmark::State& state) {
    static const Bytes file = board_png();
    decode(state, file);
}
BENCHMARK(BM_DecodeBoardPng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
