// The real executable hands its arguments to the toolkit: the standard window
// options (geometry, title, scheme) apply to the main window.
#include "support/program_driver.h"

#include <gtest/gtest.h>
// After the test framework: the X headers define None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/wait.h>

#include <cstdlib>

#include <set>
#include <string>
#include <vector>

namespace {

struct Shown {
    int x = 0, y = 0, w = 0, h = 0;
    int background_colours = 0; // distinct colours of a strip of plain window background
};

// Size, position and a background sample of a drawn window. The strip lies
// between the page tabs and the progress bar, where only the window's
// background shows: the plastic scheme tiles it with a striped pattern, the
// other schemes fill it with one colour.
bool inspect(unsigned long window, Shown* shown) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XWindowAttributes attributes;
    bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
    if (ok) {
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &shown->x, &shown->y, &child);
        shown->w = attributes.width;
        shown->h = attributes.height;
        // Drawn once the window no longer shows its initial black.
        ok = driver::eventually(
            [&] {
                XImage* strip = XGetImage(display, window, 200, 31, 200, 18, AllPlanes, ZPixmap);
                if (!strip) return false;
                std::set<unsigned long> colours;
                for (int y = 0; y < 18; ++y)
                    for (int x = 0; x < 200; ++x) colours.insert(XGetPixel(strip, x, y));
                XDestroyImage(strip);
                shown->background_colours = static_cast<int>(colours.size());
                return colours.count(0) == 0;
            },
            10);
    }
    XCloseDisplay(display);
    return ok;
}

void close_and_expect_status_zero(driver::Program& program, unsigned long window) {
    ASSERT_TRUE(driver::request_close(window));
    const int status = program.wait_exit(10);
    ASSERT_NE(status, -1) << "program did not end after the close request";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(StartupOptions, WithoutOptionsTheMainWindowHasItsOwnSizeAndThePlasticScheme) {
    driver::Program program(driver::executable_path("tavelin"), {}, driver::make_temp_dir());
    const unsigned long window = driver::find_window("Tavelin", 45);
    ASSERT_NE(window, 0u) << "main window did not appear";
    Shown shown;
    ASSERT_TRUE(inspect(window, &shown));
    EXPECT_EQ(shown.w, 880);
    EXPECT_EQ(shown.h, 649);
    EXPECT_GT(shown.background_colours, 1);
    close_and_expect_status_zero(program, window);
}

TEST(StartupOptions, GeometryTitleAndSchemeOptionsApply) {
    const std::vector<std::string> args = {"-geometry", "1000x700+10+10", "-scheme", "gtk+", "-title", "Layer study"};
    driver::Program program(driver::executable_path("tavelin"), args, driver::make_temp_dir());
    const unsigned long window = driver::find_window("Layer study", 45);
    ASSERT_NE(window, 0u) << "main window with the given title did not appear";
    Shown shown;
    ASSERT_TRUE(inspect(window, &shown));
    EXPECT_EQ(shown.w, 1000);
    EXPECT_EQ(shown.h, 700);
    // Without a window manager the toolkit keeps room for a title bar, so only
    // the horizontal position is exact.
    EXPECT_EQ(shown.x, 10);
    EXPECT_EQ(shown.background_colours, 1);
    close_and_expect_status_zero(program, window);
}

// The display is chosen before anything opens one, so -display works without
// DISPLAY in the environment.
TEST(StartupOptions, DisplayOptionChoosesTheDisplay) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    const std::vector<std::string> args = {"-u", "DISPLAY", driver::executable_path("tavelin"), "-display", display};
    driver::Program program("/usr/bin/env", args, driver::make_temp_dir());
    const unsigned long window = driver::find_window("Tavelin", 45);
    ASSERT_NE(window, 0u) << "main window did not appear on the display given";
    close_and_expect_status_zero(program, window);
}

} // namespace
