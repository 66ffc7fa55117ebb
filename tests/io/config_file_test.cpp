/*
 * Checks the settings file in both directions, by its exact text and by the fields read back. The
 * format is positional: twelve lines hold one value each, and the line number alone decides which
 * field is filled. Reads start from a record filled with -7, which tells fields set by a line from
 * those left alone, while present[] says which lines were there. Both functions return 0 on
 * success and -1 for a null path; a read that cannot open its file returns the error number.
 */
#include "io/files.h"
#include "file_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

// All twelve values differ, so two lines swapped by the writer or the reader cannot go unnoticed.
ConfigValues sample_values() {
    ConfigValues v{};
    v.voltage = 1.5;
    v.conductivity[0] = 58.0046;
    v.conductivity[1] = 5.96;
    v.conductivity[2] = 0.25;
    v.conductivity[3] = 37.7;
    v.thickness_index = 3;
    v.threads = 4;
    v.max_iterations = 100000;
    v.cutoff = 1e-16;
    v.colormap_index = 2;
    v.pixel_x = 25.4;
    v.pixel_y = 12.5;
    return v;
}

// Values that no file line gives, to see which fields a read leaves alone.
ConfigValues untouched_values() {
    ConfigValues v{};
    // -7 stands in none of the files read here, and it differs from the 0 that a line without a
    // number gives.
    v.voltage = -7;
    for (double& c : v.conductivity) c = -7;
    v.thickness_index = -7;
    v.threads = -7;
    v.max_iterations = -7;
    v.cutoff = -7;
    v.colormap_index = -7;
    v.pixel_x = -7;
    v.pixel_y = -7;
    return v;
}

// Doubles are compared exactly: the sample values have so few digits that their text reads back as
// the same double. The present flags are checked on the record read only, because the written one
// never had them set here.
void expect_same_values(const ConfigValues& read, const ConfigValues& written) {
    EXPECT_EQ(read.voltage, written.voltage);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read.conductivity[i], written.conductivity[i]) << "material " << i + 1;
    EXPECT_EQ(read.thickness_index, written.thickness_index);
    EXPECT_EQ(read.threads, written.threads);
    EXPECT_EQ(read.max_iterations, written.max_iterations);
    EXPECT_EQ(read.cutoff, written.cutoff);
    EXPECT_EQ(read.colormap_index, written.colormap_index);
    EXPECT_EQ(read.pixel_x, written.pixel_x);
    EXPECT_EQ(read.pixel_y, written.pixel_y);
    for (int i = 0; i < config_line_count; ++i) EXPECT_TRUE(read.present[i]) << "line " << i + 1;
}

} // namespace

TEST(ConfigFile, WritesTwelveLinesWithoutAFinalLineEndAndReadsThemBack) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("settings.cfg");
    const ConfigValues written = sample_values();
    ASSERT_EQ(write_config_file(path.c_str(), written), 0);
    // The text pins the order: voltage, four conductivities, thickness index, threads, iterations,
    // cutoff, colormap index and the two pixel sizes.
    EXPECT_EQ(read_file(path), "1.5\n58.0046\n5.96\n0.25\n37.7\n3\n4\n100000\n1e-16\n2\n25.4\n12.5");

    ConfigValues read = untouched_values();
    ASSERT_EQ(read_config_file(path.c_str(), read), 0);
    expect_same_values(read, written);
}

TEST(ConfigFile, CommaLocaleRoundTrip) {
    CommaLocale locale;
    REQUIRE_COMMA_LOCALE(locale);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("komma.cfg");
    const ConfigValues written = sample_values();
    ASSERT_EQ(write_config_file(path.c_str(), written), 0);
    // Only the decimal sign changes with the locale; 1e-16 and the whole numbers stay as they are.
    // Reading happens under the same locale, so "1,5" has to come back as 1.5 and not stop at 1.
    EXPECT_EQ(read_file(path), "1,5\n58,0046\n5,96\n0,25\n37,7\n3\n4\n100000\n1e-16\n2\n25,4\n12,5");
    ConfigValues read = untouched_values();
    ASSERT_EQ(read_config_file(path.c_str(), read), 0);
    expect_same_values(read, written);
}

TEST(ConfigFile, CountsAreTruncatedTowardZeroAndNeverOverflow) {
    struct Case {
        double threads;
        double max_iterations;
        const char* lines; // lines 7 and 8 as written
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both counts are doubles in the record but whole numbers in the file. Values beyond int stop
    // at its ends, so 1e300 becomes 2147483647, and NaN becomes 0. A plain cast of such values to
    // int would be undefined behaviour.
    const Case cases[] = {
        {4.9, 2500.99, "4\n2500"},
        {-3.7, -0.5, "-3\n0"},
        {nan, 1e300, "0\n2147483647"},
        {inf, -inf, "2147483647\n-2147483648"},
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("counts.cfg");
    for (const Case& c : cases) {
        ConfigValues v = sample_values();
        v.threads = c.threads;
        v.max_iterations = c.max_iterations;
        ASSERT_EQ(write_config_file(path.c_str(), v), 0);
        EXPECT_NE(read_file(path).find(std::string("\n3\n") + c.lines + "\n1e-16\n"), std::string::npos)
            << read_file(path);
    }
}

TEST(ConfigFile, ReadsEachLineAsItStands) {
    struct Case {
        const char* name;
        const char* text;
        int thickness;
        double threads;
        double max_iterations;
        int colormap;
        double pixel_y;
    };
    // A number counts only at the start of its line: "2.5um" gives 2.5, but "x9" gives 0 and still
    // marks the line as present. Nothing is limited to what the widgets offer, and a thread count
    // of 8.5 keeps its fraction on reading. In the last case 4294967299 is 2^32 + 3, which would
    // wrap to 3 in a 32-bit int; the index stops at INT_MAX instead.
    const Case cases[] = {
        {"values beyond the widget ranges", "1\n1\n1\n1\n1\n20\n32\n5\n1\n7\n1\n1", 20, 32, 5, 7, 1},
        {"no chosen item", "1\n1\n1\n1\n1\n-1\n1\n5\n1\n-1\n1\n1", -1, 1, 5, -1, 1},
        {"lines without a number", "1\n1\n1\n1\n1\nabc\n\nx9\n1\n?\n1\nnone", 0, 0, 0, 0, 0},
        {"carriage returns and trailing text", "1\r\n1\r\n1\r\n1\r\n1\r\n4 oz\r\n8.5\r\n2e3\r\n1\r\n3\r\n1\r\n2.5um\r\n", 4,
         8.5, 2000, 3, 2.5},
        {"more than twelve lines", "1\n1\n1\n1\n1\n2\n3\n4\n1\n1\n1\n6\n99\n99\n", 2, 3, 4, 1, 6},
        {"an index too large for int", "1\n1\n1\n1\n1\n4294967299\n1\n1\n1\n-4294967296\n1\n1", INT_MAX, 1, 1,
         INT_MIN, 1},
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("typed.cfg");
    for (const Case& c : cases) {
        write_text_file(path, c.text);
        ConfigValues v = untouched_values();
        ASSERT_EQ(read_config_file(path.c_str(), v), 0) << c.name;
        EXPECT_EQ(v.thickness_index, c.thickness) << c.name;
        EXPECT_EQ(v.threads, c.threads) << c.name;
        EXPECT_EQ(v.max_iterations, c.max_iterations) << c.name;
        EXPECT_EQ(v.colormap_index, c.colormap) << c.name;
        EXPECT_EQ(v.pixel_y, c.pixel_y) << c.name;
        for (int i = 0; i < config_line_count; ++i) EXPECT_TRUE(v.present[i]) << c.name << ", line " << i + 1;
    }
}

TEST(ConfigFile, MissingLinesLeaveTheirFieldsAlone) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("short.cfg");
    for (const int lines : {0, 1, 7, 11}) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += "5\n";
        // Calling pop_back on an empty string is undefined, hence the test for the case of 0
        // lines.
        if (!text.empty()) text.pop_back(); // the last line without its line end, as the writer leaves it
        write_text_file(path, text);
        ConfigValues v = untouched_values();
        ASSERT_EQ(read_config_file(path.c_str(), v), 0);
        for (int i = 0; i < config_line_count; ++i) EXPECT_EQ(v.present[i], i < lines) << lines << " lines, line " << i + 1;
        EXPECT_EQ(v.voltage, lines > 0 ? 5 : -7);
        EXPECT_EQ(v.threads, lines > 6 ? 5 : -7);
        EXPECT_EQ(v.max_iterations, lines > 7 ? 5 : -7);
        EXPECT_EQ(v.colormap_index, lines > 9 ? 5 : -7);
        EXPECT_EQ(v.pixel_y, -7);
    }
}

TEST(ConfigFile, AnOverlongLineIsOneLine) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("long.cfg");
    // The first line is 3003 characters long and still means 2.5. If its tail were taken for a
    // second line, conductivity[0] would get 0 instead of 7 and each later value would land one
    // field too far.
    write_text_file(path, "2.5" + std::string(3000, '0') + "\n7\n1\n1\n1\n4\n1\n1\n1\n1\n1\n1");
    ConfigValues v = untouched_values();
    ASSERT_EQ(read_config_file(path.c_str(), v), 0);
    EXPECT_EQ(v.voltage, 2.5);
    EXPECT_EQ(v.conductivity[0], 7);
    EXPECT_EQ(v.thickness_index, 4);
    EXPECT_TRUE(v.present[config_line_count - 1]);
}

TEST(ConfigFile, AFileThatCannotBeOpenedChangesNothing) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // The same record goes through all the calls, so the two checks at the end cover both failed
    // reads.
    ConfigValues v = untouched_values();
    EXPECT_EQ(read_config_file(dir.file("no such.cfg").c_str(), v), ENOENT);
    EXPECT_EQ(read_config_file(nullptr, v), -1);
    EXPECT_EQ(write_config_file(nullptr, v), -1);
    EXPECT_EQ(v.voltage, -7);
    EXPECT_EQ(v.thickness_index, -7);
}
