// Every end-to-end test program runs on an X display of its own, so keys typed
// into one program never reach another and parallel test programs never share
// a display. Xvfb picks a free display number itself (-displayfd).
#include "support/own_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>


namespace {

class OwnDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string display = driver::start_display_server(&server_);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override { driver::stop_display_server(server_); }

private:
    pid_t server_ = -1;
};

const bool own_display_registered = (::testing::AddGlobalTestEnvironment(new OwnDisplay), true);

} // namespace
