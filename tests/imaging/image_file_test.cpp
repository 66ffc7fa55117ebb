/*
 * Checks the image decoder and the loader on BMP and PNG files built byte by byte in memory. The
 * builders and the expected pixels share one colour formula, so a swapped row, column or channel
 * shows up as a difference. The decoding tests pass bytes straight to the decoder, while the file
 * tests write them to a temporary folder and load them into the fixture's image and simulation
 * record. The refusal tests on files first load a known picture and afterwards check that the
 * image, the record and its pixel pointer still belong together. The last test runs in a child
 * process because it limits the memory of the process it runs in.
 */
#include "imaging/image_file.h"

#include "engine/simulation_state.h"
#include "support/capture_log.h"
#include "support/test_images.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_images::Bytes;
using test_images::write_file;

// ------------------------------------------------------------------ fixtures

void put16(Bytes& b, unsigned v) {
    // BMP fields are stored low byte first: 24 becomes 18 00 in hexadecimal.
    for (int i = 0; i < 2; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put32(Bytes& b, std::uint32_t v) {
    // Low byte first again. A negative height arrives as its two's complement, so -3 is stored as
    // FD FF FF FF.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The colour of picture pixel (x, y), row 0 at the top.
unsigned char sample(int x, int y, int channel) {
    // The sum wraps at 256: sample(4, 2, 0) is 174, but sample(4, 2, 1) is 264 and becomes 8.
    // Builders and checks both go through here, so the wrap does no harm.
    return static_cast<unsigned char>(40 * x + 7 * y + 90 * channel);
}

// The layout the decoder must deliver: top row first, red green blue, no padding between rows. A 5
// x 3 picture is 45 bytes.
Bytes expected_rgb(int w, int h) {
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(sample(x, y, c));
    return rgb;
}

// A BMP of the given header fields. With pixels, the rows follow the headers
// (after `gap` bytes) in the order the height's sign says, blue green red,
// padded to four bytes except where `pad_last_row` is false.
struct BmpShape {
    // 12 selects the short core header. Any other value must be at least 40, because bmp() cuts or
    // fills the header to this size and a smaller one would lose fields.
    std::uint32_t info_size = 40;
    std::int32_t width = 5;
    std::int32_t height = 3; // negative: rows stored top first
    unsigned planes = 1;
    // Goes into the header only. The rows are written with three bytes per pixel whatever it says,
    // so the cases with another depth switch the pixels off.
    unsigned bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    // Bytes between the headers and the pixels, where a palette would lie. They count in the pixel
    // offset.
    std::uint32_t gap = 0;
    bool pixels = true;
    bool pad_last_row = true;
};

// Builds the info header without its own size field first, since the pixel offset that precedes it
// in the file depends on that size.
Bytes bmp(const BmpShape& s) {
    Bytes info;
    if (s.info_size == 12) {
        // The core header has 16-bit sizes, so 38036 fits, but a reader that took the field as
        // signed would see a negative number.
        put16(info, static_cast<unsigned>(s.width));
        put16(info, static_cast<unsigned>(s.height));
        put16(info, s.planes);
        put16(info, s.bits);
    } else {
        put32(info, static_cast<std::uint32_t>(s.width));
        put32(info, static_cast<std::uint32_t>(s.height));
        put16(info, s.planes);
        put16(info, s.bits);
        put32(info, s.compression);
        put32(info, 0);    // image size
        put32(info, 2835); // pixels per metre
        put32(info, 2835);
        put32(info, s.colours_used);
        put32(info, 0);
        // The fields above fill 36 bytes, which with the size field make 40. A longer header, such
        // as one of 124, gets zeros for the rest.
        info.resize(s.info_size - 4, 0);
    }
    // 14 bytes of file header come first: a plain file has its pixels at 14 + 40 = 54, the one
    // with 124 and a gap of 8 at 146.
    const std::uint32_t offset = 14 + s.info_size + s.gap;
    Bytes b = {'B', 'M'};
    put32(b, 0); // file size, which readers do not trust
    put32(b, 0);
    put32(b, offset);
    put32(b, s.info_size);
    b.insert(b.end(), info.begin(), info.end());
    // The headers are complete here, so this fills just the gap. The filler is not zero, so a
    // reader that starts too early gets wrong colours.
    b.resize(offset, 0xEE);
    // Leaving here also keeps the lowest 32-bit height away from the negation below, which would
    // overflow, and spares the huge pictures their pixels.
    if (!s.pixels) return b;
    const int w = s.width, h = s.height < 0 ? -s.height : s.height;
    // Rounds a row up to a multiple of four: width 5 has 15 bytes and gets 16, width 2 has 6 and
    // gets 8, width 4 stays at 12.
    const int stride = (w * 3 + 3) / 4 * 4;
    for (int i = 0; i < h; ++i) {
        // i counts rows as stored, y as seen. With height 3 the first row stored is y = 2, with
        // height -3 it is y = 0.
        const int y = s.height < 0 ? i : h - 1 - i;
        for (int x = 0; x < w; ++x)
            for (int c = 2; c >= 0; --c)
                b.push_back(sample(x, y, c));
        if (i + 1 < h || s.pad_last_row)
            for (int pad = w * 3; pad < stride; ++pad)
                b.push_back(0);
    }
    return b;
}

// A PNG written by libpng: 8 or 16 bits, any colour type, plain or
// interlaced; channel c of pixel (x, y) is sample(x, y, c).
Bytes png(int w, int h, int colour_type, int bit_depth = 8, int interlace = PNG_INTERLACE_NONE) {
    Bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng hands over its output in pieces. The pointer to out comes back through
    // png_get_io_ptr, and each piece is appended.
    png_set_write_fn(
        p, &out,
        [](png_structp s, png_bytep data, png_size_t n) {
            auto* to = static_cast<Bytes*>(png_get_io_ptr(s));
            to->insert(to->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(p, info, w, h, bit_depth, colour_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette image must have its PLTE chunk set before png_write_info writes the header chunks.
    // The colours may all be black, as such a file is refused for its type.
    png_color palette[256] = {};
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(p, info, palette, 256);
    png_write_info(p, info);
    Bytes row(png_get_rowbytes(p, info));
    const int channels = png_get_channels(p, info);
    std::vector<png_bytep> rows;
    // All rows are allocated before their addresses are taken. Growing this vector inside the loop
    // could move them and leave dangling pointers in rows.
    std::vector<Bytes> image(h, row);
    for (int y = 0; y < h; ++y) {
        // i runs over bytes, not pixels. For 8-bit RGB, byte 7 is 7 / 3 = pixel 2 and 7 % 3 =
        // channel 1.
        for (std::size_t i = 0; i < row.size(); ++i)
            image[y][i] =
                sample(static_cast<int>(i) / channels * bit_depth / 8, y, static_cast<int>(i) % channels);
        rows.push_back(image[y].data());
    }
    // Takes the whole picture at once, because libpng then makes the seven passes of an interlaced
    // file by itself.
    png_write_image(p, rows.data());
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

// One PNG chunk with its CRC.
Bytes chunk(const char* type, const Bytes& data) {
    Bytes b;
    // PNG numbers are stored high byte first, unlike those of BMP. The length counts the data
    // alone, without type and CRC.
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(data.size() >> (8 * i)));
    // The CRC covers the type and the data but not the length, so it starts behind the four bytes
    // written so far.
    const std::size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    const uLong crc = crc32(0, b.data() + start, static_cast<uInt>(b.size() - start));
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(crc >> (8 * i)));
    return b;
}

// A PNG that declares w x h 8-bit RGB pixels and carries a few bytes of them.
Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (std::uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i)
            ihdr.push_back(static_cast<unsigned char>(v >> (8 * i)));
    // After width and height come the depth of 8 bits, the colour type, and zeros for compression,
    // filter and no interlacing.
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
    // chunk() gives each part a correct CRC, so a refusal has to come from the declared size or
    // the missing pixels and not from a damaged chunk.
    const Bytes ihdr_chunk = chunk("IHDR", ihdr), idat = chunk("IDAT", {0x78, 0x9C, 0x03, 0x00}),
                iend = chunk("IEND", {});
    for (const Bytes* c : {&ihdr_chunk, &idat, &iend})
        b.insert(b.end(), c->begin(), c->end());
    return b;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

int decode(const Bytes& bytes, RgbImage& image, std::string& error) {
    return decode_image(bytes.data(), bytes.size(), image, error);
}

class ImageFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavelin_image_file_XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so pattern holds the real name only
        // after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Returns the full path, so that a test can write a file and pass it on in one expression.
    std::string write(const std::string& name, const Bytes& bytes) const {
        write_file(path(name), bytes);
        return path(name);
    }
    // Loads the 5 x 3 image that every refusal must leave in place.
    void load_previous() {
        // An ASSERT in a helper leaves the helper alone and not the test. If this load fails, the
        // test goes on and the later checks report it.
        ASSERT_EQ(load_input_image(write("previous.bmp", bmp({})).c_str(), input_image, board), ImageLoaded);
    }
    void expect_previous_kept(const std::string& context) const {
        EXPECT_EQ(input_image.width, 5) << context;
        EXPECT_EQ(input_image.height, 3) << context;
        EXPECT_EQ(input_image.pixels, expected_rgb(5, 3)) << context;
        // The record points into the image's own buffer. A loader that replaced the buffer before
        // refusing would leave this pointer behind.
        EXPECT_EQ(board.input_pixels, input_image.pixels.data()) << context;
        EXPECT_EQ(board.grid.image_width, 5) << context;
        EXPECT_EQ(board.grid.image_height, 3) << context;
        EXPECT_EQ(board.grid.image_depth, 3) << context;
        unsigned char r = 0, g = 0, b = 0;
        // (4, 2) is the last pixel of the 5 x 3 picture, so a lookup that uses other sizes than
        // the held ones misses it or returns another colour.
        EXPECT_EQ(read_input_pixel(input_image, board, 4, 2, &r, &g, &b), 0) << context;
        EXPECT_EQ(r, sample(4, 2, 0)) << context;
    }

    fs::path dir_;
    // Lives as long as the fixture. The tests put a CaptureLog of their own inside it to see the
    // lines of a single load.
    CaptureLog quiet_; // keeps the set-up loads off standard output
    RgbImage input_image; // the loads' image and record
    SimulationState board;
};

// ------------------------------------------------------------------ decoding

TEST_F(ImageFileTest, Decodes24BitBmpsOfEveryRowOrderAndPadding) {
    struct Case {
        const char* name;
        BmpShape shape;
    };
    // Fields that a case does not name keep the defaults of BmpShape. The colours-used case claims
    // 100000 entries while the pixels start at 54, so the decoder has to go by the offset and not
    // by the palette's size. The file without its last padding ends after 54 + 12 + 9 = 75 bytes
    // and still holds each pixel.
    const Case cases[] = {
        {"bottom-up 5 x 3", {}},
        {"top-down 5 x 3", {.height = -3}},
        {"width 1, three bytes of padding", {.width = 1, .height = 4}},
        {"width 2, two bytes of padding", {.width = 2, .height = -2}},
        {"width 4, no padding", {.width = 4, .height = 2}},
        {"core header", {.info_size = 12, .width = 3, .height = 2}},
        {"version 5 header, palette gap",
         {.info_size = 124, .width = 3, .height = 2, .colours_used = 2, .gap = 8}},
        {"last row without its padding", {.width = 3, .height = 2, .pad_last_row = false}},
        {"huge colours-used field is ignored", {.width = 2, .height = 2, .colours_used = 100000}},
    };
    for (const Case& c : cases) {
        RgbImage image;
        std::string error;
        ASSERT_EQ(decode(bmp(c.shape), image, error), ImageLoaded) << c.name << ": " << error;
        // The sign of the height gives the row order only; the decoded image has a positive height
        // and its top row first.
        const int w = c.shape.width, h = c.shape.height < 0 ? -c.shape.height : c.shape.height;
        EXPECT_EQ(image.width, w) << c.name;
        EXPECT_EQ(image.height, h) << c.name;
        EXPECT_EQ(image.pixels, expected_rgb(w, h)) << c.name;
    }
}

TEST_F(ImageFileTest, DecodesRgbPngsPlainAndInterlaced) {
    // At 11 x 9 the picture is larger than the 8 x 8 block of Adam7 in both directions, so each of
    // the seven passes carries pixels and the pattern has to repeat.
    for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
        RgbImage image;
        std::string error;
        ASSERT_EQ(decode(png(11, 9, PNG_COLOR_TYPE_RGB, 8, interlace), image, error), ImageLoaded) << error;
        EXPECT_EQ(image.width, 11);
        EXPECT_EQ(image.height, 9);
        EXPECT_EQ(image.pixels, expected_rgb(11, 9)) << "interlace " << interlace;
    }
}

TEST_F(ImageFileTest, RefusesEveryOtherShapeWithItsMessage) {
    const char* depth = "Error! Unsupported color depth. Only 24-bit images.";
    const char* broken = "Error loading image";
    const char* truncated = "Error loading image: the file is truncated";
    Bytes truncated_bmp = bmp({.width = 9, .height = 6});
    // A row of 9 pixels takes 28 bytes, so the file has 54 + 6 * 28 = 222 bytes and is cut to 111,
    // in the middle of the pixels.
    truncated_bmp.resize(truncated_bmp.size() / 2);
    Bytes truncated_png = png(40, 30, PNG_COLOR_TYPE_RGB);
    truncated_png.resize(truncated_png.size() / 2);
    Bytes damaged_png = png(4, 4, PNG_COLOR_TYPE_RGB);
    // Bytes 16 to 19 hold the width, high byte first, so this turns 4 into 260. The CRC was made
    // for 4 and no longer fits.
    damaged_png[18] ^= 0x01; // the width, under the header's CRC
    Bytes gif = text("GIF89a");
    gif.insert(gif.end(), {1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, ',', 0,
                           0, 0, 0, 1, 0,    1, 0, 0, 2, 2, 0x44, 1,    0,    ';'});

    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        std::string error;
    };
    // The result tells the kinds of refusal apart, and the text must match in full. The size cases
    // need wide arithmetic: 30000 x 30000 pixels are 2.7e9 bytes, more than a signed 32-bit number
    // holds, and 38036 x 38036 pixels are 4340211888 bytes, which would wrap to 45244592 in 32
    // bits. Both must be found truncated. The lowest height has no positive counterpart in 32
    // bits, yet the message must show 2147483648. Where libpng finds the fault, its own words
    // follow the prefix.
    const Case cases[] = {
        {"empty file", {}, ImageNotDecoded, broken},
        {"text", text("just text\n"), ImageNotDecoded, broken},
        {"GIF", gif, ImageNotDecoded, broken},
        {"XBM", text("#define i_width 1\n#define i_height 1\nstatic char i_bits[] = {0x00};\n"),
         ImageNotDecoded, broken},
        {"XPM", text("/* XPM */\nstatic char *i[] = {\"1 1 1 1\", \"a c #000000\", \"a\"};\n"),
         ImageNotDecoded, broken},
        {"PNM", text("P6\n1 1\n255\n\x01\x02\x03"), ImageNotDecoded, broken},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, ImageNotDecoded, broken},
        {"2-byte BM", text("BM"), ImageNotDecoded, broken},
        {"20-byte BMP",
         [] {
             Bytes b = bmp({.pixels = false});
             // Keeps the magic and the pixel offset but ends inside the info header, after its
             // size and half of the width.
             b.resize(20);
             return b;
         }(),
         ImageNotDecoded, broken},
        {"unknown info header size",
         [] {
             Bytes b = bmp({});
             // Byte 14 is the low byte of the info header's size, so 40 becomes 41, a size that no
             // known header has.
             b[14] = 41;
             return b;
         }(),
         ImageNotDecoded, broken},
        {"zero width", bmp({.width = 0}), ImageNotDecoded, broken},
        {"zero height", bmp({.height = 0}), ImageNotDecoded, broken},
        {"two planes", bmp({.planes = 2}), ImageNotDecoded, broken},
        {"pixels inside the header",
         [] {
             Bytes b = bmp({});
             // Byte 10 is the low byte of the pixel offset. It moves from 54 to 20, which lies
             // inside the info header.
             b[10] = 20;
             return b;
         }(),
         ImageNotDecoded, broken},
        {"7 bits per pixel", bmp({.bits = 7, .pixels = false}), ImageNotDecoded, broken},
        {"8-bit palette BMP", bmp({.bits = 8, .colours_used = 256, .pixels = false}), ImageUnsupportedDepth,
         depth},
        {"32-bit BMP", bmp({.bits = 32, .pixels = false}), ImageUnsupportedDepth, depth},
        {"RLE8 BMP", bmp({.bits = 8, .compression = 1, .pixels = false}), ImageUnsupportedDepth, depth},
        {"compressed 24-bit BMP", bmp({.compression = 4}), ImageNotDecoded,
         "Error loading image: compressed BMP pixels"},
        {"truncated 24-bit BMP", truncated_bmp, ImageNotDecoded, truncated},
        {"54-byte BMP of 30000 x 30000", bmp({.width = 30000, .height = 30000, .pixels = false}),
         ImageNotDecoded, truncated},
        {"54-byte BMP of 20000 x -20000", bmp({.width = 20000, .height = -20000, .pixels = false}),
         ImageNotDecoded, truncated},
        {"OS/2 BMP of 38036 x 38036",
         bmp({.info_size = 12, .width = 38036, .height = 38036, .pixels = false}), ImageNotDecoded,
         truncated},
        {"BMP of 100000 x 100000", bmp({.width = 100000, .height = 100000, .pixels = false}), ImageTooLarge,
         "Error! Image of 100000 x 100000 pixels is too large to analyse."},
        {"BMP of the lowest height", bmp({.width = 1, .height = INT32_MIN, .pixels = false}), ImageTooLarge,
         "Error! Image of 1 x 2147483648 pixels is too large to analyse."},
        {"grey PNG", png(3, 2, PNG_COLOR_TYPE_GRAY), ImageUnsupportedDepth, depth},
        {"grey and alpha PNG", png(3, 2, PNG_COLOR_TYPE_GRAY_ALPHA), ImageUnsupportedDepth, depth},
        {"RGBA PNG", png(3, 2, PNG_COLOR_TYPE_RGB_ALPHA), ImageUnsupportedDepth, depth},
        {"palette PNG", png(3, 2, PNG_COLOR_TYPE_PALETTE), ImageUnsupportedDepth, depth},
        {"16-bit RGB PNG", png(3, 2, PNG_COLOR_TYPE_RGB, 16), ImageUnsupportedDepth, depth},
        {"PNG of 100000 x 100000", png_header_only(100000, 100000), ImageTooLarge,
         "Error! Image of 100000 x 100000 pixels is too large to analyse."},
        {"small PNG of 40000 x 40000", png_header_only(40000, 40000), ImageNotDecoded, truncated},
        {"PNG of 200 x 200 without its pixels", png_header_only(200, 200), ImageNotDecoded,
         "Error loading image: Not enough image data"},
        {"truncated PNG", truncated_png, ImageNotDecoded, truncated},
        {"PNG with a damaged header", damaged_png, ImageNotDecoded, "Error loading image: IHDR: CRC error"},
    };
    for (const Case& c : cases) {
        RgbImage image;
        // Starting from 0 would not show whether the decoder had cleared the width or left it
        // untouched.
        image.width = 77; // a refusal leaves the output alone
        std::string error;
        EXPECT_EQ(decode(c.bytes, image, error), c.result) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(image.width, 77) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
}

// ------------------------------------------------------------------ files

TEST_F(ImageFileTest, AcceptedImageReplacesTheHeldOneAndIsLogged) {
    // Something must be held already, so that the test sees a replacement and not a first load.
    load_previous();
    const std::string file = write("next.png", png(4, 2, PNG_COLOR_TYPE_RGB));
    // Created after the first load, so it holds the lines of the second one alone.
    CaptureLog log;
    ASSERT_EQ(load_input_image(file.c_str(), input_image, board), ImageLoaded);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Reading image:", file, "Image pixel dimensions: 4 wide x 2 high"}));
    EXPECT_EQ(input_image.pixels, expected_rgb(4, 2));
    // The new picture has its own pixels, so the record must follow to them, together with the
    // three sizes below.
    EXPECT_EQ(board.input_pixels, input_image.pixels.data());
    EXPECT_EQ(board.grid.image_width, 4);
    EXPECT_EQ(board.grid.image_height, 2);
    EXPECT_EQ(board.grid.image_depth, 3);

    struct Probe {
        int x, y, result;
    };
    // (3, 1) is the last pixel of the 4 x 2 picture; (4, 0) and (0, 2) lie one past its edges.
    // With no check of x by itself, (4, 0) would quietly return the first pixel of the next row.
    for (const Probe& p : {Probe{0, 0, 0}, Probe{3, 1, 0}, Probe{4, 0, -1}, Probe{-1, 0, -1}, Probe{0, 2, -1},
                           Probe{0, -1, -1}}) {
        // Values the lookup must leave as they are when the point lies outside.
        unsigned char r = 201, g = 202, b = 203;
        EXPECT_EQ(read_input_pixel(input_image, board, p.x, p.y, &r, &g, &b), p.result) << p.x << "," << p.y;
        const bool inside = p.result == 0;
        EXPECT_EQ(r, inside ? sample(p.x, p.y, 0) : 201) << p.x << "," << p.y;
        EXPECT_EQ(b, inside ? sample(p.x, p.y, 2) : 203) << p.x << "," << p.y;
    }
}

TEST_F(ImageFileTest, AFailedLoadChangesNothing) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        // False for a file that cannot be opened: the error is then the one line logged, with no
        // reading lines before it.
        bool reading_logged;
    };
    const Case cases[] = {
        {"notes.png", text("not an image"), ImageNotDecoded, true},
        {"cut.bmp",
         [] {
             // The last stored row ends in one byte of padding, which a file may lack. Four bytes
             // off, 102 down to 98, also take the last pixel's three and make the picture
             // incomplete.
             Bytes b = bmp({});
             b.pop_back();
             b.pop_back();
             b.pop_back();
             b.pop_back();
             return b;
         }(),
         ImageNotDecoded, true},
        {"grey.png", png(3, 2, PNG_COLOR_TYPE_GRAY), ImageUnsupportedDepth, true},
        {"huge.bmp", bmp({.width = 100000, .height = 100000, .pixels = false}), ImageTooLarge, true},
        {"missing %s %n.bmp", {}, ImageCannotOpen, false},
    };
    for (const Case& c : cases) {
        load_previous();
        // The missing file gets a path but is never written. Its name holds printf directives,
        // which have to appear unchanged in the log.
        const std::string file = c.result == ImageCannotOpen ? path(c.name) : write(c.name, c.bytes);
        CaptureLog log;
        EXPECT_EQ(load_input_image(file.c_str(), input_image, board), c.result) << c.name;
        ASSERT_EQ(log.errors().size(), 1u) << c.name;
        if (c.reading_logged) {
            // Two lines announce the file and its path, and the error is the third, since the
            // log's lines include its errors.
            EXPECT_EQ(log.lines().size(), 3u) << c.name;
            EXPECT_EQ(log.lines()[1], file) << c.name; // a path is text, never a format
        } else {
            EXPECT_EQ(log.lines(), (std::vector<std::string>{"Error! Open " + file +
                                                             " failed: " + std::strerror(ENOENT)}));
        }
        expect_previous_kept(c.name);
    }
}

TEST_F(ImageFileTest, OnlyRegularFilesAreOpened) {
    const std::string fifo = path("pipe.bmp");
    // A FIFO has a name like a picture, but opening one for reading can block until a writer
    // comes, which would hang the program.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Our own end keeps the FIFO open for reading and writing and holds bytes
    // for it, so a loader that opened or read it would still come back.
    const int ours = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(ours, 0);
    const std::string junk(64, 'x');
    // 64 bytes fit into the pipe's buffer, so this write completes without a reader.
    ASSERT_EQ(::write(ours, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    const std::string folder = path("folder.png");
    fs::create_directory(folder);

    struct Case {
        std::string path;
        const char* reason;
    };
    // /dev/null would open and read as an empty file, so it has to be refused for its type and not
    // for its content. A folder gets the system's own text for EISDIR.
    const Case cases[] = {
        {fifo, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {folder, std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        load_previous();
        CaptureLog log;
        EXPECT_EQ(load_input_image(c.path.c_str(), input_image, board), ImageCannotOpen) << c.path;
        // A single line shows that the refusal came before the loader announced that it was
        // reading.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Error! Open " + c.path + " failed: " + c.reason}));
        expect_previous_kept(c.path);
    }
    // Nothing was taken out of the FIFO.
    char back[65] = {};
    // Asks for 65 bytes where 64 are expected, so additional ones would show as well. The
    // descriptor does not block: had the loader emptied the pipe, this would return -1 and not
    // wait.
    EXPECT_EQ(::read(ours, back, sizeof back), static_cast<ssize_t>(junk.size()));
    ::close(ours);
}

// Out of memory is a message, not an abort. A child process with a cap on
// its address space loads a sparse file that holds a 20000 x 20000 picture.
TEST_F(ImageFileTest, RunningOutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves a huge range of addresses for itself, so a cap on the address space
    // would stop it before the decoder gets to its allocation.
    GTEST_SKIP() << "the address sanitizer needs more address space than the cap leaves";
#else
    const std::string file = write("large.bmp", bmp({.width = 20000, .height = 20000, .pixels = false}));
    // Extends the 54 header bytes to the full 1200000054 without storing them. The file has to be
    // long enough, or it would be refused as truncated before any memory is asked for.
    ASSERT_EQ(truncate(file.c_str(), 54 + 20000LL * 60000), 0);
    // The cap cannot be taken back from the test process, and an abort would end the whole run, so
    // both stay in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        // The first number in statm is the size of the process's address space in pages.
        std::ifstream("/proc/self/statm") >> pages;
        // The child inherits the parent's mappings, so the cap is set relative to them. The 256
        // MiB on top serve ordinary allocations but not the 1.2 GB of the picture.
        const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (256 << 20);
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        RgbImage image;
        std::string error;
        const int result = decode_image_file(file.c_str(), image, error);
        const bool reported = result == ImageOutOfMemory &&
                              error == "Error! Not enough memory to load an image of 20000 x 20000 pixels.";
        // Leaves at once, without destructors or exit handlers: the child would otherwise flush
        // output copied from the parent and run the test program's cleanup a second time.
        _exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells the failures apart: an exception that nobody caught ends the child by a signal, while
    // a wrong result or message ends it with status 1.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

} // namespace
