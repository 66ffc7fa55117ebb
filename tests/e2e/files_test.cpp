// The files of a session with the real executable, driven by keyboard and
// mouse through the file dialogs: the data grid and the picture of a result,
// the configuration saved, loaded and saved again, and the saved and
// quick-saved log.
#include "support/program_driver.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rgb {
    unsigned char r, g, b;
};

// A 24-bit uncompressed BMP; colour(x, y) gives each pixel, row 0 at the top.
void write_bmp(const std::string& path, int w, int h, const std::function<Rgb(int, int)>& colour) {
    const int row = (w * 3 + 3) / 4 * 4;
    std::vector<unsigned char> b = {'B', 'M'};
    auto put = [&b](long v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put(54L + static_cast<long>(row) * h, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(w, 4);
    put(h, 4); // rows stored bottom first
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            b.insert(b.end(), {c.b, c.g, c.r});
        }
        b.resize(b.size() + static_cast<std::size_t>(row - w * 3), 0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    std::fclose(f);
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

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

// Window coordinates of the page tabs and of the buttons used here.
constexpr int tab_y = 42, input_tab_x = 30, analyze_tab_x = 88;
constexpr int config_x = 780, open_config_y = 587, save_config_y = 617;
constexpr int log_x = 800, save_log_y = 331, quick_save_y = 368;

// The started program with its main window, driven as a user would.
class Session {
public:
    explicit Session(const std::string& directory)
        : dir(directory), program(driver::executable_path("tavelin"), {}, directory) {
        window = driver::find_window("Tavelin", 20);
    }

    std::string id() const { return std::to_string(window); }

    // Keys go to the focused window, so the main window is focused first.
    bool key(const std::string& keys) {
        return driver::xdotool("windowfocus --sync " + id()) && driver::xdotool("key --clearmodifiers " + keys);
    }

    bool click(int x, int y) {
        const bool done = driver::xdotool("mousemove --window " + id() + " " + std::to_string(x) + " " +
                                          std::to_string(y) + " click 1");
        pause(0.3);
        return done;
    }

    // Answers the file dialog with this title: the name typed (relative to
    // the folder the dialog shows, the working directory), then Enter; an
    // empty name accepts the dialog's preset. True once the dialog is gone.
    //
    // The dialog may open with an earlier name in its field, turns a relative
    // name into an absolute one at the first key (leaving the cursor in front
    // unless it can complete the name) and rewrites the field at each "/".
    // So the field is emptied, a character no file name here starts with is
    // typed to have the folder put in front of it, and after End it is
    // replaced by the name.
    bool answer_dialog(const std::string& title, const std::string& name) {
        const unsigned long dialog = driver::find_window(title, 10);
        if (!dialog) return false;
        if (!driver::xdotool("windowfocus --sync " + std::to_string(dialog))) return false;
        if (!name.empty() && !(driver::xdotool("key ctrl+a BackSpace type '#'") &&
                               driver::xdotool("key End BackSpace") &&
                               driver::xdotool("type --delay 30 '" + name + "'")))
            return false;
        if (!driver::xdotool("key Return")) return false;
        return driver::eventually([&] { return driver::find_window(title, 0) == 0; }, 10);
    }

    // The newest quick-saved log in the working directory, "" if none.
    std::string newest_quick_save() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("veskolog_", 0) == 0) names.push_back(entry.path().string());
        }
        return names.empty() ? "" : *std::max_element(names.begin(), names.end());
    }

    // "Quick Save log" until the saved log holds text; returns that log.
    std::string quick_save_until(const std::string& text, double seconds) {
        std::string log;
        driver::eventually(
            [&] {
                click(analyze_tab_x, tab_y);
                click(log_x, quick_save_y);
                log = driver::read_file(newest_quick_save());
                return log.find(text) != std::string::npos;
            },
            seconds);
        return log;
    }

    int close(double seconds) {
        if (!driver::request_close(window)) return -1;
        return program.wait_exit(seconds);
    }

    std::string dir;
    driver::Program program;
    unsigned long window = 0;
};

TEST(Files, EveryFileOfASessionThroughTheWindowAndItsDialogs) {
    // Source column, copper, sink column, inside an FR-4 border; the start-up colours.
    constexpr int width = 9, height = 5;
    const std::string dir = driver::make_temp_dir();
    write_bmp(dir + "/strip.bmp", width, height, [](int x, int y) {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return Rgb{0, 0, 0};
        if (x == 1) return Rgb{0, 255, 0};
        if (x == width - 2) return Rgb{0, 0, 255};
        return Rgb{255, 0, 0};
    });

    Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.key("ctrl+o"));
    ASSERT_TRUE(session.answer_dialog("Image file", "strip.bmp"));
    ASSERT_TRUE(session.key("ctrl+k"));
    ASSERT_TRUE(session.key("ctrl+n"));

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

    const int status = session.close(20);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

} // namespace
