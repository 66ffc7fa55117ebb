// The configuration panel's "Solver" chooser: its items, its place below the
// other inputs, the parameter line of the multigrid choice, and its multigrid
// item, available until a start of MPI has failed.
#include "window_setup.h"

#include "engine/gui_hooks.h"
#include "engine/multigrid_runtime.h"
#include "engine/simulation_state.h"
#include "engine/solver_choice.h"
#include "engine/worker.h"
#include "support/capture_log.h"
#include "ui/commands.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string solver_line = "  Solver                    = Multigrid (AMG)";

bool inside(const Fl_Widget* inner, const Fl_Widget* outer) {
    return inner->x() >= outer->x() && inner->y() >= outer->y() && inner->x() + inner->w() <= outer->x() + outer->w() &&
           inner->y() + inner->h() <= outer->y() + outer->h();
}

// The log lines of one press of Analyze with the chooser at `item`; no
// worker takes the request.
std::vector<std::string> analyze_with(int item) {
    solver_choice->value(item);
    CaptureLog log;
    analyze_command(analyze_button, nullptr);
    handshake.analysis_running.store(0);
    return log.lines();
}

} // namespace

TEST(SolverChooser, OffersThreeChoicesBelowTheOtherInputsWithConjugateGradientFirst) {
    build_main_windows();
    ASSERT_NE(solver_choice, nullptr);
    EXPECT_STREQ(solver_choice->label(), "Solver");
    ASSERT_EQ(solver_choice->size(), 4); // three items and the menu's end
    EXPECT_STREQ(solver_choice->menu()[0].label(), "Conjugate gradient");
    EXPECT_STREQ(solver_choice->menu()[1].label(), "Multigrid (AMG)");
    EXPECT_STREQ(solver_choice->menu()[2].label(), "Automatic");
    for (int item = 0; item < 3; ++item) EXPECT_TRUE(solver_choice->menu()[item].active()) << item;
    EXPECT_EQ(solver_choice->value(), 0);
    EXPECT_EQ(solver_choice->window(), config_panel);
    const Fl_Widget* page = solver_choice->parent();
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->label(), "Panel 1");
    EXPECT_TRUE(inside(solver_choice, page));
    // Its label sits above it; both below every other input of the panel.
    const int label_top = solver_choice->y() - solver_choice->labelsize() - 4;
    for (const Fl_Widget* input : {static_cast<Fl_Widget*>(cutoff_input), static_cast<Fl_Widget*>(max_iterations_input),
                                   static_cast<Fl_Widget*>(pixel_y_input)})
        EXPECT_GE(label_top, input->y() + input->h()) << input->label();
}

TEST(SolverChooser, MultigridAddsItsLineToTheParameterBlockAndTheDefaultAddsNone) {
    build_main_windows();
    handshake.analysis_running.store(0);
    analyze_button->activate();

    const std::vector<std::string> multigrid = analyze_with(1);
    std::size_t cutoff = 0;
    while (cutoff < multigrid.size() && multigrid[cutoff].rfind("  Cutoff ", 0) != 0) ++cutoff;
    ASSERT_LT(cutoff + 1, multigrid.size());
    EXPECT_EQ(multigrid[cutoff + 1], solver_line);

    const std::vector<std::string> plain = analyze_with(0);
    std::vector<std::string> without_line = multigrid;
    without_line.erase(without_line.begin() + static_cast<long>(cutoff) + 1);
    EXPECT_EQ(plain, without_line);

    // "Automatic" names the solver it takes: the multigrid one only for more
    // conductor pixels than the threshold.
    const std::int32_t counted = window_state.material_table[Material1].matched_pixels;
    window_state.material_table[Material1].matched_pixels += 10;
    set_multigrid_threshold(window_state.material_table[Material1].matched_pixels - 1);
    EXPECT_EQ(analyze_with(2), multigrid);
    set_multigrid_threshold(window_state.material_table[Material1].matched_pixels);
    EXPECT_EQ(analyze_with(2), plain);
    set_multigrid_threshold(-1);
    window_state.material_table[Material1].matched_pixels = counted;
    analyze_button->deactivate();
}

namespace {

int start_that_fails(int, int*) { return 1; }

// The panel of a program whose MPI start failed during a multigrid run;
// ends the process, with 0 when the multigrid item was available until then,
// is inactive once the run ended, gave way to the conjugate-gradient solver,
// and a choice of it runs the plain solver with the line that says why.
[[noreturn]] void panel_after_a_failed_start() {
    build_complete_user_interface(); // with the start-up's hooks
    if (!solver_choice->menu()[1].active()) std::exit(2);
    solver_choice->value(static_cast<int>(SolverKind::Multigrid));
    set_mpi_start_routine(start_that_fails);
    if (start_multigrid_runtime()) std::exit(3); // as the worker's run does it
    gui_hooks.run_ended();
    if (solver_choice->menu()[1].active() || !solver_choice->menu()[0].active()) std::exit(4);
    if (solver_choice->value() != static_cast<int>(SolverKind::ConjugateGradient)) std::exit(5);
    const std::vector<std::string> lines = analyze_with(1);
    for (const std::string& line : lines)
        if (line == solver_line) std::exit(6);
    if (lines.size() < 2 || lines[1] != "Multigrid (AMG) solver unavailable: MPI could not be started (exit status 2); "
                                        "solving with the conjugate-gradient solver")
        std::exit(7);
    std::exit(0);
}

} // namespace

TEST(SolverChooser, AfterAFailedMpiStartTheMultigridItemIsInactive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(panel_after_a_failed_start(), ::testing::ExitedWithCode(0), "");
}
