// One whole session through the keyboard alone, as a user who does not
// reach for the mouse works: open, check, analyse, show, fit, save, the menu
// bar by F10, a stray Escape, and Quit.
#include "support/program_driver.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace {

using driver::Capture;
using driver::pause;

TEST(KeyboardSession, OpenAnalyseShowFitSaveAndQuitByKeysAlone) {
    constexpr int width = 40, height = 20;
    const std::string dir = driver::make_temp_dir();
    test_images::write_bmp(dir + "/board.bmp", width, height, test_images::bordered_strip(width, height));

    driver::Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.open_image("board.bmp"));
    // The title names the open image.
    EXPECT_EQ(driver::find_window("Tavelin \xe2\x80\x94 board.bmp", 10), session.window);

    // Check and Analyze (the Analyze page comes to the front), then the
    // quick save of the log (Alt+L on that page) until the run has finished.
    ASSERT_TRUE(session.key("ctrl+k"));
    ASSERT_TRUE(session.key("ctrl+n"));
    std::string log;
    ASSERT_TRUE(driver::eventually(
        [&] {
            session.key("alt+l");
            pause(0.3);
            log = driver::read_file(session.newest_quick_save());
            return log.find("Finished in") != std::string::npos;
        },
        60))
        << log;

    // Show, then Fit (Ctrl+0): the 40 x 20 board enlarged to fill the view's width (8:1).
    ASSERT_TRUE(session.key("ctrl+w"));
    ASSERT_TRUE(session.key("ctrl+0"));
    int left = 0, top = 0, w = 0, h = 0;
    EXPECT_TRUE(driver::eventually(
        [&] {
            Capture capture(session.window);
            return capture.ok() && capture.find_picture(&left, &top, &w, &h) && w == 8 * width &&
                   h == 8 * height;
        },
        10))
        << "shown " << w << " x " << h;
    const std::string fitted = dir + "/fitted.png";
    EXPECT_TRUE(driver::screenshot(fitted));
    std::cout << "screenshot: " << fitted << "\n";

    // A stray Escape leaves the window and its result alone.
    ASSERT_TRUE(session.key("Escape"));
    EXPECT_EQ(session.program.wait_exit(1.0), -1) << "Escape ended the program";

    // Ctrl+O reaches the open command from the Output page; cancelled.
    ASSERT_TRUE(session.key("ctrl+o"));
    EXPECT_TRUE(session.answer_question("Image file", "Escape"));

    // F10 opens the menu bar; Escape closes it again.
    ASSERT_TRUE(session.key("F10"));
    pause(0.5);
    const std::string menu = dir + "/menu.png";
    EXPECT_TRUE(driver::screenshot(menu));
    std::cout << "screenshot: " << menu << "\n";
    ASSERT_TRUE(driver::xdotool("key Escape"));
    pause(0.3);

    // Save image, which makes the result saved: Quit then asks nothing.
    ASSERT_TRUE(session.key("ctrl+s"));
    ASSERT_TRUE(session.answer_dialog("Save Image As", "result"));
    EXPECT_TRUE(driver::eventually([&] { return std::filesystem::exists(dir + "/result.png"); }, 10));
    ASSERT_TRUE(session.key("ctrl+q"));
    EXPECT_TRUE(driver::exited_with_zero(session.program.wait_exit(20)));
}

} // namespace
