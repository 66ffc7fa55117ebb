// The window's open-image and result-display commands: what opening an image
// logs and switches, what the Output page renders for each chooser setting,
// what the pointer probe shows, and that results of one image never reach the
// picture or the read-outs of an image of another size.
#include "window_setup.h"

#include "engine/gui_hooks.h"
#include "engine/result_figures.h"
#include "engine/simulation_state.h"
#include "render/image_loading.h"
#include "render/image_view.h"
#include "render/rendering.h"
#include "support/capture_log.h"
#include "support/test_images.h"
#include "ui/close_guard.h"
#include "ui/commands.h"
#include "ui/file_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <gtest/gtest.h>
// After the test framework, whose names the X headers' macros would take; the
// X Colormap type is renamed while they are read, as the renderer has its own.
#define Colormap XColormap
#include <FL/fl_draw.H>
#undef Colormap
#include <png.h>
// After the test framework (the X headers define None and Bool as macros),
// with the X Colormap type renamed while they are read.
#define Colormap XColormap
#include <FL/fl_draw.H>
#undef Colormap

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_images::Bytes;

// ---- fixture files ---------------------------------------------------------

// A 24-bit uncompressed BMP whose pixel (x, y) is (10x + 1, 10y + 2, 50).
void write_bmp(const std::string& path, int w, int h) {
    test_images::write_bmp(path, w, h, [](int x, int y) {
        return test_images::Rgb{static_cast<unsigned char>(10 * x + 1), static_cast<unsigned char>(10 * y + 2),
                                50};
    });
}

// A 4 x 2 PNG of the colour type, every byte 200.
void write_png(const std::string& path, int colour_type) {
    test_images::write_png(path, 4, 2, colour_type, [](int, int) -> unsigned char { return 200; });
}

// ---- the file dialog -------------------------------------------------------

struct ChooserStub {
    std::string answer;
    bool cancel = false;
    int calls = 0;
    std::string title, filter;
    bool preset_given = false;
};
ChooserStub chooser;

const char* answer_chooser(const char* title, const char* filter, const char* preset) {
    ++chooser.calls;
    chooser.title = title ? title : "";
    chooser.filter = filter ? filter : "";
    chooser.preset_given = preset != nullptr;
    return chooser.cancel ? nullptr : chooser.answer.c_str();
}

void open_image(const std::string& path) {
    chooser.cancel = false;
    chooser.answer = path;
    open_input_image(open_image_button);
}

// ---- widget states ---------------------------------------------------------

std::vector<Fl_Widget*> switched_widgets() {
    return {check_button, analyze_button, show_button,       input_tab,      analyze_tab,
            output_tab,   save_image_button, save_data_button, open_image_button};
}

std::vector<Fl_Value_Output*> probe_outputs() {
    return {pixel_rgb_outputs[0], pixel_rgb_outputs[1], pixel_rgb_outputs[2], total_current_output,
            x_current_output,     y_current_output,     pixel_voltage_output, current_density_output};
}

// What these tests change in the shared windows, put back afterwards.
class WindowSnapshot {
public:
    WindowSnapshot() {
        for (Fl_Widget* w : switched_widgets()) states_.push_back({w->active() != 0, w->visible() != 0});
        for (Fl_Value_Output* o : probe_outputs()) values_.push_back(o->value());
        colormap_ = colormap_choice->value();
        kind_ = output_kind_choice->value();
        title_ = main_window->label();
    }
    ~WindowSnapshot() {
        std::size_t i = 0;
        for (Fl_Widget* w : switched_widgets()) {
            states_[i].active ? w->activate() : w->deactivate();
            states_[i].visible ? w->show() : w->hide();
            ++i;
        }
        i = 0;
        for (Fl_Value_Output* o : probe_outputs()) o->value(values_[i++]);
        colormap_choice->value(colormap_);
        output_kind_choice->value(kind_);
        main_window->copy_label(title_.c_str());
        display_image.output_kind = 0;
        // Neither view may keep a picture that later tests free.
        for (Fl_Image_Display* view : {input_view, output_view}) {
            view->image(nullptr);
            view->scale(0);
            view->set_mouse_callback(nullptr);
            view->mouse_callback_enabled = false;
        }
    }

private:
    struct State {
        bool active, visible;
    };
    std::vector<State> states_;
    std::vector<double> values_;
    int colormap_ = 0, kind_ = 0;
    std::string title_;
};

class OutputCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { build_main_windows(); }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavelin_output_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        snapshot = std::make_unique<WindowSnapshot>();
        previous_chooser = choose_file;
        choose_file = answer_chooser;
        chooser = ChooserStub{};
    }
    void TearDown() override {
        choose_file = previous_chooser;
        snapshot.reset();
        window_state.input_pixels = nullptr;
        free_grid(window_state);
        fs::remove_all(dir);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    CaptureLog log;
    std::unique_ptr<WindowSnapshot> snapshot;
    const char* (*previous_chooser)(const char*, const char*, const char*) = nullptr;
};

// The controls as a completed run and a render leave them: everything available.
void as_after_a_run() {
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(check_button), static_cast<Fl_Widget*>(analyze_button),
                         static_cast<Fl_Widget*>(show_button), static_cast<Fl_Widget*>(output_tab),
                         static_cast<Fl_Widget*>(save_image_button), static_cast<Fl_Widget*>(save_data_button)})
        w->activate();
}

// ---- opening an image ------------------------------------------------------

TEST_F(OutputCommands, OpenLogsAndSwitchesTheControlsForEachKindOfFile) {
    write_bmp(path("previous.bmp"), 2, 2);
    write_bmp(path("layer.bmp"), 5, 3);
    write_bmp(path("run 100%s %d%n.bmp"), 5, 3);
    write_png(path("gray.png"), PNG_COLOR_TYPE_GRAY);
    write_png(path("alpha.png"), PNG_COLOR_TYPE_RGB_ALPHA);
    test_images::write_file(path("notes.png"), Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    const std::string gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
    test_images::write_file(path("gif.png"), Bytes(gif.begin(), gif.end()));
    // A 5 x 3 BMP cut short in its second row.
    write_bmp(path("cut.bmp"), 5, 3);
    fs::resize_file(path("cut.bmp"), 80);
    fs::create_directory(path("folder.bmp"));

    enum Outcome { Accepted, Refused, Unreadable };
    // What each kind of open leaves switched; a failed open that the loader
    // survived with the previous image leaves everything as it was.
    struct Case {
        std::string file;
        Outcome outcome;
        std::string error; // the one error line, if any
    };
    const std::string missing = path("missing.bmp");
    const Case cases[] = {
        {path("layer.bmp"), Accepted, ""},
        {path("run 100%s %d%n.bmp"), Accepted, ""},
        {path("gray.png"), Refused, "Error! Unsupported color depth. Only 24-bit images."},
        {path("alpha.png"), Refused, "Error! Unsupported color depth. Only 24-bit images."},
        {path("notes.png"), Refused, "Error loading image"},
        {path("gif.png"), Refused, "Error loading image"},
        {path("cut.bmp"), Refused, "Error loading image: the file is truncated"},
        {missing, Unreadable, "Error! Open " + missing + " failed: " + std::strerror(ENOENT)},
        {path("folder.bmp"), Unreadable,
         "Error! Open " + path("folder.bmp") + " failed: " + std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        open_image(path("previous.bmp"));
        ASSERT_EQ(window_state.grid.image_width, 2);
        Fl_Image* const previous = input_view->image();
        ASSERT_NE(previous, nullptr);
        EXPECT_STREQ(main_window->label(), "Tavelin \xe2\x80\x94 previous.bmp");
        as_after_a_run();
        CaptureLog::clear();

        open_image(c.file);

        std::vector<std::string> expected;
        if (c.outcome != Unreadable) expected = {"Reading image:", c.file};
        if (c.outcome == Accepted) expected.push_back("Image pixel dimensions: 5 wide x 3 high");
        else expected.push_back(c.error);
        EXPECT_EQ(log.lines(), expected);
        EXPECT_EQ(log.errors(), c.outcome == Accepted ? std::vector<std::string>{} : std::vector<std::string>{c.error});

        // An accepted image waits for its Check; a file that is not accepted
        // leaves the previous image's controls as they were, all available.
        const bool accepted = c.outcome == Accepted;
        EXPECT_TRUE(check_button->active());
        EXPECT_NE(analyze_button->active() != 0, accepted);
        EXPECT_NE(show_button->active() != 0, accepted);
        EXPECT_NE(output_tab->active() != 0, accepted);
        EXPECT_NE(save_image_button->active() != 0, accepted);
        EXPECT_NE(save_data_button->active() != 0, accepted);
        const std::string title =
            accepted ? fs::path(c.file).filename().string() : "previous.bmp";
        EXPECT_EQ(std::string(main_window->label()), "Tavelin \xe2\x80\x94 " + title);

        unsigned char r = 0, g = 0, b = 0;
        if (accepted) {
            EXPECT_EQ(window_state.grid.image_width, 5);
            EXPECT_EQ(window_state.grid.image_height, 3);
            ASSERT_NE(input_view->image(), nullptr);
            EXPECT_EQ(input_view->image()->w(), 5);
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(input_view->image()->data()[0]),
                      input_image.pixels.data());
            EXPECT_EQ(input_view->scale(), 1.0f);
            EXPECT_EQ(input_view->mouse_callback, &record_pointer_color);
            EXPECT_TRUE(input_view->mouse_callback_enabled);
            EXPECT_EQ(output_view->mouse_callback, &probe_output_pixel);
            EXPECT_TRUE(output_view->mouse_callback_enabled);
            ASSERT_EQ(read_input_pixel(input_image, window_state, 4, 2, &r, &g, &b), 0);
            EXPECT_EQ(r, 41);
            EXPECT_EQ(g, 22);
            EXPECT_EQ(b, 50);
        } else {
            // Still the previous picture over the previous pixels.
            EXPECT_EQ(input_view->image(), previous);
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(previous->data()[0]), input_image.pixels.data());
            EXPECT_EQ(window_state.input_pixels, input_image.pixels.data());
            EXPECT_EQ(window_state.grid.image_width, 2);
            EXPECT_EQ(window_state.grid.image_height, 2);
            ASSERT_EQ(read_input_pixel(input_image, window_state, 1, 1, &r, &g, &b), 0);
            EXPECT_EQ(r, 11);
            EXPECT_EQ(g, 12);
        }
    }
    EXPECT_EQ(chooser.title, "Image file");
    // Both formats first, then each alone.
    EXPECT_EQ(chooser.filter, "Images (*.{bmp,png})\tBMP (*.bmp)\tPNG (*.png)");
    EXPECT_FALSE(chooser.preset_given);
}

// Pad markings belong to their image: a new one ends the modes, the preview
// and the undo steps, and its Check is available.
TEST_F(OutputCommands, ANewImageEndsThePadMarkingOfTheOldOne) {
    write_bmp(path("previous.bmp"), 2, 2);
    write_bmp(path("layer.bmp"), 5, 3);
    open_image(path("previous.bmp"));
    mark_source_button->do_callback();
    input_view->press_image_x = input_view->press_image_y = 0;
    on_input_view_click(input_view);
    ASSERT_TRUE(mark_undo_button->active());
    ASSERT_FALSE(check_button->active()); // waiting for Apply or Undo

    open_image(path("layer.bmp"));
    EXPECT_EQ(mark_source_button->value(), 0);
    EXPECT_FALSE(mark_apply_button->active());
    EXPECT_FALSE(mark_undo_button->active());
    EXPECT_TRUE(check_button->active());
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_NAVIGATE);
}

TEST_F(OutputCommands, ACancelledChooserChangesNothing) {
    write_bmp(path("layer.bmp"), 5, 3);
    struct Case {
        const char* name;
        bool load_first;
        bool after_run;
    };
    const Case cases[] = {
        {"before any image", false, false},
        {"after an accepted image", true, false},
        {"after a run", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.load_first) {
            open_image(path("layer.bmp"));
        } else {
            check_button->deactivate(); // as at start-up
            analyze_button->deactivate();
        }
        if (c.after_run) as_after_a_run();
        Fl_Image* const shown = input_view->image();
        std::vector<bool> active;
        for (Fl_Widget* w : switched_widgets()) active.push_back(w->active() != 0);
        CaptureLog::clear();
        const int calls = chooser.calls;

        chooser.cancel = true;
        open_input_image(open_image_button);

        EXPECT_EQ(chooser.calls, calls + 1);
        std::vector<bool> now;
        for (Fl_Widget* w : switched_widgets()) now.push_back(w->active() != 0);
        EXPECT_EQ(now, active);
        EXPECT_EQ(check_button->active() != 0, c.load_first);
        EXPECT_EQ(input_view->image(), shown);
        EXPECT_TRUE(log.lines().empty());
    }
}

// On screen: after a file that is not accepted the view still draws the
// previous image, the very pixels it drew before, and Check stays available.
TEST_F(OutputCommands, AFailedOpenKeepsThePreviousImageOnScreen) {
    write_bmp(path("previous.bmp"), 40, 30);
    write_bmp(path("cut.bmp"), 40, 30);
    fs::resize_file(path("cut.bmp"), 54 + 120 * 20);
    fill_display_gamma(); // as the start-up does: the view draws through it
    main_tabs->value(input_tab);
    main_window->show();
    main_window->wait_for_expose();
    open_image(path("previous.bmp"));
    as_after_a_run();

    // Inside the 40 x 30 picture, which the view centres in its viewport
    // (the view less its scrollbars).
    const int w = 16, h = 12;
    const int x = input_view->x() + (input_view->w() - 17) / 2 - w / 2;
    const int y = input_view->y() + (input_view->h() - 17) / 2 - h / 2;
    auto screen = [&] {
        input_view->redraw();
        settle();
        Fl::flush();
        Bytes pixels(static_cast<std::size_t>(w * h * 3));
        main_window->make_current();
        fl_read_image(pixels.data(), x, y, w, h);
        return pixels;
    };
    const Bytes before = screen();
    // write_bmp's pixels differ from column to column.
    ASSERT_NE(std::count(before.begin(), before.end(), before[0]), static_cast<long>(before.size()))
        << "the image is not drawn";

    open_image(path("cut.bmp"));
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Error loading image: the file is truncated"});
    EXPECT_EQ(screen(), before);
    EXPECT_TRUE(check_button->active());
    EXPECT_TRUE(analyze_button->active());
    EXPECT_TRUE(output_tab->active());
    main_window->hide();
    settle();
}

// ---- rendering and probing -------------------------------------------------

// Results of a 4 x 3 image, every pixel's values distinct; the border cells
// hold a value no pixel has, so a read of the wrong cell shows.
constexpr int result_w = 4, result_h = 3;
constexpr double border_value = 1e9;
const double magnitude[result_h][result_w] = {{0, 0.25, 0.5, 1}, {0.1, 0.2, 0.3, 0.4}, {0.6, 0.7, 0.8, 0.9}};
const double potential[result_h][result_w] = {{1, 0.75, 0.25, 0}, {1, 0.65, 0.35, 0}, {1, 0.55, 0.45, 0}};

// X and Y currents: X runs 0 ... 1 and Y 0 ... 0.25, both at their top in pixel (3, 0).
double current_x_at(int x, int y) { return x == 3 && y == 0 ? 1 : (x + 4 * y) / 100.0; }
double current_y_at(int x, int y) { return x == 3 && y == 0 ? 0.25 : (x + 4 * y) / 1000.0; }

void fill_results(int w = result_w, int h = result_h) {
    window_state.input_pixels = nullptr;
    window_state.grid.image_width = w;
    window_state.grid.image_height = h;
    ASSERT_EQ(allocate_grid(window_state), 0);
    const AnalysisGrid& g = window_state.grid;
    for (int i = 0; i < g.cell_count; ++i)
        window_state.current_magnitude[i] = window_state.current_x[i] = window_state.current_y[i] =
            window_state.voltage[i] = border_value;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = cell_of_pixel(g, x, y);
            window_state.current_magnitude[i] = magnitude[y % result_h][x % result_w];
            window_state.voltage[i] = potential[y % result_h][x % result_w];
            window_state.current_x[i] = current_x_at(x % result_w, y % result_h);
            window_state.current_y[i] = current_y_at(x % result_w, y % result_h);
        }
    const double minimum[3] = {0, 0, 0}, maximum[3] = {1, 1, 0.25};
    for (int k = 0; k < 3; ++k) {
        window_state.min_current[k] = minimum[k];
        window_state.max_current[k] = maximum[k];
    }
    window_state.initial_voltage[Sink] = 0;
    window_state.initial_voltage[Source] = 1;
    // Fields filled by hand have no figures: no hotspots of an earlier run
    // are marked on their picture.
    window_run.figures = ResultFigures{};
}

struct Colour {
    int r, g, b;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Pixel (x, y) of the picture the output view shows.
Colour shown_pixel(int x, int y) {
    const Fl_Image* image = output_view->image();
    if (!image || x < 0 || y < 0 || x >= image->w() || y >= image->h() || image->d() != 3) return {-1, -1, -1};
    const unsigned char* p =
        reinterpret_cast<const unsigned char*>(image->data()[0]) + (static_cast<std::size_t>(y) * image->w() + x) * 3;
    return {p[0], p[1], p[2]};
}

void choose(Fl_Choice* chooser_widget, int item) {
    chooser_widget->value(item);
    chooser_widget->do_callback();
}

TEST_F(OutputCommands, ShowBringsTheOutputPageAndRendersTheChosenResult) {
    fill_results();
    colormap_choice->value(ColormapDefault);
    output_kind_choice->value(OutputCurrentDensity);
    // Show is on the Analyze page.
    input_tab->hide();
    analyze_tab->show();
    output_tab->hide();
    output_view->scale(0);
    save_image_button->deactivate();
    save_data_button->deactivate();

    show_button->do_callback();

    EXPECT_FALSE(analyze_tab->visible());
    EXPECT_TRUE(output_tab->visible());
    EXPECT_EQ(main_tabs->value(), output_tab);
    ASSERT_NE(output_view->image(), nullptr);
    EXPECT_EQ(output_view->image(), display_toolkit_image);
    EXPECT_EQ(output_view->image()->w(), result_w);
    EXPECT_EQ(output_view->image()->h(), result_h);
    EXPECT_EQ(output_view->scale(), 1.0f); // from fit mode to 1:1
    EXPECT_TRUE(save_image_button->active());
    EXPECT_TRUE(save_data_button->active());
    // Default scale over 0 ... 1: black, blue at a quarter, red at the middle, white at the top.
    EXPECT_EQ(shown_pixel(0, 0), (Colour{0, 0, 0}));
    EXPECT_EQ(shown_pixel(1, 0), (Colour{0, 0, 191}));
    EXPECT_EQ(shown_pixel(2, 0), (Colour{255, 0, 0}));
    EXPECT_EQ(shown_pixel(3, 0), (Colour{255, 255, 255}));

    // A zoom the user chose survives the next refresh.
    output_view->scale(2.0f);
    refresh_display();
    EXPECT_EQ(output_view->scale(), 2.0f);
}

TEST_F(OutputCommands, EveryChooserChangeRendersAgain) {
    fill_results();
    colormap_choice->value(ColormapDefault);
    output_kind_choice->value(OutputCurrentDensity);
    show_results();

    struct Step {
        const char* name;
        Fl_Choice* widget;
        int item;
        std::vector<std::pair<int, Colour>> pixels; // x in row 0 and its colour
        int recorded_colormap;
    };
    const Step steps[] = {
        {"Gray", colormap_choice, ColormapGray, {{0, {0, 0, 0}}, {1, {63, 63, 63}}, {3, {255, 255, 255}}}, ColormapGray},
        {"Hot", colormap_choice, ColormapHot, {{2, {255, 127, 0}}, {3, {255, 255, 255}}}, ColormapHot},
        {"Jet", colormap_choice, ColormapJet, {{0, {0, 0, 0}}, {3, {255, 0, 0}}}, ColormapJet},
        {"Cold", colormap_choice, ColormapCold, {{0, {0, 0, 0}}, {1, {0, 127, 96}}, {3, {255, 255, 0}}}, ColormapCold},
        {"Gray again", colormap_choice, ColormapGray, {{1, {63, 63, 63}}}, ColormapGray},
        // The pair map whatever colour scale is chosen: X = 1, Y = 0.25 over 0 ... 1.
        {"X vs Y", output_kind_choice, OutputCurrentXvsY, {{3, {127, 255, 0}}}, ColormapPair},
        {"back to current density", output_kind_choice, OutputCurrentDensity, {{1, {63, 63, 63}}}, ColormapGray},
        {"X current", output_kind_choice, OutputCurrentDensityX, {{3, {255, 255, 255}}, {2, {5, 5, 5}}}, ColormapGray},
        {"Default", colormap_choice, ColormapDefault, {{3, {255, 255, 255}}}, ColormapDefault},
        // Voltage: source pixels (left column) white, sink pixels (right column) black.
        {"Voltage", output_kind_choice, OutputVoltage, {{0, {255, 255, 255}}, {3, {0, 0, 0}}}, ColormapDefault},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        choose(s.widget, s.item);
        ASSERT_NE(output_view->image(), nullptr);
        EXPECT_EQ(output_view->image(), display_toolkit_image);
        EXPECT_EQ(display_image.colormap, s.recorded_colormap);
        for (const auto& [x, colour] : s.pixels) EXPECT_EQ(shown_pixel(x, 0), colour) << "x = " << x;
    }
    EXPECT_EQ(colormap_choice->value(), ColormapDefault);
    // Source and sink are whole columns.
    for (int y = 0; y < result_h; ++y) {
        EXPECT_EQ(shown_pixel(0, y), (Colour{255, 255, 255}));
        EXPECT_EQ(shown_pixel(3, y), (Colour{0, 0, 0}));
    }
}

TEST_F(OutputCommands, TheProbeShowsTheCellUnderThePointerAndNothingOutsideThePicture) {
    fill_results();
    colormap_choice->value(ColormapGray);
    output_kind_choice->value(OutputCurrentDensity);
    show_results();
    const std::vector<Fl_Value_Output*> outputs = probe_outputs();
    for (Fl_Value_Output* o : outputs) o->value(-7);

    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {result_w, 0}, {0, result_h}}) {
        probe_output_pixel(x, y);
        for (Fl_Value_Output* o : outputs) EXPECT_EQ(o->value(), -7) << o->label() << " at " << x << ", " << y;
    }

    struct Probe {
        int x, y;
    };
    for (const Probe& p : {Probe{3, 0}, Probe{1, 2}, Probe{0, 1}}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        probe_output_pixel(p.x, p.y);
        const Colour c = shown_pixel(p.x, p.y);
        EXPECT_EQ(pixel_rgb_outputs[0]->value(), c.r);
        EXPECT_EQ(pixel_rgb_outputs[1]->value(), c.g);
        EXPECT_EQ(pixel_rgb_outputs[2]->value(), c.b);
        EXPECT_EQ(total_current_output->value(), magnitude[p.y][p.x]);
        EXPECT_EQ(x_current_output->value(), current_x_at(p.x, p.y));
        EXPECT_EQ(y_current_output->value(), current_y_at(p.x, p.y));
        EXPECT_EQ(pixel_voltage_output->value(), potential[p.y][p.x]);
    }
    EXPECT_EQ(pixel_rgb_outputs[0]->value(), 25); // gray level of 0.1

    // All four values are shown whatever is rendered.
    choose(output_kind_choice, OutputVoltage);
    probe_output_pixel(2, 1);
    EXPECT_EQ(total_current_output->value(), magnitude[1][2]);
    EXPECT_EQ(pixel_voltage_output->value(), potential[1][2]);

    // Without result arrays the picture still answers, the values do not.
    free_grid(window_state);
    probe_output_pixel(2, 1);
    for (Fl_Value_Output* o : {total_current_output, x_current_output, y_current_output, pixel_voltage_output})
        EXPECT_EQ(o->value(), HUGE_VAL) << o->label();
}

TEST_F(OutputCommands, ResultsOfOneImageNeverReachAnImageOfAnotherSize) {
    write_bmp(path("wider.bmp"), 5, 3);
    write_bmp(path("small.bmp"), 2, 2);
    fill_results();
    show_results();
    ASSERT_NE(output_view->image(), nullptr);
    as_after_a_run();

    // A wider image: Show and the Output page are off until the next run, and
    // a refresh forced all the same renders nothing rather than the 4 x 3 grid
    // into a 5 x 3 picture.
    open_image(path("wider.bmp"));
    ASSERT_EQ(window_state.grid.image_width, 5);
    EXPECT_FALSE(show_button->active());
    EXPECT_FALSE(output_tab->active());
    EXPECT_FALSE(save_data_button->active());
    save_image_button->activate();
    save_data_button->activate();
    refresh_display();
    EXPECT_EQ(output_view->image(), nullptr);
    EXPECT_EQ(display_image.pixels, nullptr);
    EXPECT_FALSE(save_image_button->active());
    EXPECT_FALSE(save_data_button->active());
    for (Fl_Value_Output* o : probe_outputs()) o->value(-7);
    probe_output_pixel(0, 0);
    for (Fl_Value_Output* o : probe_outputs()) EXPECT_EQ(o->value(), -7) << o->label();

    // A picture of the 4 x 3 results, then a 2 x 2 image checked (its grid
    // allocated) without a new render: the picture still answers the
    // pointer, but no cell outside the new grid is read.
    fill_results();
    refresh_display();
    ASSERT_NE(output_view->image(), nullptr);
    open_image(path("small.bmp"));
    ASSERT_EQ(allocate_grid(window_state), 0);
    ASSERT_EQ(window_state.grid.grid_width, 4);
    for (Fl_Value_Output* o : probe_outputs()) o->value(-7);
    probe_output_pixel(3, 2);
    EXPECT_NE(pixel_rgb_outputs[0]->value(), -7);
    for (Fl_Value_Output* o : {total_current_output, x_current_output, y_current_output, pixel_voltage_output})
        EXPECT_EQ(o->value(), HUGE_VAL) << o->label();
}

// ---- a failed open, a second run, the probe's place and density ------------

// The screen colour at window coordinates (x, y) of the shown main window.
Colour screen_pixel(int x, int y) {
    main_window->make_current();
    unsigned char* p = fl_read_image(nullptr, x, y, 1, 1);
    if (!p) return {-1, -1, -1};
    const Colour c{p[0], p[1], p[2]};
    delete[] p;
    return c;
}

// Window coordinates of the centre of picture pixel (px, py) while the output
// view shows it at scale 8, centred and smaller than the viewport.
void picture_pixel_centre(int px, int py, int* x, int* y) {
    const Fl_Image_Display* v = output_view;
    const int inner_x = v->x() + Fl::box_dx(v->box()), inner_y = v->y() + Fl::box_dy(v->box());
    *x = inner_x + (v->viewport_w() - v->displayed_w) / 2 + 8 * px + 4;
    *y = inner_y + (v->viewport_h() - v->displayed_h) / 2 + 8 * py + 4;
}

// A click on a page's tab label, as the user selects the page.
void click_tab(Fl_Group* page) {
    for (int x = main_tabs->x(); x < main_tabs->x() + main_tabs->w(); x += 4) {
        if (main_tabs->which(x, main_tabs->y() + 10) != page) continue;
        Fl::e_x = x;
        Fl::e_y = main_tabs->y() + 10;
        Fl::e_x_root = Fl::e_x + main_window->x();
        Fl::e_y_root = Fl::e_y + main_window->y();
        Fl::e_keysym = FL_Button + 1;
        Fl::handle(FL_PUSH, main_window);
        Fl::handle(FL_RELEASE, main_window);
        return;
    }
    ADD_FAILURE() << "no tab label of " << page->label();
}

TEST_F(OutputCommands, AFailedOpenKeepsTheImageTheResultsAndTheProbe) {
    write_bmp(path("board.bmp"), result_w, result_h);
    open_image(path("board.bmp"));
    const unsigned char* const pixels = window_state.input_pixels;
    fill_results();
    window_state.input_pixels = pixels; // the results of this very image
    show_results();
    as_after_a_run();
    // The run's sizes, so that the probe shows a density too.
    const double thickness = window_state.layer_thickness;
    const double width = window_state.pixel_width;
    window_state.layer_thickness = 35e-6;
    window_state.pixel_width = 25e-6;
    probe_output_pixel(2, 1);
    ASSERT_TRUE(std::isfinite(current_density_output->value()));
    Fl_Image* const input_picture = input_view->image();
    Fl_Image* const output_picture = output_view->image();
    std::vector<double> probe;
    for (Fl_Value_Output* o : probe_outputs())
        probe.push_back(o->value());
    const std::string pixel_text = probe_pixel_output->value();
    std::vector<bool> active;
    for (Fl_Widget* w : switched_widgets())
        active.push_back(w->active() != 0);
    const std::string title = main_window->label();

    open_image(path("no such board.bmp"));

    EXPECT_EQ(input_view->image(), input_picture);
    EXPECT_EQ(output_view->image(), output_picture);
    EXPECT_EQ(window_state.input_pixels, pixels);
    std::vector<bool> now;
    for (Fl_Widget* w : switched_widgets())
        now.push_back(w->active() != 0);
    EXPECT_EQ(now, active);
    std::size_t i = 0;
    for (Fl_Value_Output* o : probe_outputs())
        EXPECT_EQ(o->value(), probe[i++]) << o->label();
    EXPECT_EQ(probe_pixel_output->value(), pixel_text);
    EXPECT_EQ(main_window->label(), title);
    window_state.layer_thickness = thickness;
    window_state.pixel_width = width;
}

// Opened while the Output page is in front, the new image comes to the front
// on the Input page; the previous image's results are no longer on show.
TEST_F(OutputCommands, AnImageOpenedFromTheOutputPageIsShownOnTheInputPage) {
    write_bmp(path("first.bmp"), result_w, result_h);
    write_bmp(path("second.bmp"), result_w + 1, result_h);
    open_image(path("first.bmp"));
    fill_results();
    show_results();
    as_after_a_run();
    ASSERT_EQ(main_tabs->value(), output_tab);

    open_image(path("second.bmp"));
    EXPECT_EQ(main_tabs->value(), input_tab);
    EXPECT_TRUE(input_tab->visible());
    EXPECT_FALSE(output_tab->visible());
    EXPECT_FALSE(output_tab->active());
    ASSERT_NE(input_view->image(), nullptr);
    EXPECT_EQ(input_view->image()->w(), result_w + 1);

    // A file that is not accepted leaves the page in front as it was.
    main_tabs->value(analyze_tab);
    open_image(path("no such board.bmp"));
    EXPECT_EQ(main_tabs->value(), analyze_tab);
    main_tabs->value(input_tab);
}

// Each command that brings a page to the front leaves that page alone on
// show, from whichever page its key was pressed.
TEST_F(OutputCommands, ACommandFromAnyPageLeavesOnlyItsOwnPageShown) {
    write_bmp(path("board.bmp"), result_w, result_h);
    const struct {
        Fl_Group* from;
        const char* command;
        Fl_Group* shown;
    } cases[] = {
        {input_tab, "show", output_tab},    {analyze_tab, "show", output_tab},
        {output_tab, "check", analyze_tab}, {input_tab, "check", analyze_tab},
        {output_tab, "open", input_tab},    {analyze_tab, "open", input_tab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.from->label());
        open_image(path("board.bmp"));
        const unsigned char* const pixels = window_state.input_pixels;
        fill_results();
        window_state.input_pixels = pixels;
        as_after_a_run();
        main_tabs->value(c.from);
        const std::string command = c.command;
        if (command == "show")
            show_results();
        else if (command == "check")
            check_command();
        else
            open_image(path("board.bmp"));
        EXPECT_EQ(main_tabs->value(), c.shown);
        for (Fl_Group* page : {input_tab, analyze_tab, output_tab})
            EXPECT_EQ(page->visible() != 0, page == c.shown) << page->label();
    }
    main_tabs->value(input_tab);
}

// Show one result, then let a second run replace the results: selecting the
// Output tab shows the new run's picture on the screen, and the probe's
// values of the old picture are gone.
TEST_F(OutputCommands, TheOutputTabShowsTheLatestRunAndClearsTheProbe) {
    fill_display_gamma();
    main_window->show();
    main_window->wait_for_expose(); // drawing before that would be lost
    settle();
    fill_results();
    colormap_choice->value(ColormapGray);
    output_kind_choice->value(OutputCurrentDensity);
    display_image.output_kind = OutputCurrentDensity;
    show_results();
    output_view->scale(8.0f);
    probe_output_pixel(1, 0);
    ASSERT_EQ(total_current_output->value(), magnitude[0][1]);

    // The second run (on the Analyze page, as Analyze leaves it).
    for (int y = 0; y < result_h; ++y)
        for (int x = 0; x < result_w; ++x)
            window_state.current_magnitude[cell_of_pixel(window_state.grid, x, y)] = 1 - magnitude[y][x];
    output_tab->hide();
    analyze_tab->show();
    settle();

    click_tab(output_tab);
    settle();

    EXPECT_TRUE(output_tab->visible());
    for (int py = 0; py < result_h; ++py)
        for (int px = 0; px < result_w; ++px) {
            const int level = static_cast<int>((1 - magnitude[py][px]) * 255);
            int x = 0, y = 0;
            picture_pixel_centre(px, py, &x, &y);
            EXPECT_EQ(screen_pixel(x, y), (Colour{level, level, level})) << px << ", " << py;
        }
    for (Fl_Value_Output* o : probe_outputs())
        EXPECT_TRUE(std::isnan(o->value())) << o->label();
    EXPECT_STREQ(probe_pixel_output->value(), "");
    EXPECT_STREQ(probe_position_output->value(), "");

    output_tab->hide();
    input_tab->show();
    main_window->hide();
    settle();
}

// A run started while the Output page is in front (its key works from every
// page) shows its own result there as soon as it has succeeded.
TEST_F(OutputCommands, ARunEndingWithTheOutputPageInFrontShowsItsResult) {
    fill_results();
    colormap_choice->value(ColormapGray);
    output_kind_choice->value(OutputCurrentDensity);
    display_image.output_kind = OutputCurrentDensity;
    show_results();
    ASSERT_EQ(shown_pixel(1, 0), (Colour{63, 63, 63}));
    for (int y = 0; y < result_h; ++y)
        for (int x = 0; x < result_w; ++x)
            window_state.current_magnitude[cell_of_pixel(window_state.grid, x, y)] = 1 - magnitude[y][x];

    {
        const ToolkitLock gui_thread;
        install_gui_hooks();
        gui_hooks.run_succeeded();
        settle(); // the toolkit runs what the worker handed over
        gui_hooks = GuiHooks{};
    }
    note_results_saved();

    EXPECT_EQ(shown_pixel(1, 0), (Colour{191, 191, 191}));
    EXPECT_EQ(output_view->image(), display_toolkit_image);
}

TEST_F(OutputCommands, TheProbeShowsThePixelItsPositionAndTheCurrentDensity) {
    fill_results();
    show_results();
    const double pixel_x = pixel_x_input->value(), pixel_y = pixel_y_input->value();
    const double thickness = window_state.layer_thickness;
    const double run_x = window_state.pixel_width, run_y = window_state.pixel_height;
    // The run's pixel sizes count, not the inputs edited since.
    window_state.pixel_width = 20e-6;
    window_state.pixel_height = 50e-6;
    pixel_x_input->value(40);
    pixel_y_input->value(10);
    window_state.layer_thickness = 35e-6;

    probe_output_pixel(1, 2);
    EXPECT_STREQ(probe_pixel_output->value(), "1, 2");
    EXPECT_STREQ(probe_position_output->value(), "0.030; 0.125"); // pixel centres, in mm
    // 0.7 A through a column 20 um wide and 35 um thick.
    EXPECT_NEAR(current_density_output->value(), 0.7 / (20e-6 * 35e-6) * 1e-6, 1e-9);

    // No thickness from a run: no density.
    window_state.layer_thickness = 0;
    probe_output_pixel(1, 2);
    EXPECT_TRUE(std::isnan(current_density_output->value()));

    pixel_x_input->value(pixel_x);
    pixel_y_input->value(pixel_y);
    window_state.layer_thickness = thickness;
    window_state.pixel_width = run_x;
    window_state.pixel_height = run_y;
}

} // namespace
