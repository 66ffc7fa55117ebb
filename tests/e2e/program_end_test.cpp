// The real executable on a display: it starts, shows its main window and ends
// with status 0 when the window is closed.
#include "support/program_driver.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

TEST(ProgramEnd, ClosingTheMainWindowWhileIdleEndsWithStatusZero) {
    const std::string dir = driver::make_temp_dir();
    driver::Program program(driver::executable_path("tavelin"), {}, dir);
    const unsigned long window = driver::find_window("Tavelin", 45);
    ASSERT_NE(window, 0u) << "main window did not appear";
    ASSERT_TRUE(driver::request_close(window));
    const int status = program.wait_exit(10);
    ASSERT_NE(status, -1) << "program did not end after the close request";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
