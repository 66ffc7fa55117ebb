// The main window as it is used all day: Escape and closing with work at
// stake, the command shortcuts from every page and the menus that carry
// them, the view commands, and what stays drawn after the pages switch state.
#include "window_setup.h"

#include "engine/worker.h"
#include "render/image_view.h"
#include "ui/close_guard.h"
#include "ui/question_dialog.h"
#include "ui/startup.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Tabs.H>
#include <gtest/gtest.h>
// After the test framework: the X headers define None and Bool as macros.
#include <FL/fl_draw.H>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

Fl_Menu_Bar* menu_bar() {
    for (int i = 0; i < main_window->children(); ++i)
        if (Fl_Menu_Bar* bar = dynamic_cast<Fl_Menu_Bar*>(main_window->child(i))) return bar;
    return nullptr;
}

// A key as the toolkit delivers it to the main window: to the focus first,
// then as a shortcut.
int press_key(int key, int state, const char* text = "") {
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::string(text).size());
    return Fl::handle(FL_KEYBOARD, main_window);
}

void show_page(Fl_Group* page) {
    for (Fl_Group* p : {input_tab, analyze_tab, output_tab})
        if (p != page) p->hide();
    page->show();
}

std::vector<std::string> questions;
bool question_answer = false;

bool answer_question(const char* title, const char* question, const char*, const char*) {
    questions.push_back(std::string(title) + ": " + question);
    return question_answer;
}

class WindowKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        build_main_windows();
        main_window->show();
        main_window->wait_for_expose();
        settle();
        Fl::focus(nullptr);
        previous_question_ = ask_question;
        ask_question = answer_question;
        questions.clear();
    }
    void TearDown() override {
        ask_question = previous_question_;
        note_results_saved();
        handshake.analysis_running.store(0);
        show_page(input_tab);
        main_window->hide();
        settle();
        Fl::e_state = 0;
        Fl::e_keysym = 0;
    }
    bool (*previous_question_)(const char*, const char*, const char*, const char*) = nullptr;
};

// ---- Escape, closing and quitting -------------------------------------------

// Run in a child: the close handler ends the GUI thread when it lets the
// window close.
TEST_F(WindowKeys, EscapeNeverClosesTheMainWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            main_window->callback(on_main_window_close);
            for (Fl_Group* page : {input_tab, analyze_tab, output_tab}) {
                show_page(page);
                press_key(FL_Escape, 0, "\x1b");
                settle();
            }
            std::exit(main_window->shown() ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST_F(WindowKeys, ClosingAsksWhileARunIsActiveOrResultsAreUnsaved) {
    const struct {
        const char* name;
        bool running, unsaved, answer;
        bool asked, closes;
    } rows[] = {
        {"idle, nothing to lose", false, false, false, false, true},
        {"unsaved results, kept", false, true, false, true, false},
        {"unsaved results, closed", false, true, true, true, true},
        {"run active, kept", true, false, false, true, false},
        {"run active, closed", true, true, true, true, true},
    };
    Fl::e_number = FL_CLOSE; // not Escape
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        questions.clear();
        handshake.analysis_running.store(row.running ? 1 : 0);
        row.unsaved ? note_new_results() : note_results_saved();
        question_answer = row.answer;
        EXPECT_EQ(main_window_may_close(), row.closes);
        EXPECT_EQ(questions.size(), row.asked ? 1u : 0u);
    }
    // Written results need no question.
    handshake.analysis_running.store(0);
    note_new_results();
    note_results_saved();
    questions.clear();
    EXPECT_TRUE(main_window_may_close());
    EXPECT_TRUE(questions.empty());

    // Quit asks the same; kept, the program goes on.
    note_new_results();
    question_answer = false;
    const Fl_Menu_Item* quit = menu_bar()->find_item("&File/&Quit");
    ASSERT_NE(quit, nullptr);
    quit->do_callback(menu_bar());
    EXPECT_EQ(questions.size(), 1u);
}

// ---- shortcuts and menus ----------------------------------------------------

int presses[6];
void count_press(Fl_Widget*, void* slot) {
    ++presses[reinterpret_cast<std::intptr_t>(slot)];
}

TEST_F(WindowKeys, CommandShortcutsWorkFromEveryPageWhileTheirButtonIsActive) {
    Fl_Button* const buttons[6] = {open_image_button, check_button,      analyze_button,
                                   show_button,       save_image_button, save_data_button};
    const char keys[6] = {'o', 'k', 'n', 'w', 's', 'd'};
    Fl_Callback* callbacks[6];
    void* data[6];
    bool was_active[6];
    for (int i = 0; i < 6; ++i) {
        callbacks[i] = buttons[i]->callback();
        data[i] = buttons[i]->user_data();
        was_active[i] = buttons[i]->active();
        buttons[i]->callback(count_press, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
        buttons[i]->activate();
    }
    const bool output_active = output_tab->active();
    output_tab->activate();

    for (Fl_Group* page : {input_tab, analyze_tab, output_tab}) {
        SCOPED_TRACE(page->label());
        show_page(page);
        for (int i = 0; i < 6; ++i) {
            presses[i] = 0;
            EXPECT_EQ(press_key(keys[i], FL_CTRL), 1) << "Ctrl+" << keys[i];
            EXPECT_EQ(presses[i], 1) << "Ctrl+" << keys[i];
        }
    }
    // An inactive button (or page) is not pressed by its shortcut.
    show_page(input_tab);
    check_button->deactivate();
    output_tab->deactivate();
    presses[1] = presses[4] = 0;
    press_key('k', FL_CTRL);
    press_key('s', FL_CTRL);
    EXPECT_EQ(presses[1], 0);
    EXPECT_EQ(presses[4], 0);

    for (int i = 0; i < 6; ++i) {
        buttons[i]->callback(callbacks[i], data[i]);
        was_active[i] ? buttons[i]->activate() : buttons[i]->deactivate();
    }
    output_active ? output_tab->activate() : output_tab->deactivate();
}

TEST_F(WindowKeys, MenusHoldTheCommandsWithTheirShortcuts) {
    Fl_Menu_Bar* bar = menu_bar();
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* path;
        int shortcut;
    } items[] = {
        {"&File/&Open image...", FL_CTRL + 'o'},
        {"&File/Open configuration...", 0},
        {"&File/Save configuration...", 0},
        {"&File/&Save image...", FL_CTRL + 's'},
        {"&File/Save &data...", FL_CTRL + 'd'},
        {"&File/Save &log...", FL_ALT + 'l'},
        {"&File/&Quit", FL_CTRL + 'q'},
        {"&Analysis/Chec&k", FL_CTRL + 'k'},
        {"&Analysis/A&nalyze", FL_CTRL + 'n'},
        {"&Analysis/Sho&w results", FL_CTRL + 'w'},
        {"&View/&Fit", FL_CTRL + '0'},
        {"&View/Zoom &in", '+'},
        {"&View/Zoom &out", '-'},
        {"&Options/Configure", 0},
        {"&Help/About", 0},
    };
    for (const auto& item : items) {
        const Fl_Menu_Item* found = bar->find_item(item.path);
        ASSERT_NE(found, nullptr) << item.path;
        EXPECT_EQ(found->shortcut(), item.shortcut) << item.path;
    }
}

// Fit and zoom from the View menu's keys act on the view of the page in front.
TEST_F(WindowKeys, ViewKeysFitAndZoomTheShownView) {
    const int w = 300, h = 200;
    auto* bytes = new unsigned char[w * h * 3]();
    std::unique_ptr<Fl_RGB_Image> board(new Fl_RGB_Image(bytes, w, h, 3));
    board->alloc_array = 1;
    show_page(input_tab);
    input_view->image(board.get());
    input_view->scale(1.0f);

    press_key('0', FL_CTRL);
    EXPECT_EQ(input_view->scale(), 0.0f); // fit mode: the whole board, enlarged to the view's width
    EXPECT_EQ(input_view->displayed_w, input_view->viewport_w());
    const float fitted = static_cast<float>(input_view->displayed_w) / w;
    press_key('+', FL_SHIFT, "+"); // "+" of the main keyboard
    EXPECT_FLOAT_EQ(input_view->scale(), 2 * fitted);
    press_key('-', 0, "-");
    EXPECT_FLOAT_EQ(input_view->scale(), fitted);

    // The Analyze page has no view: nothing changes.
    show_page(analyze_tab);
    press_key('-', 0, "-");
    EXPECT_FLOAT_EQ(input_view->scale(), fitted);

    input_view->image(nullptr);
    input_view->scale(0);
}

// ---- what stays drawn --------------------------------------------------------

// Lets the window be drawn and shown on the display.
void drawn() {
    for (int i = 0; i < 25; ++i)
        Fl::wait(0.02);
    Fl::flush();
}

std::vector<unsigned char> screen(int x, int y, int w, int h) {
    drawn();
    main_window->make_current();
    unsigned char* p = fl_read_image(nullptr, x, y, w, h);
    std::vector<unsigned char> bytes(p, p + w * h * 3);
    delete[] p;
    return bytes;
}

// During a run the pages are inactive and the tab set may be drawn whole
// (a page switch, an exposure); afterwards the tab labels are drawn active
// again and the progress bar's label is still there.
TEST_F(WindowKeys, TabLabelsAndTheActivityLabelAreDrawnAsTheyAre) {
    main_window->redraw();
    settle();
    const int label_y = main_tabs->y(), label_h = 24;
    const std::vector<unsigned char> tabs_before = screen(main_tabs->x(), label_y, 300, label_h);
    const std::vector<unsigned char> activity_before =
        screen(progress_bar->x() - 70, progress_bar->y(), 70, progress_bar->h());
    const bool output_active = output_tab->active();
    output_tab->activate();
    settle();
    const std::vector<unsigned char> tabs_active = screen(main_tabs->x(), label_y, 300, label_h);

    input_tab->deactivate();
    output_tab->deactivate();
    main_tabs->redraw();
    settle();
    EXPECT_EQ(screen(progress_bar->x() - 70, progress_bar->y(), 70, progress_bar->h()), activity_before);
    input_tab->activate();
    output_tab->activate();
    Fl::awake(static_cast<void*>(input_tab));
    settle();
    EXPECT_EQ(screen(main_tabs->x(), label_y, 300, label_h), tabs_active);
    output_active ? output_tab->activate() : output_tab->deactivate();
    settle();
    EXPECT_EQ(screen(main_tabs->x(), label_y, 300, label_h), tabs_before);
}

// The window drawn whole but clipped to a region that holds the Activity
// caption and not the bar (the part of the window another window uncovered):
// the caption is drawn again although the bar is skipped.
TEST_F(WindowKeys, TheActivityCaptionSurvivesADrawingClippedBesideTheBar) {
    main_window->redraw();
    settle();
    const int caption_x = progress_bar->x() - 70, caption_w = 65;
    const std::vector<unsigned char> before =
        screen(caption_x, progress_bar->y(), caption_w, progress_bar->h());
    main_window->make_current();
    fl_push_clip(caption_x, progress_bar->y(), caption_w, progress_bar->h());
    main_window->damage(FL_DAMAGE_ALL);
    static_cast<Fl_Widget*>(main_window)->draw(); // as the window draws it
    fl_pop_clip();
    unsigned char* p = fl_read_image(nullptr, caption_x, progress_bar->y(), caption_w, progress_bar->h());
    ASSERT_NE(p, nullptr);
    const std::vector<unsigned char> after(p, p + caption_w * progress_bar->h() * 3);
    delete[] p;
    EXPECT_EQ(after, before);
    main_window->redraw();
    settle();
}

} // namespace
