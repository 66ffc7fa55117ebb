// Closing the main window ends the whole process with status 0, whether the
// worker is idle or in the middle of a solve; an abandoned run reports nothing.
// Each case runs the real process entry in a child process.
#include "window_setup.h"

#include "engine/analysis.h"
#include "engine/check.h"
#include "engine/messages.h"
#include "engine/simulation_state.h"
#include "engine/worker.h"
#include "ui/question_dialog.h"
#include "ui/startup.h"

#include <FL/Fl_Button.H>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every message goes to standard error, where the parent reads it.
void to_stderr(const char* text) { std::fprintf(stderr, "%s\n", text); }

// A sheet of material 1 fed along its left edge and drained at one corner
// pixel, with a cutoff it cannot reach: the solve runs far longer than the test.
std::vector<unsigned char> sheet;

void set_up_long_run() {
    const int w = 600, h = 600;
    sheet.assign(static_cast<std::size_t>(w) * h * 3, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &sheet[(static_cast<std::size_t>(y) * w + x) * 3];
            const std::uint32_t c = x == 0 ? 0x00FF0000u : (x == w - 1 && y == h - 1) ? 0x0000FF00u : 0xFF000000u;
            p[0] = static_cast<unsigned char>(c >> 24);
            p[1] = static_cast<unsigned char>(c >> 16);
            p[2] = static_cast<unsigned char>(c >> 8);
        }
    window_state.grid.image_width = w;
    window_state.grid.image_height = h;
    window_state.grid.image_depth = 3;
    window_state.input_pixels = sheet.data();
    const std::uint32_t colours[7] = {0x0000FF00, 0x00FF0000, 0x00000000, 0xFF000000,
                                      0xC0C0C000, 0xFFD70000, 0x80808000};
    if (run_image_check(window_state, colours) != 0) std::_Exit(4);

    AnalysisSettings settings{};
    settings.threads = 2;
    settings.max_iterations = 1e9;
    settings.cutoff = 1e-30;
    settings.source_voltage = 1;
    settings.pixel_x_um = settings.pixel_y_um = 10;
    settings.temperature_c = 20;
    settings.layer_thickness_m = 34.0571e-6;
    for (int k = 0; k < 4; ++k) {
        settings.conductivity[k] = 58;
        settings.material_name[k] = "Conductive Material";
    }
    window_run.analysis = prepare_analysis(window_state, settings);
    request_analysis();
}

bool with_run = false;

// Closes the main window as the user does, once the run (if any) is under way.
void close_main_window(void*) {
    if (with_run && std::strcmp(analyze_button->label(), "Abort") != 0) {
        Fl::repeat_timeout(0.1, close_main_window);
        return;
    }
    main_window->do_callback(); // on_main_window_close: does not return
    std::fprintf(stderr, "the close handler returned\n");
}

// Closing during a run asks first; the user answers "Close".
bool close_anyway(const char*, const char* question, const char*, const char*) {
    std::fprintf(stderr, "asked: %s\n", question);
    return true;
}

// The GUI thread of these cases: the start-up's essentials around one window.
void* gui_routine(void*) {
    Fl::lock();
    ask_question = close_anyway;
    build_main_windows();
    set_message_sink({to_stderr, to_stderr, to_stderr});
    install_gui_hooks();
    main_window->callback(on_main_window_close);
    if (with_run) set_up_long_run();
    main_window->show();
    Fl::add_timeout(0.5, close_main_window);
    Fl::run();
    return nullptr;
}

[[noreturn]] void run_program(bool start_a_run) {
    with_run = start_a_run;
    // A process that does not end is reported as a failure, not waited for.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fprintf(stderr, "still running after 60 s\n");
        std::_Exit(3);
    }).detach();
    static char name[] = "ui_tests";
    char* argv[] = {name, nullptr};
    std::exit(worker_main(1, argv, gui_routine, window_state, window_run));
}

// Standard error of the child holds no line of a run report.
class NoRunReport : public ::testing::MatcherInterface<const std::string&> {
public:
    explicit NoRunReport(bool run_started) : run_started_(run_started) {}
    bool MatchAndExplain(const std::string& err, ::testing::MatchResultListener* listener) const override {
        for (const char* report : {"Total iteration count", "Finished in", "Simulation failed/aborted",
                                   "the close handler returned"})
            if (err.find(report) != std::string::npos) {
                *listener << "which contains \"" << report << "\"";
                return false;
            }
        if (run_started_ && err.find("Simulation parameters:") == std::string::npos) {
            *listener << "which shows no run being set up";
            return false;
        }
        return true;
    }
    void DescribeTo(std::ostream* os) const override { *os << "holds no line of a run report"; }

private:
    bool run_started_;
};

::testing::Matcher<const std::string&> no_run_report(bool run_started) {
    return ::testing::Matcher<const std::string&>(new NoRunReport(run_started));
}

TEST(MainWindowClose, WhileIdleEndsTheProcessWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_program(false), ::testing::ExitedWithCode(0), no_run_report(false));
}

TEST(MainWindowClose, DuringASolveEndsTheProcessWithStatusZeroAndNoReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_program(true), ::testing::ExitedWithCode(0), no_run_report(true));
}

} // namespace
