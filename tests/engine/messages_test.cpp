/*
 * Drives the logging calls with a CaptureLog alive in each test and checks the captured lines:
 * argument text unaltered, the time line by its shape, the banner line by line.
 */
#include "engine/messages.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <cctype>

#include <omp.h>

#include <string>

TEST(Messages, FormatsEmptyLongAndPercentTexts) {
    CaptureLog log;
    log_message("%s", "");
    // Long enough to show a formatter that cuts its output at a smaller fixed buffer.
    std::string long_text(5000, 'x');
    log_message("%s", long_text.c_str());
    // The path's %s and %d are argument data; formatting the finished text a second time would
    // expand them.
    log_error("Error! Save %s failed: %s", "/tmp/a%sb%d.png", "No such file or directory");
    // The error counts among the lines as well as in errors(), hence three.
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], "");
    EXPECT_EQ(log.lines()[1], long_text);
    EXPECT_EQ(log.errors().at(0), "Error! Save /tmp/a%sb%d.png failed: No such file or directory");
}

TEST(Messages, TimeLineHasAsctimeForm) {
    CaptureLog log;
    log_time();
    ASSERT_EQ(log.lines().size(), 1u);
    // "Time: Tue Dec 15 19:56:10 2026" with the day padded by a space.
    // Each character of the line against its class: A upper case, a lower
    // case, d digit, D the day's first digit or a space, anything else itself.
    const std::string form = "Time: Aaa Aaa Dd dd:dd:dd dddd";
    const std::string& line = log.lines()[0];
    // Equal lengths first, so that line[i] stays in range below; the loop ends at the first
    // mismatch.
    bool matches = line.size() == form.size();
    for (std::size_t i = 0; matches && i < form.size(); ++i) {
        const unsigned char c = line[i];
        switch (form[i]) {
        case 'A':
            matches = std::isupper(c);
            break;
        case 'a':
            matches = std::islower(c);
            break;
        case 'd':
            matches = std::isdigit(c);
            break;
        case 'D':
            // The 5th gives " 5" and the 15th "15"; a zero-padded "05" fails.
            matches = c == ' ' || (c >= '1' && c <= '3');
            break;
        default:
            matches = c == static_cast<unsigned char>(form[i]);
            break;
        }
    }
    EXPECT_TRUE(matches) << line;
}

TEST(Messages, BannerHasEightLinesAndReturnsTheThreadCount) {
    CaptureLog log;
    const int threads = log_banner();
    ASSERT_EQ(log.lines().size(), 8u);
    EXPECT_EQ(log.lines()[0], std::string(35, '-'));
    EXPECT_EQ(log.lines()[1], "Tavelin Program");
    EXPECT_EQ(log.lines()[2], "Version 0.3.2.1");
    // Only the start is compared, as the clock time varies.
    EXPECT_EQ(log.lines()[3].rfind("Time: ", 0), 0u);
    EXPECT_EQ(log.lines()[4], log_separator);
    EXPECT_EQ(log.lines()[5], "Number of processors: " + std::to_string(omp_get_num_procs()));
    EXPECT_EQ(log.lines()[6], "Max number of OMP threads: " + std::to_string(threads));
    EXPECT_EQ(log.lines()[7], log_separator);
    EXPECT_EQ(threads, omp_get_max_threads());
}
