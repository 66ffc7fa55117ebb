/*
 * Writes data and PNG files into a temporary directory and reads them back. A data file is
 * compared as text with the interior of a field that has a one-cell border. A PNG is decoded with
 * libpng for its pixels, and its chunks are walked separately to check the container. The return
 * values are pinned as well: 0 for success, -1 from the data writer for arguments that leave
 * nothing to write, and an error number when opening or writing fails.
 */
#include "imaging/result_files.h"
#include "support/file_test_support.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A grid_width x grid_height field whose border cells hold 999 (never written)
// and whose interior is filled row by row from values.
std::vector<double> bordered_field(int grid_width, int grid_height, const std::vector<double>& values) {
    // A border value that leaked into the output would show up as 999.000000 and break the text
    // comparison.
    std::vector<double> field(static_cast<std::size_t>(grid_width * grid_height), 999.0);
    std::size_t next = 0;
    // The interior runs from index 1 to size - 2, so a 5 x 4 grid takes 3 x 2 = 6 values. A list
    // that is too short makes at() throw.
    for (int r = 1; r <= grid_height - 2; ++r)
        for (int c = 1; c <= grid_width - 2; ++c)
            field[static_cast<std::size_t>(r * grid_width + c)] = values.at(next++);
    return field;
}

// Each char passes through uint8_t first: where char is signed, a byte of 0x80 or more would
// otherwise spread its sign over the higher bytes. The caller must make sure that four bytes exist
// from at on.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// Chunk types of a PNG file in order (empty if the signature is wrong).
std::vector<std::string> png_chunks(const std::string& bytes) {
    std::vector<std::string> chunks;
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return chunks;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the step of 12 +
    // length. The 13 data bytes of IHDR at offset 8 put the next chunk at 33. The loop condition
    // keeps the length and type inside the string.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = big_endian(bytes, at);
        chunks.push_back(bytes.substr(at + 4, 4));
        at += 12 + length;
    }
    return chunks;
}

// Decodes a PNG as 8-bit RGB with libpng.
bool read_png_rgb(const std::string& path, int& width, int& height, std::vector<unsigned char>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format has to be set between the two libpng calls: reading the header fills it in from
    // the file, and PNG_IMAGE_SIZE depends on it. A 3 x 2 picture as RGB needs 18 bytes.
    image.format = PNG_FORMAT_RGB;
    pixels.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

} // namespace

TEST(DataFile, WritesTheInteriorOfA3x2ImageByteForByte) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto field = bordered_field(5, 4, {0.5, 1.25, 2, 3.000001, 4.5, 0});
    const std::string path = dir.file("current.dat");
    // The sizes passed are those of the grid, border included, while the file holds only the 3 x 2
    // interior.
    ASSERT_EQ(write_data_file(path.c_str(), field.data(), 5, 4), 0);
    EXPECT_EQ(read_file(path), "0.500000 1.250000 2.000000\n3.000001 4.500000 0.000000\n");
}

TEST(DataFile, WritesNegativeAndLargeValuesInFixedNotation) {
    struct Case {
        double value;
        const char* text;
    };
    // With six significant digits instead of six decimals, the values from 1e6 up would be rounded
    // or get an exponent. 1e20 is exact as a double, so all its digits can be compared.
    const Case cases[] = {
        {-0.25, "-0.250000"},
        {-1234.5, "-1234.500000"},
        {1e6, "1000000.000000"},
        {12345678.125, "12345678.125000"},
        {1e20, "100000000000000000000.000000"},
        {-3e7, "-30000000.000000"},
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("values.dat");
    for (const Case& c : cases) {
        // A 3 x 3 grid has a single interior cell. The path is the same for each case, so a write
        // must also replace the text of the one before.
        const auto field = bordered_field(3, 3, {c.value});
        ASSERT_EQ(write_data_file(path.c_str(), field.data(), 3, 3), 0);
        EXPECT_EQ(read_file(path), std::string(c.text) + "\n");
    }
}

TEST(DataFile, UsesTheDecimalCommaOfTheLocale) {
    CommaLocale locale;
    REQUIRE_COMMA_LOCALE(locale);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto field = bordered_field(4, 3, {0.5, -1.25});
    const std::string path = dir.file("comma.dat");
    ASSERT_EQ(write_data_file(path.c_str(), field.data(), 4, 3), 0);
    EXPECT_EQ(read_file(path), "0,500000 -1,250000\n");
}

TEST(DataFile, NothingToWriteCreatesNoFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("none.dat");
    // Each call below spoils one argument and keeps the others valid, so every refusal is tested
    // on its own.
    const auto field = bordered_field(5, 4, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(write_data_file(nullptr, field.data(), 5, 4), -1);
    EXPECT_EQ(write_data_file(path.c_str(), nullptr, 5, 4), -1);
    EXPECT_EQ(write_data_file(path.c_str(), field.data(), 0, 4), -1);
    EXPECT_EQ(write_data_file(path.c_str(), field.data(), 5, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PngFile, ReadsBackAsTheSamePixels) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    struct Case {
        int width, height;
    };
    // Rows of 3, 9 and 51 bytes are not multiples of four, so padding added to the rows would
    // shift the pixels and be noticed.
    for (const Case size : {Case{1, 1}, Case{3, 2}, Case{17, 5}}) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(size.width * size.height * 3));
        // 37 is odd, so the bytes repeat only after 256 steps. The largest picture has 17 x 5 x 3
        // = 255 bytes, all different, which exposes swapped channels or rows.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::string path = dir.file("picture.png");
        ASSERT_EQ(write_png_file(path.c_str(), pixels.data(), size.width, size.height), 0);

        int width = 0, height = 0;
        std::vector<unsigned char> decoded;
        ASSERT_TRUE(read_png_rgb(path, width, height, decoded)) << size.width << "x" << size.height;
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
        EXPECT_EQ(decoded, pixels);

        // IHDR: 8-bit RGB, no interlace; no chunks besides IHDR, IDAT and IEND.
        const std::string bytes = read_file(path);
        // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. Its data starts at offset
        // 16, which puts the bit depth at 24, the colour type at 25 and the interlace method at
        // 28.
        ASSERT_GE(bytes.size(), 33u);
        EXPECT_EQ(bytes[24], 8);
        EXPECT_EQ(bytes[25], 2);
        EXPECT_EQ(bytes[28], 0);
        const auto chunks = png_chunks(bytes);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front(), "IHDR");
        EXPECT_EQ(chunks.back(), "IEND");
        // The compressed data may be split over several IDAT chunks, so their number is left open.
        for (std::size_t i = 1; i + 1 < chunks.size(); ++i)
            EXPECT_EQ(chunks[i], "IDAT");
    }
}

TEST(PngFile, EmptyPictureIsAFailureAndTouchesNoFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("empty.png");
    // The file exists beforehand: a writer that opened it before checking its arguments would
    // truncate it and lose this text.
    write_text_file(path, "kept");
    const unsigned char pixel[3] = {1, 2, 3};
    EXPECT_NE(write_png_file(path.c_str(), pixel, 0, 1), 0);
    EXPECT_NE(write_png_file(path.c_str(), pixel, 1, 0), 0);
    EXPECT_NE(write_png_file(path.c_str(), nullptr, 1, 1), 0);
    EXPECT_NE(write_png_file(nullptr, pixel, 1, 1), 0);
    EXPECT_EQ(read_file(path), "kept");
}

TEST(PngFile, LibraryErrorWithoutErrnoIsStillAFailure) {
    // Wider than libpng accepts: it fails inside the header, where the C
    // library sets no error number.
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // One more than libpng's default width limit of 1000000.
    const int width = 1000001;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * 3);
    const std::string path = dir.file("wide.png");
    // Cleared so that an error number left by an earlier call cannot pass for this failure.
    // Returning the unset errno, 0, would read as success, so EIO is expected.
    errno = 0;
    EXPECT_EQ(write_png_file(path.c_str(), pixels.data(), width, 1), EIO);
}

TEST(PngFile, ExtensionIsAddedUnlessItIsExactlyPng) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The match is case-sensitive and looks only at the end of the name, so both "Result.PNG" and
    // "out.png.bak" get the extension added.
    const Case cases[] = {
        {"Result.png", "Result.png"},       {"Result.PNG", "Result.PNG.png"},
        {"Result", "Result.png"},           {"a.b/c", "a.b/c.png"},
        {"plane.bmp", "plane.bmp.png"},     {"/home/user/out.png", "/home/user/out.png"},
        {"out.png.bak", "out.png.bak.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(png_file_name(c.chosen), c.written) << c.chosen;
}

TEST(FileWriters, ReportTheErrorOfAFailedOpenOrWrite) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto field = bordered_field(3, 3, {1});
    const unsigned char pixel[3] = {1, 2, 3};

    // The parent directory does not exist. These checks stand before the skip, so they also run
    // where there is no /dev/full.
    const std::string missing = dir.file("missing/out");
    EXPECT_EQ(write_data_file(missing.c_str(), field.data(), 3, 3), ENOENT);
    EXPECT_EQ(write_png_file(missing.c_str(), pixel, 1, 1), ENOENT);

    // A full device accepts the open and fails the writes.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // With buffered output, so few bytes may reach the device only at a flush or at the close, so
    // the result of those steps counts too.
    EXPECT_EQ(write_data_file("/dev/full", field.data(), 3, 3), ENOSPC);
    EXPECT_EQ(write_png_file("/dev/full", pixel, 1, 1), ENOSPC);
}
