/*
 * Builds deterministic pixel pictures and writes them to disk as BMP or PNG fixtures. A picture is
 * a Painter, a function from pixel to colour, so the BMP writer needs no image buffer: it asks for
 * each pixel as it lays out the file in memory, then hands the bytes to the raw file writer. The
 * PNG writer streams rows through libpng instead, taking raw sample bytes. A file that cannot be
 * opened records a fatal test failure and ends only the writing function, so its caller carries
 * on.
 */
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <random>

namespace test_images {

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    // Braces widen the bytes to int; as unsigned char they would print as characters.
    return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

Painter bordered_strip(int w, int h) {
    return [w, h](int x, int y) {
        // The border is tested first, so the source and sink columns stop short of the top and
        // bottom edges. With w = 6 the inner rows read FR-4, source, copper, copper, sink, FR-4;
        // at w = 3 the source takes the only inner column and no sink appears.
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return fr4_rgb;
        if (x == 1) return source_rgb;
        if (x == w - 2) return sink_rgb;
        return copper_rgb;
    };
}

Painter random_board(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    // Repeated entries are weights: copper fills 8 of the 17 places, the unknown colour one.
    const Rgb pool[] = {copper_rgb, copper_rgb, copper_rgb, copper_rgb, copper_rgb, copper_rgb, silver_rgb,
                        silver_rgb, gold_rgb,   gold_rgb,   grey_rgb,   grey_rgb,   copper_rgb, copper_rgb,
                        fr4_rgb,    fr4_rgb,    unknown_rgb};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pool)) - 1);
    // Shared, so the returned painter keeps the pixels alive and its copies use the same board.
    auto pixels = std::make_shared<std::vector<Rgb>>();
    for (int i = 0; i < w * h; ++i) pixels->push_back(pool[pick(random)]);
    // Written over the random pixels; an odd w leaves the middle column random in both rows.
    for (int x = 0; x < w / 2; ++x) {
        (*pixels)[static_cast<std::size_t>(x)] = source_rgb;
        (*pixels)[static_cast<std::size_t>((h - 1) * w + w - 1 - x)] = sink_rgb;
    }
    return [pixels, w](int x, int y) { return (*pixels)[static_cast<std::size_t>(y * w + x)]; };
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << path;
    }
    std::fclose(f);
}

namespace {

// Low byte first whatever the host's byte order: 54 becomes 54, 0.
void put16(Bytes& b, unsigned v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put32(Bytes& b, unsigned v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

} // namespace

void write_bmp(const std::string& path, int w, int h, const Painter& colour) {
    // Rounds up to a multiple of 4: w = 5 gives 15 bytes of colour in a row of 16.
    const int row = (w * 3 + 3) / 4 * 4;
    const unsigned data = static_cast<unsigned>(row) * static_cast<unsigned>(h);
    Bytes b = {'B', 'M'};
    put32(b, 54 + data); // file size
    put32(b, 0);         // reserved
    put32(b, 54);        // pixel data offset
    put32(b, 40);        // info header size
    put32(b, static_cast<unsigned>(w));
    put32(b, static_cast<unsigned>(h)); // positive: rows stored bottom first
    put16(b, 1);                        // planes
    put16(b, 24);                       // bits per pixel
    put32(b, 0);                        // no compression
    put32(b, data);
    put32(b, 2835); // pixels per metre
    put32(b, 2835);
    put32(b, 0); // no palette
    put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            b.insert(b.end(), {c.b, c.g, c.r});
        }
        for (int pad = w * 3; pad < row; ++pad) b.push_back(0);
    }
    write_file(path, b);
}

void write_bmp(const std::string& path, int w, int h, const Bytes& rgb) {
    write_bmp(path, w, h, [&rgb, w](int x, int y) {
        // rgb must hold w * h * 3 bytes.
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    });
}

void write_png(const std::string& path, int w, int h, int colour_type,
               const std::function<unsigned char(int y, int i)>& sample) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Sized by libpng from the header set above, so it follows the colour type: w = 5 gives 15
    // bytes for RGB, 20 with alpha.
    Bytes row(png_get_rowbytes(png, info));
    for (int y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = sample(y, static_cast<int>(i));
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

} // namespace test_images
