// The Check and Analyze commands of the main window: what they read from the
// widgets, what they switch, and whole runs on a worker thread as the program
// carries them out (start, report, abort, and a new run after an abort).
#include "window_setup.h"

#include "engine/current_drive.h"
#include "engine/gui_hooks.h"
#include "engine/messages.h"
#include "engine/multigrid_runtime.h"
#include "engine/simulation_state.h"
#include "engine/run.h"
#include "engine/solver_choice.h"
#include "engine/worker.h"
#include "io/computation_log.h"
#include "support/process_expectations.h"
#include "ui/commands.h"
#include "ui/startup.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pixel colours of the swatches' start-up colours, as R, G, B.
struct Rgb {
    unsigned char r, g, b;
};
constexpr Rgb sink_rgb{0, 0, 255}, source_rgb{0, 255, 0}, substrate_rgb{0, 0, 0}, m1_rgb{255, 0, 0},
    m2_rgb{192, 192, 192}, m3_rgb{255, 215, 0}, m4_rgb{128, 128, 128};

void set_start_up_colours() {
    const struct {
        Fl_Box* swatch;
        Rgb c;
    } rows[] = {{sink_swatch, sink_rgb}, {source_swatch, source_rgb}, {substrate_swatch, substrate_rgb},
                {material1_swatch, m1_rgb}, {material2_swatch, m2_rgb}, {material3_swatch, m3_rgb},
                {material4_swatch, m4_rgb}};
    for (const auto& row : rows) row.swatch->color(fl_rgb_color(row.c.r, row.c.g, row.c.b));
}

// A 24-bit image owned by the test; rows top first.
struct TestImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;

    TestImage(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, fill);
    }
    // G sink, S source, . substrate, 1..4 materials, ? a colour of no material.
    explicit TestImage(const std::vector<std::string>& rows)
        : TestImage(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), substrate_rgb) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) set(x, y, colour_of(rows[y][x]));
    }
    static Rgb colour_of(char c) {
        switch (c) {
        case 'G': return sink_rgb;
        case 'S': return source_rgb;
        case '1': return m1_rgb;
        case '2': return m2_rgb;
        case '3': return m3_rgb;
        case '4': return m4_rgb;
        case '?': return Rgb{255, 0, 1};
        default: return substrate_rgb;
        }
    }
    void set(int x, int y, Rgb c) {
        unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
    // Hands the pixels to the window's record as the image loader does.
    void load() const {
        window_state.grid.image_width = width;
        window_state.grid.image_height = height;
        window_state.grid.image_depth = 3;
        window_state.input_pixels = pixels.data();
    }
};

// The conductivity inputs and the choosers of materials 2 to 4 belong to the
// definition windows. Where a builder does not provide one yet, a stand-in
// of the same kind takes its place so the Analyze command has it to read.
void build_definition_windows() {
    static bool built = false;
    if (built) return;
    built = true;
    make_material1_window();
    make_materials_window();
    Fl_Group::current(nullptr);
    Fl_Window* holder = nullptr;
    Fl_Value_Input** inputs[] = {&material1_conductivity, &material2_conductivity, &material3_conductivity,
                                 &material4_conductivity};
    Fl_Choice** choosers[] = {&material2_choice, &material3_choice, &material4_choice};
    int y = 0;
    auto place = [&]() {
        if (!holder) holder = new Fl_Window(200, 200, "stand-ins");
        holder->begin();
        return (y += 25);
    };
    for (Fl_Value_Input** input : inputs)
        if (!*input) *input = new Fl_Value_Input(80, place(), 60, 20);
    for (Fl_Choice** chooser : choosers)
        if (!*chooser) {
            *chooser = new Fl_Choice(80, place(), 100, 20);
            (*chooser)->menu(preset_menu);
        }
    if (holder) holder->end();
    Fl_Group::current(nullptr);
}

// The log over the window's list view, installed once per test program.
const MessageSink& window_log_sink() {
    static const MessageSink sink = [] {
        install_computation_log(log_browser);
        return message_sink();
    }();
    return sink;
}

bool logged(const std::string& line) {
    for (const std::string& l : log_lines())
        if (l == line) return true;
    return false;
}

// Index of the first line that starts with prefix, or -1.
int line_starting(const std::string& prefix) {
    const std::vector<std::string> lines = log_lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
}

double logged_number(const std::string& prefix) {
    const int i = line_starting(prefix);
    return i < 0 ? -1.0 : std::strtod(log_lines()[i].c_str() + prefix.size(), nullptr);
}

void clear_log() {
    log_browser->clear();
    computation_log->line_count = 0;
}

bool run_has_ended() {
    return analyze_button->active() && std::strcmp(analyze_button->label(), "Analyze") == 0;
}
bool run_has_started() {
    return analyze_button->active() && std::strcmp(analyze_button->label(), "Abort") == 0;
}

// Lets the toolkit work (and the worker reach the widgets) until the condition
// holds; the caller holds the toolkit lock, which Fl::wait releases while it waits.
bool pump_until(const std::function<bool()>& condition, double seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Fl::wait(0.05);
    }
    return true;
}

// The analysis worker of the program on a thread of its own, with the window's
// hooks; it is told that the program ends and joined when the test is done.
class Worker {
public:
    Worker() : thread_(worker_loop, [] { run_analysis(window_state, window_run); }) { install_gui_hooks(); }
    ~Worker() {
        announce_program_end();
        thread_.join();
        gui_hooks = GuiHooks{};
        handshake.program_running.store(1);
        handshake.analysis_running.store(0);
    }

private:
    std::thread thread_;
};

// What these tests change in the shared windows, put back afterwards so the
// windows' own tests see them as the start-up left them.
class WindowSnapshot {
public:
    WindowSnapshot() {
        for (Fl_Widget* w : switched()) states_.push_back({w, w->active() != 0, w->visible() != 0, w->label()});
        for (Fl_Valuator* v : valuators()) values_.push_back(v->value());
        for (Fl_Choice* c : choosers()) choices_.push_back(c->value());
        for (int slot = 0; slot < material_slot_count; ++slot) colours_.push_back(slot_swatch(slot)->color());
        threads_ = threads_spinner->value();
    }
    ~WindowSnapshot() {
        for (const State& s : states_) {
            s.active ? s.widget->activate() : s.widget->deactivate();
            s.visible ? s.widget->show() : s.widget->hide();
            s.widget->label(s.label);
        }
        std::size_t i = 0;
        for (Fl_Valuator* v : valuators()) v->value(values_[i++]);
        i = 0;
        for (Fl_Choice* c : choosers()) c->value(choices_[i++]);
        for (int slot = 0; slot < material_slot_count; ++slot) slot_swatch(slot)->color(colours_[slot]);
        threads_spinner->value(threads_);
    }

private:
    struct State {
        Fl_Widget* widget;
        bool active, visible;
        const char* label; // static texts, so the pointer stays valid
    };
    static std::vector<Fl_Widget*> switched() {
        return {analyze_button, show_button, check_button, save_log_button, input_tab, analyze_tab, output_tab,
                thickness_choice, max_iterations_input, cutoff_input, threads_spinner, progress_bar};
    }
    static std::vector<Fl_Valuator*> valuators() {
        return {max_iterations_input,   cutoff_input,           voltage_input,          pixel_x_input,
                pixel_y_input,          temperature_output,     material1_conductivity, material2_conductivity,
                material3_conductivity, material4_conductivity};
    }
    static std::vector<Fl_Choice*> choosers() {
        return {thickness_choice, material1_choice, material2_choice, material3_choice, material4_choice};
    }
    std::vector<State> states_;
    std::vector<double> values_;
    std::vector<int> choices_;
    std::vector<Fl_Color> colours_;
    double threads_ = 0;
};

class AnalysisCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        build_main_windows();
        build_definition_windows();
    }

    void SetUp() override {
        snapshot = std::make_unique<WindowSnapshot>();
        previous_sink = message_sink();
        set_message_sink(window_log_sink());
        previous_alert = show_alert;
        show_alert = record_alert;
        handshake.program_running.store(1);
        handshake.analysis_running.store(0);
        arrange();
    }
    void TearDown() override {
        clear_log();
        set_message_sink(previous_sink);
        snapshot.reset();
        show_alert = previous_alert;
        window_state.input_pixels = nullptr;
        free_grid(window_state);
        handshake.program_running.store(1);
        handshake.analysis_running.store(0);
    }

    // An empty log and the widgets at the values the tests start from.
    static void arrange() {
        clear_log();
        alerts.clear();
        set_start_up_colours();
        threads_spinner->value(1);
        thickness_choice->value(default_copper_weight);
        max_iterations_input->value(100000);
        cutoff_input->value(1e-16);
        voltage_input->value(1);
        supply_current_input->value(0);
        pixel_x_input->value(10);
        pixel_y_input->value(10);
        temperature_output->value(20);
        Fl_Value_Input* const conductivities[] = {material1_conductivity, material2_conductivity,
                                                  material3_conductivity, material4_conductivity};
        for (Fl_Value_Input* input : conductivities) input->value(58);
        for (Fl_Choice* chooser : {material1_choice, material2_choice, material3_choice, material4_choice})
            chooser->value(unmatched_preset);

        // The controls as a freshly loaded image leaves them.
        analyze_button->label("A&nalyze");
        analyze_button->deactivate();
        show_button->deactivate();
        output_tab->deactivate();
        output_tab->hide();
        analyze_tab->hide();
        input_tab->activate();
        input_tab->show();
        check_button->activate();
        save_log_button->activate();
        progress_bar->label("Activity");
    }

    std::unique_ptr<WindowSnapshot> snapshot;
    MessageSink previous_sink{};
    void (*previous_alert)(const char*) = nullptr;
};

// Pixels of every material, a different count for each, and one pixel a unit
// off material 1's colour.
const std::vector<std::string> classified_rows = {
    "SS111.2.",
    "G222.?..",
    "33333...",
    "444444..",
};

TEST_F(AnalysisCommands, CheckReportsCountsOrRefusesAndAlwaysShowsTheAnalyzePage) {
    const TestImage image(classified_rows);
    struct Case {
        const char* name;
        bool load_image;
        std::function<void()> arrange;
        bool passes;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"start-up colours", true, [] {}, true, {}},
        {"two swatches alike", true, [] { material4_swatch->color(material2_swatch->color()); }, false,
         {"Error! Materials 4 and 6 have equal colors!"}},
        // An indexed colour counts as black, the substrate's colour.
        {"indexed colour", true, [] { sink_swatch->color(FL_RED); }, false,
         {"Error! Materials 0 and 2 have equal colors!"}},
        {"no image", false, [] {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arrange();
        window_state.input_pixels = nullptr;
        if (c.load_image) image.load();
        c.arrange();
        analyze_button->activate(); // as after an earlier successful check

        check_command();

        EXPECT_EQ(analyze_button->active() != 0, c.passes);
        EXPECT_FALSE(input_tab->visible());
        EXPECT_TRUE(analyze_tab->visible());
        EXPECT_EQ(main_tabs->value(), analyze_tab);
        EXPECT_EQ(alerts, c.errors);
        if (c.passes) {
            const std::vector<std::string> expected = {
                "Allocating memory...",        "Image check:",
                "  Source pixel count  = 2",   "  Sink pixel count    = 1",
                "  FR-4 pixel count    = 10",  "  Material 1 pixel count = 3",
                "  Material 2 pixel count = 4", "  Material 3 pixel count = 5",
                "  Material 4 pixel count = 6", "  Unknown pixel count = 1",
            };
            EXPECT_EQ(log_lines(), expected);
        } else {
            EXPECT_EQ(log_lines(), c.errors); // no counts, and nothing at all without an image
        }
    }
}

TEST_F(AnalysisCommands, AnalyzeTakesEveryParameterFromItsWidgetAndRequestsTheRun) {
    // 1000 x 1000 pixels of 25.4 x 50.8 um: 1 x 2 mil, 25.4 x 50.8 mm.
    TestImage image(1000, 1000, substrate_rgb);
    image.set(0, 0, source_rgb);
    image.set(1, 0, m1_rgb);
    image.set(2, 0, sink_rgb);
    image.load();
    check_command();
    ASSERT_TRUE(analyze_button->active());
    clear_log();

    threads_spinner->value(4);
    max_iterations_input->value(1234.9);
    cutoff_input->value(1e-12);
    voltage_input->value(0.5);
    pixel_x_input->value(25.4);
    pixel_y_input->value(50.8);
    temperature_output->value(70);
    material1_conductivity->value(58);
    material1_choice->value(find_material_preset("Copper Foil (Cu)")); // 3.9e-3 per degree
    material2_conductivity->value(30);
    material2_choice->value(-1); // no selection: no correction, the blank row's name
    material3_conductivity->value(10);
    material3_choice->value(find_material_preset("Nickel (Ni)")); // 6.8e-3 per degree
    material4_conductivity->value(6.689);
    material4_choice->value(find_material_preset("Solder Sn60Pb40"));
    ASSERT_EQ(material2_choice->value(), -1);

    analyze_command(analyze_button);

    EXPECT_EQ(handshake.analysis_running.load(), 1);
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(thickness_choice), static_cast<Fl_Widget*>(max_iterations_input),
                         static_cast<Fl_Widget*>(cutoff_input), static_cast<Fl_Widget*>(threads_spinner)})
        EXPECT_TRUE(w->active()) << w->label();
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(show_button), static_cast<Fl_Widget*>(analyze_button),
                         static_cast<Fl_Widget*>(save_log_button), static_cast<Fl_Widget*>(input_tab),
                         static_cast<Fl_Widget*>(output_tab)})
        EXPECT_FALSE(w->active()) << w->label();

    // sigma_1 = 58 x (1 - 3.9 x 50 / 1000) MS/m; G_x = sigma dy t / dx.
    char conductance[80];
    std::snprintf(conductance, sizeof conductance, "  Material 1 conductance    = %g S/pixel  ",
                  46.69e6 * 2 * copper_thickness_per_oz);
    const std::vector<std::string> expected = {
        "Number of threads: 4",
        "Simulation parameters:",
        "  Max. iterations           = 1234",
        "  Cutoff                    = 1e-12",
        "  Pixel dimensions          = 25.4 x 50.8 \xC2\xB5m (1 x 2 mil)",
        "  Image dimensions          = 25.4 x 50.8 mm (1 x 2 in)",
        "  Layer thickness           = 34.0571 \xC2\xB5m (1.34083 mil)",
        "  Source voltage            = 0.5 V",
        "  Initial temperature       = 70 deg C",
        "  Material 1 conductivity   =      46.69 MS/m   Copper Foil (Cu)",
        "  Material 2 conductivity   =         30 MS/m   Conductive Material",
        "  Material 3 conductivity   =        6.6 MS/m   Nickel (Ni)",
        "  Material 4 conductivity   =      6.689 MS/m   Solder Sn60Pb40",
        conductance,
    };
    const std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
}

// A strip of N = 4 material-1 pixels between a source and a sink pixel: N + 1
// links of sigma t in series (dx = dy), so R = 5 / (sigma t).
const std::vector<std::string> strip_rows = {"S1111G"};
const double strip_resistance = 5.0 / (58e6 * copper_thickness_per_oz);

// The strip loaded and checked, for runs on two threads.
struct CheckedStrip {
    TestImage image{strip_rows};
    CheckedStrip() {
        image.load();
        threads_spinner->value(2);
        check_command();
    }
};

TEST_F(AnalysisCommands, CheckAndAnalyzeRunAStripToItsReportAndHandTheControlsBack) {
    Worker worker;
    ToolkitLock lock;
    const CheckedStrip strip;
    ASSERT_TRUE(analyze_button->active());

    analyze_command(analyze_button);
    ASSERT_TRUE(pump_until(run_has_ended));

    EXPECT_GE(logged_number("  Total iteration count     = "), 1);
    EXPECT_NEAR(logged_number("  Effective DC resistance   = "), strip_resistance, strip_resistance * 1e-6);
    EXPECT_NEAR(logged_number("  Total supply current      = "), 1 / strip_resistance, 1e-6 / strip_resistance);
    EXPECT_GE(line_starting("Finished in "), 0);
    EXPECT_FALSE(logged("Simulation failed/aborted"));
    EXPECT_EQ(log_lines().back(), "-----------------------------------");

    for (Fl_Widget* w : {static_cast<Fl_Widget*>(analyze_button), static_cast<Fl_Widget*>(output_tab),
                         static_cast<Fl_Widget*>(show_button), static_cast<Fl_Widget*>(check_button),
                         static_cast<Fl_Widget*>(save_log_button), static_cast<Fl_Widget*>(input_tab)})
        EXPECT_TRUE(w->active()) << w->label();
    EXPECT_EQ(progress_bar->value(), 0);
    EXPECT_STREQ(progress_bar->label(), "Activity"); // the bar keeps its label for the session
    EXPECT_EQ(handshake.analysis_running.load(), 0);
}

// "Supply current" in the panel drives the run with that current at the same resistance.
TEST_F(AnalysisCommands, ASupplyCurrentDrivesTheRunWithThatCurrent) {
    Worker worker;
    ToolkitLock lock;
    const CheckedStrip strip;
    supply_current_input->value(4);
    analyze_command(analyze_button);
    ASSERT_TRUE(pump_until(run_has_ended));
    supply_current_input->value(0);
    window_state.supply_current = 0; // the runs of other tests that skip the set-up are voltage-driven

    EXPECT_TRUE(logged("  Supply current            = 4 A (the solution is scaled to it)"));
    EXPECT_NEAR(logged_number("  Total supply current      = "), 4, 4e-6);
    EXPECT_NEAR(logged_number("  Effective DC resistance   = "), strip_resistance, strip_resistance * 1e-6);
    EXPECT_GE(line_starting("  Drive                     = supply current 4 A (source voltage "), 0);
}

namespace {

// Runs of "Conjugate gradient" and "Automatic" (on the strip, far below the
// threshold) start no MPI; the first "Multigrid (AMG)" run starts it on the
// worker and solves the strip. Ends the process: 0 when all held.
[[noreturn]] void window_starts_mpi_with_the_first_multigrid_run() {
    ProcessExpectations expect;
    {
        Worker worker;
        ToolkitLock lock;
        const CheckedStrip strip;
        for (SolverKind choice : {SolverKind::ConjugateGradient, SolverKind::Automatic, SolverKind::Multigrid}) {
            const std::string name = solver_kind_name(choice);
            clear_log();
            solver_choice->value(static_cast<int>(choice));
            analyze_command(analyze_button);
            expect(pump_until(run_has_ended), name + ": the run ends");
            const double resistance = logged_number("  Effective DC resistance   = ");
            expect(std::fabs(resistance - strip_resistance) < strip_resistance * 1e-6,
                   name + ": the strip's resistance, not " + std::to_string(resistance));
            const bool multigrid = choice == SolverKind::Multigrid;
            expect(logged("  Solver                    = Multigrid (AMG)") == multigrid, name + ": the solver line");
            expect(mpi_initialized() == multigrid && multigrid_available() == multigrid,
                   name + (multigrid ? ": MPI started" : ": no MPI"));
        }
    }
    expect.end();
}

} // namespace

TEST_F(AnalysisCommands, TheFirstMultigridRunStartsMpiAndSolvesTheStrip) {
    // MPI starts once per process: the runs go in a new process of this test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(window_starts_mpi_with_the_first_multigrid_run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AnalysisCommands, AbortStopsTheRunAndANewRunCanFollow) {
    Worker worker;
    ToolkitLock lock;
    // A sheet fed along its left edge and drained at one corner pixel: far
    // more iterations than the test waits for, with a cutoff it cannot reach.
    TestImage sheet(600, 600, m1_rgb);
    for (int y = 0; y < sheet.height; ++y) sheet.set(0, y, source_rgb);
    sheet.set(599, 599, sink_rgb);
    sheet.load();
    threads_spinner->value(2);
    cutoff_input->value(1e-30);
    max_iterations_input->value(1e9);
    check_command();
    ASSERT_TRUE(analyze_button->active());

    analyze_command(analyze_button);
    ASSERT_TRUE(pump_until(run_has_started));
    pump_until([] { return false; }, 0.2); // let it iterate a while
    ASSERT_EQ(line_starting("  Total iteration count"), -1) << "the run ended before it could be aborted";

    analyze_button->do_callback();
    EXPECT_FALSE(analyze_button->active());
    EXPECT_EQ(log_lines().back(), "Aborting...");
    ASSERT_TRUE(pump_until(run_has_ended));

    const int aborting = line_starting("Aborting...");
    const int count = line_starting("  Total iteration count");
    ASSERT_GE(count, 0);
    EXPECT_LT(aborting, count);
    EXPECT_EQ(log_lines()[count], "  Total iteration count     = -1\n");
    EXPECT_EQ(log_lines()[count + 1], "Aborted by the user");
    EXPECT_EQ(log_lines()[count + 2], "Simulation failed/aborted");
    EXPECT_EQ(line_starting("  Effective DC resistance"), -1);
    EXPECT_FALSE(output_tab->active());
    EXPECT_FALSE(show_button->active());
    EXPECT_TRUE(input_tab->active());

    // The worker is idle again and takes the next request.
    const TestImage strip(strip_rows);
    strip.load();
    cutoff_input->value(1e-16);
    max_iterations_input->value(100000);
    check_command();
    ASSERT_TRUE(analyze_button->active());
    clear_log();
    analyze_command(analyze_button);
    ASSERT_TRUE(pump_until(run_has_ended));
    EXPECT_NEAR(logged_number("  Effective DC resistance   = "), strip_resistance, strip_resistance * 1e-6);
    EXPECT_TRUE(output_tab->active());
    EXPECT_TRUE(show_button->active());
}

// Source and sink on copper islands of their own: no result, and nothing
// that shows one, even after a successful run enabled them.
TEST_F(AnalysisCommands, ADisconnectedBoardLeavesShowOffAndSaysWhy) {
    Worker worker;
    ToolkitLock lock;
    const TestImage strip(strip_rows);
    strip.load();
    check_command();
    analyze_command(analyze_button);
    ASSERT_TRUE(pump_until(run_has_ended));
    ASSERT_TRUE(show_button->active());

    const TestImage islands(std::vector<std::string>{"S11..11G", "S1....1G"});
    islands.load();
    check_command();
    ASSERT_TRUE(analyze_button->active());
    clear_log();
    analyze_command(analyze_button);
    ASSERT_TRUE(pump_until(run_has_ended));

    const int reason = line_starting("Error! No conducting path between source and sink.");
    ASSERT_GE(reason, 0);
    EXPECT_EQ(log_lines()[static_cast<std::size_t>(reason) + 1], "Simulation failed/aborted");
    for (const char* figure :
         {"  Total iteration count", "  Effective DC resistance", "  Peak current density"})
        EXPECT_EQ(line_starting(figure), -1) << figure;
    EXPECT_FALSE(show_button->active());
    EXPECT_FALSE(output_tab->active());
    EXPECT_TRUE(analyze_button->active());
    EXPECT_TRUE(input_tab->active());
}

// The pixel width of the report's peak density is the one the run was set
// up with: editing the field while the run is on changes nothing in it.
TEST_F(AnalysisCommands, ThePeakDensityKeepsThePixelWidthOfTheRun) {
    Worker worker;
    ToolkitLock lock;
    const TestImage strip(strip_rows);
    strip.load();
    pixel_x_input->value(10);
    pixel_y_input->value(10);
    check_command();
    analyze_command(analyze_button);
    // The worker cannot report before this thread lets go of the lock.
    pixel_x_input->value(40);
    ASSERT_TRUE(pump_until(run_has_ended));

    const double current = logged_number("  Maximal pixel current     = ");
    const double density = logged_number("  Peak current density      = ");
    ASSERT_GT(current, 0);
    const double expected = current / (10e-6 * window_state.layer_thickness) * 1e-6;
    EXPECT_NEAR(density, expected, 1e-6 * expected);
}

} // namespace
