// `tavelin IMAGE` opens the image as "Open image" does, with the toolkit's
// window options before or after it; --help, --version and a bad command line
// are answered without a display.
#include "engine/messages.h"
#include "support/program_driver.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
// After the test framework: the X headers define None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test_images::Rgb;

constexpr int strip_w = 40, strip_h = 12;

// Source column, copper, sink column.
void write_strip(const std::string& path) {
    test_images::write_bmp(path, strip_w, strip_h, [](int x, int) {
        return x == 0             ? test_images::source_rgb
               : x == strip_w - 1 ? test_images::sink_rgb
                                  : test_images::copper_rgb;
    });
}

struct Counts {
    int source = 0, sink = 0, copper = 0;
};

// Pixels of the three strip colours inside the input view (15, 70, 685, 560),
// away from its frame and scrollbars.
bool count_in_input_view(unsigned long window, Counts* counts) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XImage* image = XGetImage(display, window, 20, 75, 660, 520, AllPlanes, ZPixmap);
    if (image) {
        *counts = Counts();
        for (int y = 0; y < 520; ++y)
            for (int x = 0; x < 660; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const Rgb c{static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                            static_cast<unsigned char>(p)};
                counts->source += c == test_images::source_rgb;
                counts->sink += c == test_images::sink_rgb;
                counts->copper += c == test_images::copper_rgb;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

std::string log_after_start(driver::Session& session, const std::string& text) {
    session.click(driver::analyze_tab_x, driver::tab_y);
    return session.quick_save_until(text, 20);
}

TEST(OpenAtStartup, TheNamedImageIsShownAndLoggedWithWindowOptionsAroundIt) {
    const std::string dir = driver::make_temp_dir();
    write_strip(dir + "/strip.bmp");
    // A relative name, a window option before it and one after it.
    driver::Session session(dir, {"-scheme", "gtk+", "strip.bmp", "-title", "Board study"}, "Board study");
    ASSERT_NE(session.window, 0u) << "main window with the given title did not appear";

    Counts counts;
    EXPECT_TRUE(driver::eventually(
        [&] {
            return count_in_input_view(session.window, &counts) && counts.copper == (strip_w - 2) * strip_h;
        },
        20))
        << "copper pixels shown: " << counts.copper;
    EXPECT_EQ(counts.source, strip_h);
    EXPECT_EQ(counts.sink, strip_h);

    // The saved log ends its lines with CR LF.
    const std::string dimensions = "Image pixel dimensions: 40 wide x 12 high\r\n";
    const std::string log = log_after_start(session, dimensions);
    EXPECT_NE(log.find("Reading image:\r\n" + dir + "/strip.bmp\r\n" + dimensions), std::string::npos) << log;
    EXPECT_TRUE(driver::exited_with_zero(session.close(10)));
}

TEST(OpenAtStartup, AMissingImageIsReportedAndTheWindowStaysUsable) {
    const std::string dir = driver::make_temp_dir();
    driver::Session session(dir, {"missing.png"});
    ASSERT_NE(session.window, 0u) << "main window did not appear";

    // The error's alert box stands over the main window until it is closed.
    const unsigned long alert = driver::find_dialog_of(session.window, 20);
    ASSERT_NE(alert, 0u) << "no alert box";
    ASSERT_TRUE(driver::xdotool("windowfocus --sync " + std::to_string(alert)) &&
                driver::xdotool("key Return"));
    ASSERT_TRUE(driver::eventually([&] { return driver::find_dialog_of(session.window, 0) == 0; }, 10));

    const std::string error = "Error! Open " + dir + "/missing.png failed: No such file or directory\r\n";
    const std::string log = log_after_start(session, error);
    EXPECT_NE(log.find(error), std::string::npos) << log;
    EXPECT_TRUE(driver::exited_with_zero(session.close(10)));
}

struct Answer {
    std::vector<std::string> args;
    int status;
    std::string out; // expected at the start of standard output
    std::string err; // expected at the start of standard error
};

TEST(OpenAtStartup, HelpVersionAndBadCommandLinesAreAnsweredWithoutADisplay) {
    const std::string dir = driver::make_temp_dir();
    const std::string version = std::string("tavelin ") + program_version + "\n";
    const std::vector<Answer> answers = {
        {{"--version"}, 0, version, ""},
        {{"-title", "x", "--version"}, 0, version, ""},
        {{"--help"}, 0, "Usage: tavelin [OPTION]... [IMAGE]\n", ""},
        {{"-bogus"}, 64, "", "tavelin: unknown option or missing value: -bogus\n"},
        {{"--bogus"}, 64, "", "tavelin: unknown option or missing value: --bogus\n"},
        {{"board.png", "-geometry"}, 64, "", "tavelin: unknown option or missing value: -geometry\n"},
        {{"a.png", "b.png"}, 64, "", "tavelin: only one image can be opened, not also b.png\n"},
    };
    for (const Answer& answer : answers) {
        std::string command = "env -u DISPLAY '" + driver::executable_path("tavelin") + "'";
        for (const std::string& arg : answer.args)
            command += " '" + arg + "'";
        command += " >'" + dir + "/out' 2>'" + dir + "/err' </dev/null";
        const int status = std::system(command.c_str());
        const std::string out = driver::read_file(dir + "/out"), err = driver::read_file(dir + "/err");
        const std::string what = command + "\nout: " + out + "\nerr: " + err;
        ASSERT_TRUE(WIFEXITED(status)) << what;
        EXPECT_EQ(WEXITSTATUS(status), answer.status) << what;
        EXPECT_EQ(out.substr(0, answer.out.size()), answer.out) << what;
        EXPECT_EQ(err.substr(0, answer.err.size()), answer.err) << what;
        if (answer.out.empty()) {
            EXPECT_EQ(out, "") << what;
        }
    }
}

} // namespace
