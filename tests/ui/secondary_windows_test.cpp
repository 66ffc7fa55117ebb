// The configuration panel and the about window.
#include "window_setup.h"

#include "engine/messages.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Searches depth first and returns the first button whose label matches exactly, or null when
// there is none. Labels may be null, so they are tested before strcmp; as_group() gives null for a
// widget that cannot have children, which ends the descent.
Fl_Button* button_labelled(Fl_Group* group, const char* label) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* w = group->child(i);
        if (Fl_Button* b = dynamic_cast<Fl_Button*>(w))
            if (b->label() && std::strcmp(b->label(), label) == 0) return b;
        if (Fl_Group* g = w->as_group())
            if (Fl_Button* b = button_labelled(g, label)) return b;
    }
    return nullptr;
}

// Looks at direct children only, unlike button_labelled, and accepts a widget of any type whose
// whole label matches.
bool has_box_labelled(Fl_Group* group, const char* label) {
    for (int i = 0; i < group->children(); ++i) {
        const char* l = group->child(i)->label();
        if (l && std::strcmp(l, label) == 0) return true;
    }
    return false;
}

class SecondaryWindows : public ::testing::Test {
protected:
    void SetUp() override { build_main_windows(); }
};

TEST_F(SecondaryWindows, PanelStartsWithTheSolverDefaults) {
    EXPECT_EQ(cutoff_input->value(), 1e-16);
    // The shown text is checked apart from the number, because a format with few fixed decimals
    // would show 1e-16 as zero while value() stayed right.
    EXPECT_STREQ(cutoff_input->input.value(), "1e-16");
    EXPECT_EQ(max_iterations_input->value(), 10000);
    EXPECT_STREQ(max_iterations_input->input.value(), "10000");
    EXPECT_EQ(pixel_y_input->value(), 10);
    EXPECT_TRUE(config_panel->modal());
    EXPECT_FALSE(config_panel->shown());
}

TEST_F(SecondaryWindows, CloseButtonsHideTheirWindowAndKeepTheValues) {
    const struct {
        Fl_Double_Window* window;
        const char* close;
    } windows[] = {{config_panel, "Close Panel"}, {about_window, "CLOSE"}};
    for (const auto& row : windows) {
        SCOPED_TRACE(row.close);
        Fl_Button* close = button_labelled(row.window, row.close);
        ASSERT_NE(close, nullptr);
        row.window->show();
        settle();
        ASSERT_TRUE(row.window->shown());
        // A value other than the start value shows whether closing resets the panel; the about
        // window's pass checks that its button leaves the panel's input alone too.
        cutoff_input->value(2.5e-12);
        close->do_callback();
        settle();
        EXPECT_FALSE(row.window->shown());
        EXPECT_EQ(cutoff_input->value(), 2.5e-12);
        // Puts back the start value that PanelStartsWithTheSolverDefaults expects.
        cutoff_input->value(1e-16);
    }
}

TEST_F(SecondaryWindows, AboutWindowNamesTheLinkedToolkitVersion) {
    const int version = Fl::api_version(); // from the library, not the headers
    // The version packs two decimal digits each for minor and patch: 10309 gives 10309 / 10000 =
    // 1, 103 % 100 = 3 and 10309 % 100 = 9, so "fltk 1.3.9".
    const std::string linked = "fltk " + std::to_string(version / 10000) + "." +
                               std::to_string(version / 100 % 100) + "." + std::to_string(version % 100);
    ASSERT_NE(toolkit_line, nullptr);
    // The std::string makes this a comparison of text; EXPECT_EQ on two char pointers, as in the
    // next check, compares addresses.
    EXPECT_EQ(std::string(toolkit_line->label()), linked);
    // The label is not copied: the text must stay where set_toolkit_line keeps it.
    EXPECT_EQ(toolkit_line->label(), set_toolkit_line());
    EXPECT_EQ(toolkit_line->x(), 25);
    EXPECT_EQ(toolkit_line->y(), 203);
    EXPECT_EQ(toolkit_line->w(), 190);
    EXPECT_EQ(toolkit_line->h(), 25);
    EXPECT_TRUE(about_window->modal());
    // Each line must be the full label of a direct child of the window, since the helper does not
    // enter nested groups.
    for (const char* line : {"Tavelin", "Uses:", program_version}) EXPECT_TRUE(has_box_labelled(about_window, line)) << line;
}

} // namespace
