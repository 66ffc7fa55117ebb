/*
 * Sends messages through the log functions and checks the lines they leave in a real Fl_Browser,
 * and the text handed to the alert hook. The fixture builds a new window and log for each test and
 * swaps show_alert for a recorder, so that an error is kept as text. The tests pin the cap of
 * 10000 lines, one browser line per message, and appending from a second thread under the toolkit
 * lock.
 */
#include "engine/messages.h"
#include "io/computation_log.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>

#include <string>
#include <thread>
#include <vector>

namespace {

// At namespace scope because the hook is a plain function pointer and cannot carry an object;
// SetUp empties it for each test.
std::vector<std::string> alerts;
void record_alert(const char* text) { alerts.push_back(text); }

// A window with a log view, the log installed over it, alerts recorded.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new Fl_Double_Window(400, 300);
        view = new Fl_Browser(10, 10, 380, 280);
        window->end();
        install_computation_log(view);
        alerts.clear();
        previous_alert = show_alert;
        show_alert = record_alert;
    }
    void TearDown() override {
        show_alert = previous_alert;
        // The sink is cleared before the log is deleted, so a later message cannot reach a dead
        // object.
        set_message_sink({});
        delete computation_log;
        computation_log = nullptr;
        // The browser was created before window->end(), so it is a child of the window and is
        // deleted with it.
        delete window;
    }
    // Browser lines count from 1. A null text is replaced, since a std::string cannot be built
    // from it.
    std::string line(int i) const { return view->text(i) ? view->text(i) : "<null>"; }

    Fl_Double_Window* window = nullptr;
    Fl_Browser* view = nullptr;
    void (*previous_alert)(const char*) = nullptr;
};

} // namespace

TEST_F(LogTest, TheLineAfterTheCapPushesOutTheOldest) {
    for (int i = 1; i <= 10000; ++i) log_message("line %d", i);
    EXPECT_EQ(computation_log->line_count, 10000);
    EXPECT_EQ(view->size(), 10000);
    log_message("line %d", 10001);
    EXPECT_EQ(view->size(), 10000);
    EXPECT_EQ(computation_log->line_count, 10000);
    EXPECT_EQ(line(1), "line 2");
    EXPECT_EQ(line(10000), "line 10001");
    // A second message past the cap shows that each one pushes out a single line.
    log_message("line %d", 10002);
    EXPECT_EQ(line(1), "line 3");
}

TEST_F(LogTest, EmptyLongAndMultiLineMessagesAreOneLineEach) {
    log_message("%s", "");
    const std::string long_text(3000, 'y');
    log_message("%s", long_text.c_str());
    log_message("  Total iteration count     = %i\n", 12);
    log_message("%s", "@b not a format code");
    ASSERT_EQ(view->size(), 4);
    EXPECT_EQ(line(1), "");
    EXPECT_EQ(line(2), long_text);
    EXPECT_EQ(line(3), "  Total iteration count     = 12\n");
    EXPECT_EQ(line(4), "@b not a format code");
    // Drawing measures every line, the empty one included.
    window->show();
    Fl::check();
    EXPECT_EQ(view->size(), 4);
}

TEST_F(LogTest, ErrorsGoToTheLogAndTheAlertVerbatim) {
    // The path contains "%d": formatting the finished text a second time would expand it.
    log_error("Error! Save %s failed: %s", "/tmp/100%done.dat", "Permission denied");
    ASSERT_EQ(view->size(), 1);
    EXPECT_EQ(line(1), "Error! Save /tmp/100%done.dat failed: Permission denied");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], line(1));
}

TEST_F(LogTest, LockedMessagesFromAnotherThreadAreAppended) {
    // Fl::wait lets go of this lock while it waits, which is the worker's chance to append its
    // line.
    Fl::lock();
    std::thread worker([] { log_message_locked("from the worker %d", 7); });
    // The worker waits for the toolkit lock until this thread lets it go.
    while (view->size() == 0) Fl::wait(0.01);
    worker.join();
    Fl::unlock();
    EXPECT_EQ(line(1), "from the worker 7");
}

TEST_F(LogTest, BannerFillsTheView) {
    log_banner();
    ASSERT_EQ(view->size(), 8);
    EXPECT_EQ(line(2), "Tavelin Program");
    EXPECT_EQ(line(8), log_separator);
}
