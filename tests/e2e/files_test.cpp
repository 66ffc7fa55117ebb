// The files of a session with the real executable, driven by keyboard and
// mouse through the file dialogs: the data grid and the picture of a result,
// the configuration saved, loaded and saved again, and the saved and
// quick-saved log.
#include "support/program_driver.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using driver::pause;
using test_images::write_bmp;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// A number as "%f" writes it: optional minus, digits, the decimal separator
// (point or comma, by the locale), six digits.
bool is_fixed_six(const std::string& text) {
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t separator = text.find_first_of(".,");
    if (separator == std::string::npos || separator == i || text.size() != separator + 7) return false;
    for (; i < text.size(); ++i)
        if (i != separator && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

bool has_content(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// Size and format of a PNG as libpng reads it; false if it cannot be read.
struct PngInfo {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = -1;
};
bool read_png(const std::string& path, PngInfo* info) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop png_info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && png_info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_png(png, png_info, PNG_TRANSFORM_IDENTITY, nullptr); // the whole image, checksums included
        info->width = png_get_image_width(png, png_info);
        info->height = png_get_image_height(png, png_info);
        info->bit_depth = png_get_bit_depth(png, png_info);
        info->colour_type = png_get_color_type(png, png_info);
        ok = true;
    }
    png_destroy_read_struct(png ? &png : nullptr, png_info ? &png_info : nullptr, nullptr);
    std::fclose(file);
    return ok;
}

// Window coordinates of the configuration buttons of the Input page; the tabs
// and the log buttons are the driver's.
using driver::analyze_tab_x, driver::input_tab_x, driver::tab_y;
using driver::log_x, driver::save_log_y;
constexpr int config_x = 780, open_config_y = 587, save_config_y = 617;

TEST(Files, EveryFileOfASessionThroughTheWindowAndItsDialogs) {
    // Source column, copper, sink column, inside an FR-4 border; the start-up colours.
    constexpr int width = 9, height = 5;
    const std::string dir = driver::make_temp_dir();
    write_bmp(dir + "/strip.bmp", width, height, test_images::bordered_strip(width, height));

    driver::Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.open_and_analyse("strip.bmp"));

    // Quick Save log: the run's report, each line ended by CR LF, the last
    // line the heading the command logs before it writes.
    const std::string quick = session.quick_save_until("Finished in", 60);
    ASSERT_NE(quick.find("Effective DC resistance"), std::string::npos) << quick;
    EXPECT_EQ(quick.substr(quick.size() - 21), "Log file save name:\r\n");

    // Show, then Save data: H lines of W numbers.
    ASSERT_TRUE(session.key("ctrl+w"));
    pause(0.5);
    ASSERT_TRUE(session.key("ctrl+d"));
    ASSERT_TRUE(session.answer_dialog("Save current density as", "density.dat"));
    ASSERT_TRUE(driver::eventually([&] { return has_content(dir + "/density.dat"); }, 10));
    const std::string data = driver::read_file(dir + "/density.dat");
    EXPECT_EQ(data.back(), '\n');
    const std::vector<std::string> rows = split(data, '\n');
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(height));
    for (const std::string& row : rows) {
        const std::vector<std::string> values = split(row, ' ');
        ASSERT_EQ(values.size(), static_cast<std::size_t>(width)) << row;
        for (const std::string& value : values) EXPECT_TRUE(is_fixed_six(value)) << value;
    }

    // Save image: ".png" is added to the typed name; the file reads back.
    ASSERT_TRUE(session.key("ctrl+s"));
    ASSERT_TRUE(session.answer_dialog("Save Image As", "picture"));
    ASSERT_TRUE(driver::eventually([&] { return has_content(dir + "/picture.png"); }, 10));
    PngInfo png;
    ASSERT_TRUE(read_png(dir + "/picture.png", &png));
    EXPECT_EQ(png.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(height));
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);

    // Save configuration: twelve lines, no line end after the last.
    ASSERT_TRUE(session.click(input_tab_x, tab_y));
    ASSERT_TRUE(session.click(config_x, save_config_y));
    ASSERT_TRUE(session.answer_dialog("Save configuration file as", "first.cfg"));
    ASSERT_TRUE(driver::eventually([&] { return has_content(dir + "/first.cfg"); }, 10));
    const std::string first = driver::read_file(dir + "/first.cfg");
    EXPECT_EQ(split(first, '\n').size(), 12u) << first;
    EXPECT_NE(first.back(), '\n');

    // Open configuration, then save again: the widgets took every line.
    const std::string changed = "2.5\n12.5\n45.45\n3.75\n0.5\n3\n2\n1234\n1e-12\n2\n25.4\n12.7";
    {
        std::FILE* f = std::fopen((dir + "/changed.cfg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(changed.c_str(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(session.click(config_x, open_config_y));
    ASSERT_TRUE(session.answer_dialog("Open configuration file", "changed.cfg"));
    ASSERT_TRUE(session.click(config_x, save_config_y));
    ASSERT_TRUE(session.answer_dialog("Save configuration file as", "again.cfg"));
    ASSERT_TRUE(driver::eventually([&] { return has_content(dir + "/again.cfg"); }, 10));
    EXPECT_EQ(driver::read_file(dir + "/again.cfg"), changed);

    // Save log under the dialog's preset name, then a quick save that shows
    // the name lines the first save added to the log.
    ASSERT_TRUE(session.click(analyze_tab_x, tab_y));
    ASSERT_TRUE(session.click(log_x, save_log_y));
    ASSERT_TRUE(session.answer_dialog("Save log file as", ""));
    ASSERT_TRUE(driver::eventually([&] { return has_content(dir + "/vesko.log"); }, 10));
    const std::string saved = driver::read_file(dir + "/vesko.log");
    EXPECT_NE(saved.find("Effective DC resistance"), std::string::npos) << saved;
    EXPECT_EQ(saved.find('\r'), std::string::npos); // plain line feeds
    EXPECT_EQ(saved.back(), '\n');
    // The file ends before the lines that name it.
    EXPECT_EQ(saved.find(dir + "/vesko.log"), std::string::npos);

    const std::string after = session.quick_save_until(dir + "/vesko.log", 10);
    EXPECT_NE(after.find("Log file save name:\r\n" + dir + "/vesko.log\r\n\r\n"), std::string::npos) << after;

    EXPECT_TRUE(driver::exited_with_zero(session.close(20)));
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

} // namespace
