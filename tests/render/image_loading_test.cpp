#include "render/image_loading.h"

#include "engine/simulation_state.h"
#include "support/capture_log.h"
#include "support/test_images.h"

#include <FL/Fl_Image.H>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_images::Bytes;
using test_images::write_bmp;
using test_images::write_file;
using Rgb = std::array<int, 3>;

class ImageLoading : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavelin_images_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
    CaptureLog quiet_; // keeps the set-up loads off standard output
};

// A w x h PNG of the colour type whose byte i of row y is 10 y + i.
void write_png(const std::string& path, int w, int h, int colour_type) {
    test_images::write_png(path, w, h, colour_type,
                           [](int y, int i) { return static_cast<unsigned char>(10 * y + i); });
}

Bytes bmp_pixels(int w, int h) {
    Bytes rgb(static_cast<std::size_t>(w * h * 3));
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 + 1);
    return rgb;
}

int read_pixel(int x, int y, Rgb& out) {
    unsigned char r = 201, g = 202, b = 203;
    const int result = read_input_pixel(x, y, &r, &g, &b);
    out = {r, g, b};
    return result;
}

// A test decoder for images the real readers cannot produce cheaply: a file
// starting with "TAVELIN-HUGE" claims 50000 x 50000 pixels, "TAVELIN-EMPTY"
// has no pixels at all. Neither carries data that could be read.
unsigned char fake_pixels[3];

Fl_Image* fake_decoder(const char*, uchar* header, int length) {
    if (length >= 12 && std::memcmp(header, "TAVELIN-HUGE", 12) == 0)
        return new Fl_RGB_Image(fake_pixels, 50000, 50000, 3);
    if (length >= 13 && std::memcmp(header, "TAVELIN-EMPTY", 13) == 0) return new Fl_RGB_Image(fake_pixels, 0, 4, 3);
    return nullptr;
}

TEST_F(ImageLoading, AcceptsA24BitBmp) {
    const Bytes rgb = bmp_pixels(5, 3);
    const std::string file = path("layer.bmp");
    write_bmp(file, 5, 3, rgb);
    CaptureLog log;
    ASSERT_EQ(load_input_image(file.c_str()), ImageLoaded);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Reading image:", file, "Image pixel dimensions: 5 wide x 3 high"}));
    EXPECT_TRUE(log.errors().empty());
    ASSERT_NE(input_image, nullptr);
    EXPECT_EQ(simulation.grid.image_width, 5);
    EXPECT_EQ(simulation.grid.image_height, 3);
    EXPECT_EQ(simulation.grid.image_depth, 3);
    EXPECT_EQ(simulation.input_pixels, reinterpret_cast<const unsigned char*>(input_image->data()[0]));
    // Rows top first, as the picture shows them, whatever the file's row order.
    EXPECT_EQ(Bytes(simulation.input_pixels, simulation.input_pixels + rgb.size()), rgb);

    Rgb p;
    EXPECT_EQ(read_pixel(0, 0, p), 0);
    EXPECT_EQ(p, (Rgb{rgb[0], rgb[1], rgb[2]}));
    EXPECT_EQ(read_pixel(4, 2, p), 0);
    EXPECT_EQ(p, (Rgb{rgb[42], rgb[43], rgb[44]}));
    const int outside[][2] = {{5, 0}, {-1, 0}, {0, 3}, {0, -1}};
    for (const auto& o : outside) {
        EXPECT_EQ(read_pixel(o[0], o[1], p), -1) << o[0] << "," << o[1];
        EXPECT_EQ(p, (Rgb{201, 202, 203}));
    }
}

TEST_F(ImageLoading, AcceptsAnRgbPngAndRefusesOtherDepths) {
    struct Case {
        const char* name;
        int colour_type, channels;
        int result;
    };
    const Case cases[] = {
        {"gray.png", PNG_COLOR_TYPE_GRAY, 1, ImageUnsupportedDepth},
        {"rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 4, ImageUnsupportedDepth},
        {"rgb.png", PNG_COLOR_TYPE_RGB, 3, ImageLoaded},
    };
    for (const Case& c : cases) {
        // Start from an accepted 5 x 3 image each time.
        const std::string bmp = path("previous.bmp");
        write_bmp(bmp, 5, 3, bmp_pixels(5, 3));
        ASSERT_EQ(load_input_image(bmp.c_str()), ImageLoaded);

        const std::string file = path(c.name);
        write_png(file, 4, 2, c.colour_type);
        CaptureLog log;
        EXPECT_EQ(load_input_image(file.c_str()), c.result) << c.name;
        EXPECT_EQ(simulation.grid.image_depth, c.channels) << c.name;
        Rgb p;
        if (c.result == ImageLoaded) {
            EXPECT_TRUE(log.errors().empty());
            EXPECT_EQ(simulation.grid.image_width, 4);
            EXPECT_EQ(simulation.grid.image_height, 2);
            EXPECT_EQ(read_pixel(3, 1, p), 0);
            EXPECT_EQ(p, (Rgb{19, 20, 21})); // bytes 9 .. 11 of row 1
        } else {
            EXPECT_EQ(log.errors(), (std::vector<std::string>{"Error! Unsupported color depth. Only 24-bit images."}))
                << c.name;
            EXPECT_NE(input_image, nullptr); // held until the next open, never read
            EXPECT_EQ(simulation.input_pixels, nullptr);
            EXPECT_EQ(simulation.grid.image_width, 5);
            EXPECT_EQ(simulation.grid.image_height, 3);
            EXPECT_EQ(read_pixel(0, 0, p), -1);
        }
    }
}

TEST_F(ImageLoading, RefusesFilesThatDoNotDecode) {
    Fl_Shared_Image::add_handler(fake_decoder);
    write_file(path("notes.png"), Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    write_file(path("empty.bmp"), Bytes{});
    const std::string empty_image = "TAVELIN-EMPTY image";
    write_file(path("nothing.png"), Bytes(empty_image.begin(), empty_image.end()));
    const std::string huge = "TAVELIN-HUGE image";
    write_file(path("huge.png"), Bytes(huge.begin(), huge.end()));

    struct Case {
        const char* name;
        int result;
        const char* error;
    };
    const Case cases[] = {
        {"notes.png", ImageNotDecoded, "Error loading image"},
        {"empty.bmp", ImageNotDecoded, "Error loading image"},
        {"nothing.png", ImageNotDecoded, "Error loading image"},
        {".", ImageNotDecoded, "Error loading image"}, // a folder
        {"huge.png", ImageTooLarge, "Error! Image of 50000 x 50000 pixels is too large to analyse."},
    };
    for (const Case& c : cases) {
        const std::string bmp = path("previous.bmp");
        write_bmp(bmp, 5, 3, bmp_pixels(5, 3));
        ASSERT_EQ(load_input_image(bmp.c_str()), ImageLoaded);

        simulation.grid.image_depth = 77; // only a decoded image sets it

        CaptureLog log;
        EXPECT_EQ(load_input_image(path(c.name).c_str()), c.result) << c.name;
        ASSERT_EQ(log.errors().size(), 1u) << c.name;
        EXPECT_EQ(log.errors()[0], c.error) << c.name;
        EXPECT_EQ(input_image, nullptr) << c.name;
        EXPECT_EQ(simulation.input_pixels, nullptr) << c.name;
        EXPECT_EQ(simulation.grid.image_width, 5) << c.name;
        EXPECT_EQ(simulation.grid.image_height, 3) << c.name;
        EXPECT_EQ(simulation.grid.image_depth, c.result == ImageTooLarge ? 3 : 77) << c.name;
        Rgb p;
        EXPECT_EQ(read_pixel(0, 0, p), -1) << c.name;
    }
    Fl_Shared_Image::remove_handler(fake_decoder);
}

TEST_F(ImageLoading, AnUnreadableFileChangesNothing) {
    const std::string bmp = path("kept.bmp");
    write_bmp(bmp, 5, 3, bmp_pixels(5, 3));
    ASSERT_EQ(load_input_image(bmp.c_str()), ImageLoaded);
    Fl_Shared_Image* held = input_image;
    const unsigned char* pixels = simulation.input_pixels;

    const std::string missing = path("missing %s %n.bmp");
    CaptureLog log;
    EXPECT_EQ(load_input_image(missing.c_str()), ImageCannotOpen);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Error! Open " + missing + " failed: " + std::strerror(ENOENT)}));
    EXPECT_EQ(input_image, held);
    EXPECT_EQ(simulation.input_pixels, pixels);
    EXPECT_EQ(simulation.grid.image_width, 5);
    Rgb p;
    EXPECT_EQ(read_pixel(0, 0, p), 0);
}

TEST_F(ImageLoading, APathWithPercentSignsIsLoggedUnchanged) {
    const std::string file = path("100%s %d %n%%.bmp");
    write_bmp(file, 2, 2, bmp_pixels(2, 2));
    CaptureLog log;
    ASSERT_EQ(load_input_image(file.c_str()), ImageLoaded);
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[1], file);
}

} // namespace
