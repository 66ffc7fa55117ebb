// GUI test programs run on an X display of their own, started before the
// first test: a window of another test program running at the same time can
// then never cover one whose pixels a test reads back, nor take its keys. The
// display is opened once, trying again for a few seconds when the new server
// turns a connection away; the toolkit then uses that connection instead of
// opening its own.
#include "support/own_display.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define None and Bool as macros.
#include <FL/Fl.H>
#include <FL/x.H>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char* own_display_marker = "TAVELIN_TEST_OWN_DISPLAY";

class DisplayReady : public ::testing::Environment {
public:
    void SetUp() override {
        // Without any display (DISPLAY unset) the toolkit reports the missing
        // display itself, as the tests of that case expect.
        if (!std::getenv("DISPLAY")) return;
        // A death test's child process runs the program again: it uses the
        // display its parent started.
        if (!std::getenv(own_display_marker)) {
            const std::string display = driver::start_display_server(&server_);
            ASSERT_FALSE(display.empty()) << "Xvfb did not start";
            setenv("DISPLAY", display.c_str(), 1);
            setenv(own_display_marker, "1", 1);
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (Display* connection = XOpenDisplay(nullptr)) {
                fl_open_display(connection);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void TearDown() override { driver::stop_display_server(server_); }

private:
    pid_t server_ = -1;
};

const bool display_ready_registered = (::testing::AddGlobalTestEnvironment(new DisplayReady), true);

} // namespace
