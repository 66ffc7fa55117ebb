// Image files written by the tests as fixtures: 24-bit BMPs and PNGs of any
// libpng colour type. A file that cannot be written is a test failure.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace test_images {

using Bytes = std::vector<unsigned char>;

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// Colour of pixel (x, y), row 0 at the top.
using Painter = std::function<Rgb(int x, int y)>;

// The start-up colours of the materials the fixtures use.
constexpr Rgb source_rgb{0, 255, 0}, sink_rgb{0, 0, 255}, fr4_rgb{0, 0, 0};
constexpr Rgb copper_rgb{255, 0, 0};     // material 1
constexpr Rgb silver_rgb{192, 192, 192}; // material 2
constexpr Rgb gold_rgb{255, 215, 0};     // material 3
constexpr Rgb grey_rgb{128, 128, 128};   // material 4
constexpr Rgb unknown_rgb{40, 200, 120}; // no material's colour: substrate

// A w x h image: a one-pixel FR-4 border around a source column, copper and
// a sink column.
Painter bordered_strip(int w, int h);

// A random w x h board of every material with holes of substrate, pixels
// of an unknown colour and islands, the same for the same seed: a source
// run along the left half of the top row and a sink run along the right
// half of the bottom row.
Painter random_board(int w, int h, unsigned seed);

// Writes bytes to path as they are.
void write_file(const std::string& path, const Bytes& bytes);

// A 24-bit uncompressed BMP: rows stored bottom first, blue green red, each
// row padded to 4 bytes.
void write_bmp(const std::string& path, int w, int h, const Painter& colour);
// The same with rgb holding the rows top first, R G B per pixel.
void write_bmp(const std::string& path, int w, int h, const Bytes& rgb);

// An 8-bit PNG of the libpng colour type (PNG_COLOR_TYPE_GRAY, _RGB,
// _RGB_ALPHA, ...); sample(y, i) gives byte i of row y, row 0 at the top.
void write_png(const std::string& path, int w, int h, int colour_type,
               const std::function<unsigned char(int y, int i)>& sample);

} // namespace test_images
