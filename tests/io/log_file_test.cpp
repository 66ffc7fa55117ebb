/*
 * Drives the computation log through log_message and compares the files it saves, byte for byte,
 * with what the browser widget shows. The fixture installs the log over a view, so a logged line
 * lands in the view and in the log's line count, and a save writes those lines out. A named save
 * ends lines with a line feed and returns 0 or an error number; a quick save ends them with CR LF,
 * builds its file name from the time passed in and writes into the current directory. Tests of the
 * quick save that write a file therefore switch to the temporary directory first.
 */
#include "engine/messages.h"
#include "io/computation_log.h"
#include "io/files.h"
#include "support/file_test_support.h"

#include <gtest/gtest.h>

#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A window with a log view and the log installed over it.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // Widgets built between the window's constructor and end() become its children, so
        // deleting the window also deletes the view.
        window = new Fl_Double_Window(400, 300);
        view = new Fl_Browser(10, 10, 380, 280);
        window->end();
        log = install_computation_log(view);
    }
    void TearDown() override {
        // The sink is cleared first so that no message can reach a log being deleted. The log goes
        // before the window that owns its view, and the global is nulled so the next test does not
        // start with a dangling pointer.
        set_message_sink({});
        delete computation_log;
        computation_log = nullptr;
        delete window;
    }

    // The lines of the view joined, each followed by line_end.
    std::string view_text(const char* line_end) const {
        std::string text;
        // Fl_Browser numbers its lines from 1, so the loop includes size() itself.
        for (int i = 1; i <= view->size(); ++i) text += std::string(view->text(i)) + line_end;
        return text;
    }

    TempDir dir;
    Fl_Double_Window* window = nullptr;
    Fl_Browser* view = nullptr;
    ComputationLog* log = nullptr;
};

// Runs the test body in another current directory and goes back afterwards.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentDirectory() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// Turns a local calendar time into a time_t, with the month given as 1 to 12. December 2026
// becomes tm_year 126 and tm_mon 11. tm_isdst of -1 lets mktime decide on daylight saving, so the
// expected names hold in any time zone.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

TEST_F(LogFileTest, SaveWritesTheBannerThenTheLinesAddedAfterIt) {
    log_banner();
    ASSERT_EQ(log->line_count, 8);
    const std::string path = dir.file("vesko.log");
    ASSERT_EQ(save_log_file(log, path.c_str()), 0);
    const std::string first = read_file(path);
    EXPECT_EQ(first, view_text("\n"));
    // rfind with position 0 can match at the very start only, which makes it a prefix test.
    EXPECT_EQ(first.rfind(std::string(35, '-') + "\nTavelin Program\nVersion 0.3.2.1\nTime: ", 0), 0u);

    // What the command logs after a save; the next save includes it.
    log_message("Log file save name:");
    log_message("%s", path.c_str());
    log_message("%s", "");
    ASSERT_EQ(save_log_file(log, path.c_str()), 0);
    // The banner appears once in the expected text, so the second save must replace the file, not
    // append to it.
    EXPECT_EQ(read_file(path), first + "Log file save name:\n" + path + "\n\n");
}

TEST_F(LogFileTest, QuickSaveWritesCrLfLinesUnderTheTimeName) {
    log_banner();
    log_message("Log file save name:");
    const std::time_t now = local_time(2026, 12, 14, 12, 16, 32);
    CurrentDirectory here(dir.path());
    const char* name = quick_save_log(log, now);
    ASSERT_EQ(name, log->quick_save_name);
    EXPECT_STREQ(name, "veskolog_26111444192.txt");
    const std::string text = read_file(dir.file(name));
    EXPECT_EQ(text, view_text("\r\n"));
    // Eight banner lines and one message: the quick save itself adds no line to the log.
    EXPECT_EQ(log->line_count, 9);
    const std::string last = "Log file save name:\r\n";
    EXPECT_EQ(text.compare(text.size() - last.size(), last.size(), last), 0);
}

// The name joins the year less 2000, the month counted from 0, the day, and the seconds since
// midnight padded to five digits. For 14 December 2026 at 12:16:32 that is 26, 11, 14 and 12*3600
// + 16*60 + 32 = 44192. The year 2105 gives three digits, 105.
TEST(QuickSaveName, FollowsTheLocalDateAndTime) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* name;
    };
    const Case cases[] = {
        {2026, 12, 14, 12, 16, 32, "veskolog_26111444192.txt"},
        {2027, 1, 7, 9, 0, 0, "veskolog_27000732400.txt"},
        {2026, 3, 1, 0, 0, 5, "veskolog_26020100005.txt"},
        {2026, 6, 30, 23, 59, 59, "veskolog_26053086399.txt"},
        {2105, 10, 9, 0, 0, 0, "veskolog_105090900000.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quick_save_file_name(local_time(c.year, c.month, c.day, c.hour, c.minute, c.second)), c.name);
}

TEST_F(LogFileTest, AFullLogSavesTheNewestLines) {
    for (int i = 0; i < 10005; ++i) log_message("line %d", i);
    ASSERT_EQ(log->line_count, 10000);
    const std::string path = dir.file("full.log");
    ASSERT_EQ(save_log_file(log, path.c_str()), 0);
    std::string expected;
    for (int i = 5; i < 10005; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(read_file(path), expected);

    CurrentDirectory here(dir.path());
    const char* name = quick_save_log(log, local_time(2026, 5, 5, 5, 5, 5));
    ASSERT_NE(name, nullptr);
    const std::string text = read_file(dir.file(name));
    EXPECT_EQ(text.rfind("line 5\r\nline 6\r\n", 0), 0u);
    // CR LF costs one byte more than a line feed on each of the 10000 lines.
    EXPECT_EQ(text.size(), expected.size() + 10000);
}

TEST_F(LogFileTest, LinesAreWrittenVerbatimWithTheirInnerNewlines) {
    // The message's own newline stays inside the line and the save adds its line end after it,
    // hence "\n\n" here and "\n\r\n" in the quick save, where the inner newline gains no CR.
    log_message("Iterations: %d\n", 42);
    log_message("%s", "100% done @b @C1 %s");
    const std::string path = dir.file("report.log");
    ASSERT_EQ(save_log_file(log, path.c_str()), 0);
    EXPECT_EQ(read_file(path), "Iterations: 42\n\n100% done @b @C1 %s\n");

    CurrentDirectory here(dir.path());
    const char* name = quick_save_log(log, local_time(2026, 5, 5, 5, 5, 5));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(read_file(dir.file(name)), "Iterations: 42\n\r\n100% done @b @C1 %s\r\n");
}

TEST_F(LogFileTest, FailuresAreReported) {
    log_banner();
    EXPECT_EQ(save_log_file(log, nullptr), -1);
    EXPECT_EQ(save_log_file(nullptr, dir.file("x.log").c_str()), -1);
    EXPECT_EQ(save_log_file(log, dir.file("missing/x.log").c_str()), ENOENT);
    if (std::filesystem::exists("/dev/full")) {
        // Opening /dev/full succeeds and writing to it fails, so this covers an error that arises
        // after the open.
        EXPECT_EQ(save_log_file(log, "/dev/full"), ENOSPC);
    }

    // A current directory that no longer exists: the quick save cannot open its file.
    const std::filesystem::path gone = dir.path() / "gone";
    std::filesystem::create_directory(gone);
    // The directory has to be entered before it is removed, since changing to a missing one would
    // throw.
    CurrentDirectory here(gone);
    std::filesystem::remove(gone);
    EXPECT_EQ(quick_save_log(log, local_time(2026, 5, 5, 5, 5, 5)), nullptr);
    EXPECT_EQ(quick_save_log(nullptr, local_time(2026, 5, 5, 5, 5, 5)), nullptr);
}
