// The configuration file: what is written, what is accepted, and that
// anything else is refused as a whole with the first bad line named.
#include "settings/configuration.h"

#include "support/config_fixtures.h"
#include "support/file_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The same twelve values, in file order, as the lines in sample_with_line; the two must be changed
// together, because tests compare results from one with the other.
ConfigurationValues sample_values() {
    ConfigurationValues v{};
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

// Values that no accepted file gives, to see that a refusal leaves them alone.
ConfigurationValues untouched_values() {
    ConfigurationValues v{};
    v.voltage = -7;
    for (double& c : v.conductivity)
        c = -7;
    // An index of -1 would not do here, as it is an accepted value meaning that no item is chosen.
    v.thickness_index = -7;
    v.threads = -7;
    v.max_iterations = -7;
    v.cutoff = -7;
    v.colormap_index = -7;
    v.pixel_x = -7;
    v.pixel_y = -7;
    return v;
}

// Compares doubles exactly, so a round trip passes only if the written text restores the very same
// number. EXPECT_ lets one run report all the fields that differ.
void expect_same_values(const ConfigurationValues& read, const ConfigurationValues& written) {
    EXPECT_EQ(read.voltage, written.voltage);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read.conductivity[i], written.conductivity[i]) << "material " << i + 1;
    EXPECT_EQ(read.thickness_index, written.thickness_index);
    EXPECT_EQ(read.threads, written.threads);
    EXPECT_EQ(read.max_iterations, written.max_iterations);
    EXPECT_EQ(read.cutoff, written.cutoff);
    EXPECT_EQ(read.colormap_index, written.colormap_index);
    EXPECT_EQ(read.pixel_x, written.pixel_x);
    EXPECT_EQ(read.pixel_y, written.pixel_y);
}

void expect_untouched(const ConfigurationValues& v) {
    expect_same_values(v, untouched_values());
}

// The sample's twelve lines with line `line` (1-based) replaced.
std::string sample_with_line(int line, const std::string& text) {
    // The line number must be 1 to 12, as it indexes this array directly. The replacement may be
    // empty, which leaves a blank line in its place.
    std::string lines[] = {"1.5", "58.0046", "5.96",  "0.25", "37.7", "3",
                           "4",   "100000",  "1e-16", "2",    "25.4", "12.5"};
    lines[line - 1] = text;
    std::string file;
    // The twelfth line gets no line end, as in a written file; cases that want something after it
    // append their own.
    for (int i = 0; i < configuration_line_count; ++i)
        file += lines[i] + (i < 11 ? "\n" : "");
    return file;
}

struct Parsed {
    int result;
    ConfigurationValues values;
    std::string error;
};

Parsed parse(const std::string& text) {
    // The start values show what the parser left alone: on a refusal the numbers must still be the
    // untouched ones, and "(none)" remains if no message was set.
    Parsed p{0, untouched_values(), "(none)"};
    // The length is passed along, so a text may contain NUL bytes and is not cut at the first one.
    p.result = parse_configuration(text.data(), text.size(), p.values, p.error);
    return p;
}

} // namespace

TEST(ConfigurationFile, WritesTwelveLinesWithoutAFinalLineEndAndReadsThemBack) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("settings.cfg");
    const ConfigurationValues written = sample_values();
    ASSERT_EQ(write_configuration_file(path.c_str(), written), 0);
    // Counts and indexes appear without a fraction, and the file ends right after the last digit.
    EXPECT_EQ(read_file(path), "1.5\n58.0046\n5.96\n0.25\n37.7\n3\n4\n100000\n1e-16\n2\n25.4\n12.5");

    // Starting from other values proves that all the fields come from the file, not from what the
    // structure held before.
    ConfigurationValues read = untouched_values();
    std::string error = "(none)";
    ASSERT_EQ(read_configuration_file(path.c_str(), read, error), ConfigurationRead) << error;
    expect_same_values(read, written);
    // A successful read does not touch the message, so callers have to go by the result.
    EXPECT_EQ(error, "(none)");
}

TEST(ConfigurationFile, CommaLocaleRoundTripAndAPointFileIsRefusedThere) {
    CommaLocale locale;
    REQUIRE_COMMA_LOCALE(locale);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("komma.cfg");
    const ConfigurationValues written = sample_values();
    ASSERT_EQ(write_configuration_file(path.c_str(), written), 0);
    // Only the decimal sign changes with the locale; whole numbers and 1e-16 look the same as
    // before.
    EXPECT_EQ(read_file(path), "1,5\n58,0046\n5,96\n0,25\n37,7\n3\n4\n100000\n1e-16\n2\n25,4\n12,5");
    ConfigurationValues read = untouched_values();
    std::string error;
    ASSERT_EQ(read_configuration_file(path.c_str(), read, error), ConfigurationRead) << error;
    expect_same_values(read, written);

    // A file of another locale would lose its fractions; it is refused instead.
    const Parsed point = parse(sample_with_line(1, "1.5"));
    // The parsed text is the unchanged sample. Its first line already has a point, so that is the
    // line named.
    EXPECT_EQ(point.result, -1);
    EXPECT_EQ(point.error, "line 1 (source voltage): \"1.5\" is not a number");
}

TEST(ConfigurationFile, CountsAreTruncatedTowardZeroAndNeverOverflow) {
    struct Case {
        double threads;
        double max_iterations;
        const char* lines; // lines 7 and 8 as written
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both counts are doubles in the structure but whole numbers in the file. 4.9 becomes 4, -0.5
    // becomes a plain 0, NaN becomes 0, and what lies beyond int stops at its nearest limit. The
    // writer does not check for usable values: the 0 threads written for NaN would be refused on
    // reading.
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
        ConfigurationValues v = sample_values();
        v.threads = c.threads;
        v.max_iterations = c.max_iterations;
        ASSERT_EQ(write_configuration_file(path.c_str(), v), 0);
        EXPECT_NE(read_file(path).find(std::string("\n3\n") + c.lines + "\n1e-16\n"), std::string::npos)
            << read_file(path);
    }
}

TEST(ConfigurationFile, AcceptsEveryUsableSpellingOfTwelveNumbers) {
    // The rows sit on the edges of what is accepted: 10 and 4 are the highest indexes, 0.001 and
    // 10000 the limits of a pixel size. Counts may be spelled 1e5 or 2e3 as long as the value is
    // whole. The cutoff may be as small as 5e-324, while a conductivity that small is refused in
    // the next test.
    const struct {
        const char* name;
        std::string text;
        int thickness, colormap;
        double threads, max_iterations, pixel_y;
    } cases[] = {
        {"as written", sample_with_line(12, "12.5"), 3, 2, 4, 100000, 12.5},
        {"no item chosen", "1.5\n58\n5.96\n0.25\n37.7\n-1\n4\n1e5\n1e-16\n-1\n25.4\n3", -1, -1, 4, 100000, 3},
        {"line ends of Windows and blanks around the numbers",
         "1.5\r\n58\r\n 5.96\r\n0.25\t\r\n37.7\r\n10\r\n32\r\n2e3\r\n1e-16\r\n4\r\n25.4\r\n0.001\r\n", 10, 4,
         32, 2000, 0.001},
        {"blank lines after the twelfth", sample_with_line(12, "10000") + "\n\n  \n", 3, 2, 4, 100000, 10000},
        {"counts beyond the window's ranges", sample_with_line(8, "99999999"), 3, 2, 4, 99999999, 12.5},
        {"the smallest cutoff there is", sample_with_line(9, "5e-324"), 3, 2, 4, 100000, 12.5},
        {"a negative source voltage", sample_with_line(1, "-5"), 3, 2, 4, 100000, 12.5},
        {"an unused material of conductivity 0", sample_with_line(5, "0"), 3, 2, 4, 100000, 12.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.text);
        // Ends the test at the first refused text, since its values would still be the untouched
        // ones and the checks below would say nothing.
        ASSERT_EQ(p.result, 0) << p.error;
        EXPECT_EQ(p.values.thickness_index, c.thickness);
        EXPECT_EQ(p.values.colormap_index, c.colormap);
        EXPECT_EQ(p.values.threads, c.threads);
        EXPECT_EQ(p.values.max_iterations, c.max_iterations);
        EXPECT_EQ(p.values.pixel_y, c.pixel_y);
    }
}

TEST(ConfigurationFile, RefusesAnyOtherTextNamingTheFirstBadLine) {
    std::string with_nul = sample_with_line(3, "5.96");
    with_nul[with_nul.find("5.96") + 1] = '\0';
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"an empty file", "", "line 1 (source voltage) is missing: the file is empty"},
        {"no number", sample_with_line(2, "copper"),
         "line 2 (material 1 conductivity): \"copper\" is not a number"},
        {"an empty line", sample_with_line(4, ""), "line 4 (material 3 conductivity): \"\" is not a number"},
        {"text after the number", sample_with_line(6, "4 oz"),
         "line 6 (layer thickness): \"4 oz\" is not a number"},
        {"a NUL inside a number", with_nul, "line 3 (material 2 conductivity): \"5?96\" is not a number"},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "line 1 (source voltage): \"?PNG\" is not a number"},
        {"an overlong line", sample_with_line(1, "2.5" + std::string(3000, '0')),
         "line 1 (source voltage) is longer than 255 characters"},
        {"voltage 0", sample_with_line(1, "0"), "line 1 (source voltage): \"0\" is not a voltage other than 0"},
        {"voltage not a number", sample_with_line(1, "nan"),
         "line 1 (source voltage): \"nan\" is not a voltage other than 0"},
        {"negative conductivity", sample_with_line(5, "-1"),
         "line 5 (material 4 conductivity): \"-1\" is not a conductivity of 0 or above"},
        {"infinite conductivity", sample_with_line(2, "1e999"),
         "line 2 (material 1 conductivity): \"1e999\" is not a conductivity of 0 or above"},
        {"subnormal conductivity", sample_with_line(3, "1e-320"),
         "line 3 (material 2 conductivity): \"1e-320\" is not a conductivity of 0 or above"},
        {"thickness beyond the menu", sample_with_line(6, "11"),
         "line 6 (layer thickness): \"11\" is not a copper weight index 0 to 10 (or -1 for none)"},
        {"threads 0", sample_with_line(7, "0"),
         "line 7 (threads): \"0\" is not a whole number of threads of at least 1"},
        {"fractional threads", sample_with_line(7, "8.5"),
         "line 7 (threads): \"8.5\" is not a whole number of threads of at least 1"},
        {"threads beyond int", sample_with_line(7, "1e300"),
         "line 7 (threads): \"1e300\" is not a whole number of threads of at least 1"},
        {"iterations 0", sample_with_line(8, "0"),
         "line 8 (max. iterations): \"0\" is not a whole number of iterations of at least 1"},
        {"cutoff 0", sample_with_line(9, "0"), "line 9 (cutoff): \"0\" is not a cutoff above 0"},
        {"colormap beyond the menu", sample_with_line(10, "5"),
         "line 10 (colormap): \"5\" is not a colormap index 0 to 4 (or -1 for none)"},
        {"pixel width 0", sample_with_line(11, "0"),
         "line 11 (pixel width): \"0\" is not a pixel size of at least 0.001 and at most 10000"},
        {"pixel height 1e-300", sample_with_line(12, "1e-300"),
         "line 12 (pixel height): \"1e-300\" is not a pixel size of at least 0.001 and at most 10000"},
        {"a thirteenth line", sample_with_line(12, "12.5") + "\n\n99",
         "line 14: a configuration file has only 12 lines"},
        {"a long line shown cut", sample_with_line(1, std::string(60, 'x')),
         "line 1 (source voltage): \"" + std::string(40, 'x') + "...\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.error, c.error);
        // A refusal on a late line must not leave the values of the earlier good lines behind.
        expect_untouched(p.values);
    }
    // These texts come from the shared fixtures, each with the reason it should be refused for.
    for (const RefusedConfiguration& c : refused_configurations()) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.error, c.reason);
    }
    // The counterpart to the refused fixtures: the valid text they share a header with has to be
    // accepted.
    EXPECT_EQ(parse(valid_configuration_text()).result, 0);
}

TEST(ConfigurationFile, AFileIsReadWhollyOrNotAtAll) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("board.cfg");
    // The saved log is longer than 4096 bytes, yet its bad line is reported, so a line error comes
    // before the length. In the last case the extra bytes are blank lines, which are accepted in a
    // short file, so the size alone causes the refusal.
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"a saved log", refused_configurations()[0].text + std::string(8000, '-'),
         refused_configurations()[0].reason},
        {"a truncated file", "1.5\n58.0046\n5.96\n0.25\n37.7\n3\n4\n100000\n1e-16\n2\n25.4",
         "line 12 (pixel height) is missing: the file ends after line 11"},
        {"twelve good lines and more than a configuration's bytes after them",
         sample_with_line(12, "12.5") + std::string(max_configuration_bytes, '\n'),
         "the file is longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text_file(path, c.text);
        ConfigurationValues v = untouched_values();
        std::string error;
        EXPECT_EQ(read_configuration_file(path.c_str(), v, error), ConfigurationRefused);
        // The file reader puts its own prefix and the path in front of the reason that
        // parse_configuration gives for the same text.
        EXPECT_EQ(error, "Error! Configuration file " + path + " refused: " + c.reason);
        expect_untouched(v);
    }
}

TEST(ConfigurationFile, OnlyARegularFileIsOpened) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string fifo = dir.file("pipe.cfg");
    // Creating the pipe does not block; opening it for reading in the ordinary way would wait
    // until a writer appears.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = dir.file("no such.cfg");
    const std::string folder = dir.path().string();
    // A pipe without a writer and an endless device would each hold a reader
    // that waits for data or for the end; both are refused before reading.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {missing, "No such file or directory"},
        {folder, "Is a directory"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ConfigurationValues v = untouched_values();
        std::string error;
        // This result is distinct from ConfigurationRefused, which stands for a file that was
        // opened but whose content was not accepted.
        EXPECT_EQ(read_configuration_file(c.path.c_str(), v, error), ConfigurationCannotOpen);
        EXPECT_EQ(error, "Error! Open " + c.path + " failed: " + c.reason);
        expect_untouched(v);
    }
    ConfigurationValues v = untouched_values();
    std::string error;
    EXPECT_EQ(read_configuration_file(nullptr, v, error), ConfigurationCannotOpen);
    // Without a path there is no fixed text to compare, so this checks just that the message
    // begins with the usual prefix: rfind from position 0 can match nowhere else.
    EXPECT_EQ(error.rfind("Error! ", 0), 0u);
}

TEST(ConfigurationFile, WriteFailuresAreReported) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const ConfigurationValues values = sample_values();
    // A null path gives -1, which cannot be mistaken for an errno value, as those are positive.
    EXPECT_EQ(write_configuration_file(nullptr, values), -1);
    // The folder "missing" does not exist, so the open itself fails and its errno is returned.
    EXPECT_EQ(write_configuration_file(dir.file("missing/out.cfg").c_str(), values), ENOENT);
    // A full device accepts the open and fails the write.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A writer that buffers its output meets this error only when it flushes or closes, so those
    // results count as well as that of the write. The checks above have already run if the test is
    // skipped.
    EXPECT_EQ(write_configuration_file("/dev/full", values), ENOSPC);
}
