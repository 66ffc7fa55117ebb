// The whole road through the real executable, driven by keyboard and mouse:
// open an image through the file dialog, check it, analyse it, show the
// result with every colour scale, read the report from a quick-saved log, and
// end with status 0, also in the middle of a long solve.
#include "support/program_driver.h"

#include <gtest/gtest.h>
// After the test framework: the X headers define None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The start-up material colours.
constexpr Rgb source_colour{0, 255, 0}, sink_colour{0, 0, 255}, fr4_colour{0, 0, 0}, copper_colour{255, 0, 0};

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
            b.insert(b.end(), {static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.g),
                               static_cast<unsigned char>(c.r)});
        }
        b.resize(b.size() + static_cast<std::size_t>(row - w * 3), 0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    std::fclose(f);
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// One started program with its main window, driven as a user would.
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

    // A click at window coordinates.
    bool click(int x, int y) {
        return driver::xdotool("mousemove --window " + id() + " " + std::to_string(x) + " " + std::to_string(y) +
                               " click 1");
    }

    // Ctrl+O, then the file's name typed into the dialog, which opens in the
    // working directory and answers with the absolute path. (The dialog's
    // completion rewrites a typed path at each "/", so the name is typed
    // relative to the directory it shows.)
    bool open_image(const std::string& name) {
        if (!key("ctrl+o")) return false;
        const unsigned long dialog = driver::find_window("Image file", 10);
        if (!dialog) return false;
        if (!driver::xdotool("windowfocus --sync " + std::to_string(dialog))) return false;
        if (!driver::xdotool("type --delay 30 '" + name + "'") || !driver::xdotool("key Return")) return false;
        // Gone once the command has the name; the image is loaded before the
        // program takes the next key.
        return driver::eventually([] { return driver::find_window("Image file", 0) == 0; }, 10);
    }

    // "Quick Save log" (on the Analyze page) and the newest quick-saved log.
    std::string quick_saved_log() {
        click(800, 368);
        pause(0.3);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("veskolog_", 0) == 0) names.push_back(entry.path().string());
        }
        if (names.empty()) return "";
        return driver::read_file(*std::max_element(names.begin(), names.end()));
    }

    // Quick-saves the log until it holds text.
    std::string log_once_it_holds(const std::string& text, double seconds) {
        std::string log;
        driver::eventually(
            [&] {
                log = quick_saved_log();
                return log.find(text) != std::string::npos;
            },
            seconds);
        return log;
    }

    // Picks item `steps` below the current one of the chooser at (x, y).
    bool choose(int x, int y, int steps) {
        if (!click(x, y)) return false;
        pause(0.4); // the menu opens with the current item marked
        std::string keys;
        for (int i = 0; i < steps; ++i) keys += "Down ";
        return driver::xdotool("key " + keys + "Return");
    }

    // Closes the window as a window manager would; the wait status, or -1.
    int close(double seconds) {
        if (!driver::request_close(window)) return -1;
        return program.wait_exit(seconds);
    }

    std::string dir;
    driver::Program program;
    unsigned long window = 0;
};

bool exited_with_zero(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The number after prefix on its log line (either decimal separator), or -1.
double logged_number(const std::string& log, const std::string& prefix) {
    const std::size_t at = log.find(prefix);
    if (at == std::string::npos) return -1;
    std::string number = log.substr(at + prefix.size(), 40);
    std::replace(number.begin(), number.end(), ',', '.');
    return std::strtod(number.c_str(), nullptr);
}

// ---- the output view as drawn ------------------------------------------------

// The window's pixels; the rendered picture is found as the box of pixels
// that differ from the view's empty background.
class Capture {
public:
    explicit Capture(unsigned long window) {
        display_ = XOpenDisplay(nullptr);
        if (display_) image_ = XGetImage(display_, window, 0, 0, 880, 649, AllPlanes, ZPixmap);
    }
    ~Capture() {
        if (image_) XDestroyImage(image_);
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return image_ != nullptr; }
    Rgb at(int x, int y) const {
        const unsigned long p = XGetPixel(image_, x, y);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    // The picture inside the output view (15, 70, 715, 560), away from the
    // shading of its frame and from its scrollbars. The picture's FR-4 border
    // is dark in every scale, far from the light background.
    bool find_picture(int* left, int* top, int* width, int* height) const {
        const Rgb background = at(40, 95);
        auto far_from_background = [&](const Rgb& c) {
            return std::abs(c.r - background.r) > 40 || std::abs(c.g - background.g) > 40 ||
                   std::abs(c.b - background.b) > 40;
        };
        int x0 = 10000, y0 = 10000, x1 = -1, y1 = -1;
        for (int y = 85; y < 600; ++y)
            for (int x = 25; x < 700; ++x)
                if (far_from_background(at(x, y))) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        *left = x0, *top = y0, *width = x1 - x0 + 1, *height = y1 - y0 + 1;
        return x1 >= 0;
    }

private:
    Display* display_ = nullptr;
    XImage* image_ = nullptr;
};

// Window coordinates of the two choosers of the Output page.
constexpr int colormap_x = 800, colormap_y = 107, kind_x = 800, kind_y = 147;

// ---- the runs ---------------------------------------------------------------

TEST(WholeRoad, AStripAnalysedThroughTheWindowHasItsExactResistance) {
    // Source column, N copper pixels, sink column, 3 rows, inside an FR-4 border.
    constexpr int n = 20, rows = 3, width = n + 4, height = rows + 2;
    const std::string dir = driver::make_temp_dir();
    write_bmp(dir + "/strip.bmp", width, height, [](int x, int y) {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return fr4_colour;
        if (x == 1) return source_colour;
        if (x == width - 2) return sink_colour;
        return copper_colour;
    });

    Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.open_image("strip.bmp"));
    ASSERT_TRUE(session.key("ctrl+k"));
    ASSERT_TRUE(session.key("ctrl+n"));
    const std::string log = session.log_once_it_holds("Finished in", 60);
    ASSERT_NE(log.find("Finished in"), std::string::npos) << log;

    EXPECT_NE(log.find("Reading image:\r\n" + dir + "/strip.bmp\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Image pixel dimensions: 24 wide x 5 high"), std::string::npos);
    EXPECT_NE(log.find("  Material 1 pixel count = 60"), std::string::npos);
    EXPECT_EQ(log.find("Simulation failed/aborted"), std::string::npos);
    // N + 1 links of sigma t in series in each row (square pixels), the rows
    // side by side: Copper Foil at 20 deg C, 1 oz copper.
    const double sigma = 100 / 1.724 * 1e6;
    const double thickness = 34.057102904199995e-6;
    const double expected = (n + 1) / (rows * sigma * thickness);
    EXPECT_NEAR(logged_number(log, "  Effective DC resistance   = "), expected, expected * 1e-6);

    // The result on the Output page, then the end of the program.
    ASSERT_TRUE(session.key("ctrl+w"));
    EXPECT_TRUE(driver::eventually(
        [&] {
            Capture capture(session.window);
            int left, top, w, h;
            return capture.ok() && capture.find_picture(&left, &top, &w, &h) && w == width && h == height;
        },
        10))
        << "the strip's picture is not shown";
    EXPECT_TRUE(exited_with_zero(session.close(20)));
}

TEST(WholeRoad, TheOutputPageRendersEveryColourScaleAndThePairMap) {
    // A plate fed along part of its left edge and drained at part of its
    // right edge, with a round hole: currents of every direction and size.
    constexpr int width = 160, height = 100;
    const std::string dir = driver::make_temp_dir();
    write_bmp(dir + "/plate.bmp", width, height, [](int x, int y) {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return fr4_colour;
        if (x == 1 && y > 20 && y < 80) return source_colour;
        if (x == width - 2 && y > 30 && y < 50) return sink_colour;
        if ((x - 80) * (x - 80) + (y - 50) * (y - 50) < 400) return fr4_colour;
        return copper_colour;
    });

    Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.open_image("plate.bmp"));
    ASSERT_TRUE(session.key("ctrl+k"));
    ASSERT_TRUE(session.key("ctrl+n"));
    const std::string log = session.log_once_it_holds("Finished in", 120);
    ASSERT_NE(log.find("  Effective DC resistance"), std::string::npos) << log;
    ASSERT_TRUE(session.key("ctrl+w"));

    // Each step: the chooser, how far down from its current item, a name.
    struct Step {
        int x, y, steps;
        const char* name;
    };
    const Step steps[] = {
        {colormap_x, colormap_y, 0, "default"}, {colormap_x, colormap_y, 1, "gray"},
        {colormap_x, colormap_y, 1, "jet"},     {colormap_x, colormap_y, 1, "hot"},
        {colormap_x, colormap_y, 1, "cold"},    {kind_x, kind_y, 3, "pair-map"},
        {kind_x, kind_y, 1, "voltage-cold"},    {colormap_x, colormap_y, -4, "voltage-default"},
    };
    // A copper pixel above the hole and a source and a sink pixel.
    const int copper_x = 40, copper_y = 20, source_x = 1, source_y = 50, sink_x = width - 2, sink_y = 40;
    std::vector<Rgb> copper;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.steps >= 0) {
            ASSERT_TRUE(session.choose(s.x, s.y, s.steps));
        } else {
            ASSERT_TRUE(session.click(s.x, s.y));
            pause(0.4);
            std::string keys;
            for (int i = 0; i < -s.steps; ++i) keys += "Up ";
            ASSERT_TRUE(driver::xdotool("key " + keys + "Return"));
        }
        pause(0.5);
        const std::string shot = dir + "/output-" + s.name + ".png";
        EXPECT_TRUE(driver::screenshot(shot));
        std::cout << "screenshot: " << shot << "\n";

        Capture capture(session.window);
        ASSERT_TRUE(capture.ok());
        int left = 0, top = 0, w = 0, h = 0;
        ASSERT_TRUE(capture.find_picture(&left, &top, &w, &h));
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        const Rgb c = capture.at(left + copper_x, top + copper_y);
        copper.push_back(c);
        const std::string name = s.name;
        if (name == "gray") {
            EXPECT_TRUE(c.r == c.g && c.g == c.b) << c;
        } else if (name == "pair-map") {
            EXPECT_EQ(c.b, 0) << c;
        } else if (name == "voltage-default") {
            EXPECT_EQ(capture.at(left + source_x, top + source_y), (Rgb{255, 255, 255}));
            EXPECT_EQ(capture.at(left + sink_x, top + sink_y), (Rgb{0, 0, 0}));
        }
    }
    // Every colour scale gives the copper pixel a colour of its own.
    for (std::size_t i = 0; i < 7; ++i)
        for (std::size_t j = i + 1; j < 7; ++j) EXPECT_NE(copper[i], copper[j]) << steps[i].name << " " << steps[j].name;
    EXPECT_TRUE(exited_with_zero(session.close(20)));
}

TEST(WholeRoad, ClosingDuringALongSolveEndsWithStatusZero) {
    constexpr int side = 800;
    const std::string dir = driver::make_temp_dir();
    write_bmp(dir + "/sheet.bmp", side, side, [](int x, int) {
        return x == 0 ? source_colour : x == side - 1 ? sink_colour : copper_colour;
    });

    Session session(dir);
    ASSERT_NE(session.window, 0u) << "main window did not appear";
    ASSERT_TRUE(session.open_image("sheet.bmp"));
    ASSERT_TRUE(session.key("ctrl+k"));
    ASSERT_TRUE(session.key("ctrl+n"));
    const std::string log = session.log_once_it_holds("Simulation parameters:", 60);
    ASSERT_NE(log.find("Simulation parameters:"), std::string::npos) << log;
    pause(1.0);
    ASSERT_EQ(session.quick_saved_log().find("Total iteration count"), std::string::npos)
        << "the solve ended before the window was closed";

    EXPECT_TRUE(exited_with_zero(session.close(60)));
}

} // namespace
