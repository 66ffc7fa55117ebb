// GUI test programs open the X display once, before the first test, and try
// again for a few seconds when the server turns a connection away (a busy
// virtual display under a parallel test run refuses now and then). The toolkit
// then uses that connection instead of opening its own.
#include <gtest/gtest.h>

// After the test framework: the X headers define None and Bool as macros.
#include <FL/Fl.H>
#include <FL/x.H>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class DisplayReady : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) return; // the toolkit reports the missing display itself
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (Display* display = XOpenDisplay(nullptr)) {
                fl_open_display(display);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

const bool display_ready_registered = (::testing::AddGlobalTestEnvironment(new DisplayReady), true);

} // namespace
