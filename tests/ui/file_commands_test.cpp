// The six file commands of the main window, with the file dialog answered by
// the test and alert boxes recorded: what they write, what they set, and what
// they report when the file cannot be written or read.
#include "window_setup.h"

#include "engine/messages.h"
#include "engine/simulation_state.h"
#include "io/computation_log.h"
#include "render/image_loading.h"
#include "render/rendering.h"
#include "support/config_fixtures.h"
#include "support/test_images.h"
#include "ui/close_guard.h"
#include "ui/commands.h"
#include "ui/file_chooser.h"
#include "ui/question_dialog.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------ the dialog

struct ChooserCall {
    // A null pointer is stored as "" for title and filter but as "(none)" for preset, so a dialog
    // opened without a preset can be told from one opened with an empty preset.
    std::string title, filter, preset;
};
// The hooks below are plain functions and cannot reach the fixture's members, so what they record
// and answer is kept at namespace scope. SetUp clears the records, because these variables outlive
// a single test.
std::vector<ChooserCall> chooser_calls;
std::string chooser_answer;
bool chooser_cancels = false;

// Stands in for choose_file. The call is recorded before the cancel flag is looked at, so a
// cancelled dialog still counts as shown. The returned pointer belongs to chooser_answer and holds
// until that string is next changed.
const char* answer_chooser(const char* title, const char* filter, const char* preset) {
    chooser_calls.push_back({title ? title : "", filter ? filter : "", preset ? preset : "(none)"});
    return chooser_cancels ? nullptr : chooser_answer.c_str();
}

// The question before a file is replaced: recorded, answered by the test.
std::vector<std::string> questions;
// Starts as true, and SetUp sets it again, so a test that writes over its own file goes ahead
// unless it has asked for a refusal.
bool question_accepted = true;

// Stands in for ask_question. Title and question are joined as "title: question" so one string
// comparison checks both; the last two arguments are not recorded.
bool answer_question(const char* title, const char* question, const char*, const char*) {
    questions.push_back(std::string(title) + ": " + question);
    return question_accepted;
}

// ----------------------------------------------------------- helpers

std::string last_log_line() { return log_browser->size() ? log_browser->text(log_browser->size()) : ""; }

// False for any failure of stat, so a path whose folder is missing also counts as not existing.
bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Binary mode keeps "\r\n" as it stands, which the quick save test depends on. A file that cannot
// be opened gives an empty string, just like an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// An existing file is cut to nothing first, so a test can reuse one path. The stream closes on
// return, so the bytes can be read by the command that runs next.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Empty parts between separators are kept, but a separator at the very end adds no part:
// "a\n\nb\n" gives "a", "" and "b". The separator must not be empty, or the search would not
// advance.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0, end;
    while ((end = text.find(separator, start)) != std::string::npos) {
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    // Text after the last separator is a part of its own; nothing is added when the text ended
    // with the separator or was empty.
    if (start < text.size()) parts.push_back(text.substr(start));
    return parts;
}

// "veskolog_", year, month from 00 to 11, day, second of the day, ".txt".
bool is_quick_save_name(const std::string& name) {
    // The 24 characters are 9 for the prefix, 2 each for year, month and day, 5 for the second and
    // 4 for the extension. The digits therefore fill positions 9 to 19.
    if (name.size() != 24 || name.compare(0, 9, "veskolog_") != 0 || name.compare(20, 4, ".txt") != 0) return false;
    // This has to come before the conversions: atoi turns letters into 0, which would pass as
    // month 00 or second 00000.
    for (int i = 9; i < 20; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    const int month = std::atoi(name.substr(11, 2).c_str());
    const int day = std::atoi(name.substr(13, 2).c_str());
    const int second = std::atoi(name.substr(15, 5).c_str());
    // A day has 24 * 3600 = 86400 seconds, so the last accepted value is 86399. Months count from
    // 0 and days from 1, hence the different lower bounds.
    return month <= 11 && day >= 1 && day <= 31 && second < 86400;
}

// The text the spinner shows.
std::string spinner_text() { return static_cast<Fl_Input*>(threads_spinner->child(0))->value(); }

// A grid for a w x h image with every result field filled (cell (c, r) of
// the current magnitude holds r * 10 + c), rendered as current density.
void render_rows_and_columns(int w, int h) {
    // The ASSERT lines here only leave this helper, not the test that called it; a failure is
    // still recorded, but the caller's next steps run.
    window_state.grid.image_width = w;
    window_state.grid.image_height = h;
    window_state.grid.image_depth = 3;
    ASSERT_EQ(allocate_grid(window_state), 0);
    ASSERT_NE(window_state.current_magnitude, nullptr);
    // Read after allocate_grid, because the grid is wider than the image: the data file expected
    // for a 3 x 2 image begins with cell (1, 1), so a border cell lies before the first pixel.
    const int gw = window_state.grid.grid_width;
    for (int i = 0; i < window_state.grid.cell_count; ++i) {
        // Row 2, column 3 holds 23, so a swapped or shifted cell shows in the saved text. This is
        // unambiguous only while there are fewer than ten columns.
        window_state.current_magnitude[i] = (i / gw) * 10 + i % gw;
        window_state.current_x[i] = window_state.current_y[i] = window_state.voltage[i] = 0;
    }
    // A fixed range of 0 to 100 takes the place of limits found by a computation; the values of
    // the small images used here lie within it.
    window_state.min_current[0] = 0;
    window_state.max_current[0] = 100;
    ASSERT_NE(render_result(window_state, window_run.figures, OutputCurrentDensity, ColormapDefault),
              nullptr);
}

// A new grid for a w x h image, as a Check of that image makes it.
void check_image_of_size(int w, int h) {
    // Nothing is rendered here, so the picture and field of an earlier render_rows_and_columns
    // stay behind. The test of fields that no longer fit depends on that.
    window_state.grid.image_width = w;
    window_state.grid.image_height = h;
    ASSERT_EQ(allocate_grid(window_state), 0);
}

// The order matters: the size is set to zero first so that allocate_display_image sees no image,
// then the grid's arrays are freed, and the description is reset last, once nothing needs it.
void forget_results() {
    window_state.grid.image_width = 0;
    window_state.grid.image_height = 0;
    allocate_display_image(window_state); // no image: the picture and its field are dropped
    free_grid(window_state);
    window_state.grid = AnalysisGrid{};
}

// The settings the configuration file holds, as the widgets show them.
struct Settings {
    // The members stand in the order of the configuration file's twelve lines, and the tables
    // below fill them by position. Moving one would silently give values to the wrong widget.
    double voltage, conductivity[4];
    int thickness;
    // Thread and iteration counts are doubles because FLTK's spinner and value input hold doubles.
    double threads, max_iterations, cutoff;
    int colormap;
    double pixel_x, pixel_y;
};

// The array is built on each call because the widget pointers may still be null until SetUp has
// made the windows. The index must be 0 to 3; it is not checked.
Fl_Value_Input* conductivity_input(int i) {
    Fl_Value_Input* inputs[] = {material1_conductivity, material2_conductivity, material3_conductivity,
                                material4_conductivity};
    return inputs[i];
}

Fl_Choice* material_choice(int i) {
    Fl_Choice* choosers[] = {material1_choice, material2_choice, material3_choice, material4_choice};
    return choosers[i];
}

// In FLTK, setting a value from code does not run the widget's callback. Setting a conductivity
// here therefore leaves the preset choosers as they are, and the tests set those separately.
void apply(const Settings& s) {
    voltage_input->value(s.voltage);
    for (int i = 0; i < 4; ++i) conductivity_input(i)->value(s.conductivity[i]);
    thickness_choice->value(s.thickness);
    threads_spinner->value(s.threads);
    max_iterations_input->value(s.max_iterations);
    cutoff_input->value(s.cutoff);
    colormap_choice->value(s.colormap);
    pixel_x_input->value(s.pixel_x);
    pixel_y_input->value(s.pixel_y);
}

// The counterpart of apply: what it returns can be handed back to apply to restore the widgets, as
// TearDown does. The four preset choosers are not included.
Settings shown_settings() {
    Settings s;
    s.voltage = voltage_input->value();
    for (int i = 0; i < 4; ++i) s.conductivity[i] = conductivity_input(i)->value();
    s.thickness = thickness_choice->value();
    s.threads = threads_spinner->value();
    s.max_iterations = max_iterations_input->value();
    s.cutoff = cutoff_input->value();
    s.colormap = colormap_choice->value();
    s.pixel_x = pixel_x_input->value();
    s.pixel_y = pixel_y_input->value();
    return s;
}

// Uses EXPECT throughout, so one run reports every widget that differs; the index after a
// conductivity tells which material it was.
void expect_shown(const Settings& s) {
    EXPECT_DOUBLE_EQ(voltage_input->value(), s.voltage);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(conductivity_input(i)->value(), s.conductivity[i]) << i;
    EXPECT_EQ(thickness_choice->value(), s.thickness);
    EXPECT_DOUBLE_EQ(threads_spinner->value(), s.threads);
    EXPECT_DOUBLE_EQ(max_iterations_input->value(), s.max_iterations);
    EXPECT_DOUBLE_EQ(cutoff_input->value(), s.cutoff);
    EXPECT_EQ(colormap_choice->value(), s.colormap);
    EXPECT_DOUBLE_EQ(pixel_x_input->value(), s.pixel_x);
    EXPECT_DOUBLE_EQ(pixel_y_input->value(), s.pixel_y);
}

// Replaces the program's dialog, question and alert hooks by recording ones, gives each test a new
// log and a directory of its own, and puts the hooks, widgets and current directory back
// afterwards.
class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        build_main_windows();
        // The material windows are made once and then shared by later tests, so they are built
        // only while their widgets are still null.
        if (!material1_conductivity) make_material1_window();
        if (!material2_conductivity) make_materials_window();
        // Remembered before the log is installed, so that TearDown can put back the sink that was
        // active before this test.
        previous_sink_ = message_sink();
        // The log of the previous test is dropped and its pointer cleared before a new one is
        // installed, so no test starts with lines counted by another.
        delete computation_log;
        computation_log = nullptr;
        install_computation_log(log_browser);
        previous_alert_ = show_alert;
        show_alert = record_alert;
        previous_chooser_ = choose_file;
        choose_file = answer_chooser;
        previous_question_ = ask_question;
        ask_question = answer_question;
        questions.clear();
        question_accepted = true;
        chooser_calls.clear();
        chooser_cancels = false;
        alerts.clear();
        // With a null buffer getcwd allocates the string itself, so it has to be released with
        // free. If it fails, "/" serves as the place to return to, and free accepts the null
        // pointer.
        char* here = getcwd(nullptr, 0);
        start_directory_ = here ? here : "/";
        std::free(here);
        dir_ = make_dir();
        forget_results();
        // The widgets are shared with the other tests of the program.
        settings_ = shown_settings();
        // The chosen presets are kept apart from settings_, since Settings has no place for them.
        for (int i = 0; i < 4; ++i) presets_[i] = material_choice(i)->value();
    }
    void TearDown() override {
        // Comes first, because the quick save tests move into dir_ or below it, and that directory
        // is about to be removed. ADD_FAILURE records the problem without skipping the rest of the
        // clean-up.
        if (chdir(start_directory_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << start_directory_;
        forget_results();
        apply(settings_);
        for (int i = 0; i < 4; ++i) material_choice(i)->value(presets_[i]);
        choose_file = previous_chooser_;
        ask_question = previous_question_;
        show_alert = previous_alert_;
        set_message_sink(previous_sink_);
        // The tests leave files, links, a pipe and subfolders behind, so the whole tree is removed
        // at once.
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // mkdtemp replaces the X characters in place, so the pattern must be a writable array, and the
    // result is copied before that array goes away. After a failure the returned path makes later
    // writes fail rather than land somewhere else.
    static std::string make_dir() {
        char pattern[] = "/tmp/tavelin-files-XXXXXX";
        const char* made = mkdtemp(pattern);
        return made ? made : "/nonexistent";
    }

    // Runs a command with the dialog answering path.
    void run_with(void (*command)(Fl_Widget*, void*), const std::string& path) {
        // Set before the command runs, because the command reads it through answer_chooser. Tests
        // that check for a cancelled dialog call the command directly.
        chooser_answer = path;
        command(nullptr, nullptr);
    }

    // Browser and line count are cleared together; clearing only one would leave the count out of
    // step with the lines shown.
    void reset_log() {
        log_browser->clear();
        computation_log->line_count = 0;
    }

    std::string dir_;
    std::string start_directory_;
    Settings settings_{};
    int presets_[4] = {};
    MessageSink previous_sink_{};
    void (*previous_alert_)(const char*) = nullptr;
    const char* (*previous_chooser_)(const char*, const char*, const char*) = nullptr;
    bool (*previous_question_)(const char*, const char*, const char*, const char*) = nullptr;
};

// ------------------------------------------------------------ dialogs

TEST_F(FileCommands, EachDialogHasItsTitleFilterAndPresetAndCancellingDoesNothing) {
    // The preset column holds what answer_chooser records, so "(none)" here means that the command
    // passed a null pointer.
    const struct {
        void (*command)(Fl_Widget*, void*);
        const char *title, *filter, *preset;
    } rows[] = {
        {save_data_command, "Save current density as", "dat (*.dat)", "(none)"},
        {save_image_command, "Save Image As", "png (*.png)", "(none)"},
        {save_config_command, "Save configuration file as", "cfg (*.cfg)", "(none)"},
        {open_config_command, "Open configuration file", "cfg (*.cfg)", "(none)"},
        {save_log_command, "Save log file as", "log (*.log)", "vesko.log"},
    };
    // A result is present, so cancelling is the only reason for the save commands to write
    // nothing.
    render_rows_and_columns(3, 2);
    voltage_input->value(4.5);
    chooser_cancels = true;
    const std::vector<std::string> before = log_lines();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // Cleared for each command, so the size check proves exactly one dialog per command and
        // index 0 is this command's.
        chooser_calls.clear();
        row.command(nullptr, nullptr);
        ASSERT_EQ(chooser_calls.size(), 1u);
        EXPECT_EQ(chooser_calls[0].title, row.title);
        EXPECT_EQ(chooser_calls[0].filter, row.filter);
        EXPECT_EQ(chooser_calls[0].preset, row.preset);
    }
    EXPECT_EQ(log_lines(), before);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(voltage_input->value(), 4.5);
}

// ------------------------------------------------- existing files

// Each save asks before it replaces a file, writes nothing when the answer is
// no, and never writes over the open input image, whatever name reaches it.
TEST_F(FileCommands, SavesAskBeforeReplacingAndNeverOverwriteTheInputImage) {
    const std::string input = dir_ + "/board.png";
    test_images::write_png(input, 3, 2, 2 /* RGB */, [](int, int) -> unsigned char { return 77; });
    const std::string input_bytes = read_file(input);
    ASSERT_EQ(load_input_image(input.c_str(), input_image, window_state), ImageLoaded);
    input_image_file = input;                        // as the window's open keeps it
    const std::string linked = dir_ + "/linked.png"; // the same file under a second name
    // A hard link gives the same file a second path. Comparing names would not notice it, so this
    // case needs the files themselves to be compared.
    ASSERT_EQ(link(input.c_str(), linked.c_str()), 0);

    const struct {
        const char* name;
        void (*command)(Fl_Widget*, void*);
        const char* typed; // in dir_; save image adds ".png"
        const char* written;
    } commands[] = {
        {"data", save_data_command, "old.dat", "old.dat"},
        {"image", save_image_command, "old", "old.png"},
        {"configuration", save_config_command, "old.cfg", "old.cfg"},
        {"log", save_log_command, "old.log", "old.log"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        render_rows_and_columns(3, 2);
        const std::string target = dir_ + "/" + c.written;
        // The marker text shows whether the target was touched: it must survive a refusal and be
        // gone after consent.
        write_file(target, "keep me");

        question_accepted = false;
        questions.clear();
        alerts.clear();
        run_with(c.command, dir_ + "/" + c.typed);
        // Comparing the whole list also proves that the question was asked only once.
        EXPECT_EQ(questions,
                  std::vector<std::string>{"Replace file: " + target + " already exists. Replace it?"});
        EXPECT_EQ(read_file(target), "keep me");
        EXPECT_TRUE(alerts.empty());

        question_accepted = true;
        run_with(c.command, dir_ + "/" + c.typed);
        EXPECT_NE(read_file(target), "keep me");

        for (const std::string& name : {input, linked}) {
            questions.clear();
            alerts.clear();
            // Save image appends ".png", so the last four characters are taken off: typing "board"
            // leads it to board.png, the input image itself.
            const std::string typed =
                std::string(c.command == save_image_command ? name.substr(0, name.size() - 4) : name);
            run_with(c.command, typed);
            EXPECT_TRUE(questions.empty());
            EXPECT_EQ(alerts,
                      std::vector<std::string>{"Error! Save " + name +
                                               " failed: it is the open input image; choose another name"});
            // Reading under the first name is enough for both rounds, since a write through the
            // link would change the same bytes.
            EXPECT_EQ(read_file(input), input_bytes);
        }
        forget_results();
    }
    // window_state is shared with the tests that follow, so the pointer to the input pixels is not
    // left in it.
    window_state.input_pixels = nullptr;
}

// Results stay "unsaved" until Save image or Save data has written them.
TEST_F(FileCommands, WrittenResultsCountAsSaved) {
    for (void (*command)(Fl_Widget*, void*) : {save_image_command, save_data_command}) {
        render_rows_and_columns(3, 2);
        note_new_results();
        // The folder does not exist, so the write fails and the results must still count as
        // unsaved; only the second, successful run may clear the mark.
        run_with(command, dir_ + "/no such folder/result");
        EXPECT_TRUE(results_unsaved());
        run_with(command, dir_ + "/result");
        EXPECT_FALSE(results_unsaved());
        forget_results();
    }
}

// ----------------------------------------------------------- data file

TEST_F(FileCommands, SaveDataWritesTheShownFieldRowByRowAndLogsNothing) {
    render_rows_and_columns(3, 2);
    const std::vector<std::string> before = log_lines();
    run_with(save_data_command, dir_ + "/grid.dat");
    // The first number is 11, not 0: row 0 and column 0 of the grid are border and are left out.
    // Each image row becomes one line, with six decimals and single spaces.
    EXPECT_EQ(read_file(dir_ + "/grid.dat"), "11.000000 12.000000 13.000000\n21.000000 22.000000 23.000000\n");
    EXPECT_EQ(log_lines(), before);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(FileCommands, SaveDataFailuresNameThePathInTheLogAndTheAlert) {
    // The percent signs would be altered or misread if the path were ever used as a printf format,
    // so finding them unchanged in log and alert rules that out.
    const std::string missing_folder = dir_ + "/no such folder/100%s%d.dat";
    const std::string unrendered = dir_ + "/unrendered.dat";
    const struct {
        bool rendered;
        std::string path, message;
    } rows[] = {
        {true, missing_folder, "Error! Save " + missing_folder + " failed: No such file or directory"},
        {false, unrendered, "Error! Save " + unrendered + " failed: nothing to write"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        forget_results();
        if (row.rendered) render_rows_and_columns(3, 2);
        alerts.clear();
        run_with(save_data_command, row.path);
        EXPECT_EQ(last_log_line(), row.message);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], row.message);
        EXPECT_FALSE(exists(row.path));
    }
}

// After a Check of an image of another size the shown field no longer fits
// the grid; a Check of one of the same size leaves it usable.
TEST_F(FileCommands, SaveDataRefusesAFieldThatNoLongerFitsTheCheckedGrid) {
    // One larger and one smaller image are refused, and one of equal size is accepted. The smaller
    // one matters because its grid would fit inside the old field, so a check for too few cells
    // would miss it.
    const struct {
        int w, h;
        bool refused;
    } rows[] = {{40, 30, true}, {2, 1, true}, {3, 2, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + " x " + std::to_string(row.h));
        forget_results();
        render_rows_and_columns(3, 2);
        // Has to follow the render: the field then belongs to the 3 x 2 picture while the grid
        // already has the new size.
        check_image_of_size(row.w, row.h);
        alerts.clear();
        const std::string path = dir_ + "/after-check-" + std::to_string(row.w) + ".dat";
        run_with(save_data_command, path);
        if (row.refused) {
            const std::string message =
                "Error! Save " + path + " failed: the shown result does not belong to the checked image";
            EXPECT_EQ(last_log_line(), message);
            EXPECT_EQ(alerts, std::vector<std::string>{message});
            EXPECT_FALSE(exists(path));
        } else {
            EXPECT_TRUE(alerts.empty());
            // Two image rows give two lines; the final line end adds no third part in split.
            EXPECT_EQ(split(read_file(path), "\n").size(), 2u);
        }
    }
}

// ------------------------------------------------------------ picture

TEST_F(FileCommands, SaveImageAddsThePngExtensionUnlessTheNameEndsInExactlyIt) {
    render_rows_and_columns(3, 2);
    const struct {
        // The comparison is case-sensitive, so "Result.PNG" gets a second extension. The dot in
        // "dots.v2" belongs to the folder and must not be taken for the start of an extension.
        const char *typed, *written;
    } rows[] = {{"Result.png", "Result.png"}, {"Result.PNG", "Result.PNG.png"}, {"Result", "Result.png"},
                {"dots.v2/plane", "dots.v2/plane.png"}};
    ASSERT_EQ(mkdir((dir_ + "/dots.v2").c_str(), 0700), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        run_with(save_image_command, dir_ + "/" + row.typed);
        const std::string png = read_file(dir_ + "/" + row.written);
        // A PNG starts with an 8-byte signature, then a 4-byte length, the 4 letters IHDR, and
        // width and height with 4 bytes each: 24 in all. Checking the size first keeps the substr
        // calls within the data.
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // PNG stores numbers with the high byte first. The length 8 is given explicitly because
        // the text starts with a zero byte and would otherwise be read as empty.
        EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\3\0\0\0\2", 8)); // width 3, height 2
    }
    EXPECT_FALSE(exists(dir_ + "/Result.PNG"));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(FileCommands, SaveImageFailuresNameTheFileAsTyped) {
    const std::string missing_folder = dir_ + "/no such folder/Result";
    const std::string unrendered = dir_ + "/unrendered";
    const struct {
        bool rendered;
        std::string typed, message;
    } rows[] = {
        {true, missing_folder, "Error! Save " + missing_folder + " failed: No such file or directory"},
        {false, unrendered, "Error! Save " + unrendered + " failed: nothing to write"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        forget_results();
        if (row.rendered) render_rows_and_columns(3, 2);
        alerts.clear();
        run_with(save_image_command, row.typed);
        EXPECT_EQ(last_log_line(), row.message);
        EXPECT_EQ(alerts, std::vector<std::string>{row.message});
        // Checked with the extension, since that is the name under which a file would have been
        // written, although the message gives the name as typed.
        EXPECT_FALSE(exists(row.typed + ".png"));
    }
}

// ------------------------------------------------------- configuration

const Settings saved = {2.5, {12.5, 45.45, 3.75, 0.5}, 3, 3, 1234, 1e-12, 2, 25.4, 12.7};
// Differs from saved in every member, so a value that a load failed to set cannot go unnoticed.
const Settings other = {9, {1, 2, 4, 8}, 0, 1, 50, 1e-3, 4, 1, 2};

TEST_F(FileCommands, ConfigurationSavedThenLoadedRestoresEveryWidget) {
    apply(saved);
    const std::string path = dir_ + "/settings.cfg";
    run_with(save_config_command, path);
    // One value per line in the order of Settings, with no line end after the last. Choices are
    // stored as item indexes, and numbers without padding zeros.
    EXPECT_EQ(read_file(path), "2.5\n12.5\n45.45\n3.75\n0.5\n3\n3\n1234\n1e-12\n2\n25.4\n12.7");

    apply(other);
    // Moved away from the expected item, so the 7 found afterwards can only come from loading the
    // file.
    material2_choice->value(0);
    run_with(open_config_command, path);
    expect_shown(saved);
    EXPECT_EQ(material2_choice->value(), 7); // 45.45 MS/m is the gold preset
    EXPECT_EQ(log_browser->size(), 0); // nothing logged by either command
    EXPECT_TRUE(alerts.empty());
}

// Besides the values, the spinner's text is compared, because a number beyond its range could be
// held correctly and yet be shown differently.
TEST_F(FileCommands, AcceptedConfigurationsSetEveryWidgetAsTheFileHoldsIt) {
    const struct {
        const char* name;
        const char* content;
        Settings expected;
        const char* threads_shown;
    } rows[] = {
        {"no item chosen",
         "9\n1\n2\n4\n8\n-1\n1\n50\n0.001\n-1\n1\n2",
         {9, {1, 2, 4, 8}, -1, 1, 50, 0.001, -1, 1, 2},
         "1"},
        {"counts beyond the spinner's and the input's ranges",
         "9\n1\n2\n4\n8\n0\n32\n99999999\n0.001\n4\n1\n2",
         {9, {1, 2, 4, 8}, 0, 32, 99999999, 0.001, 4, 1, 2},
         "32"},
        {"line ends of Windows",
         "6.5\r\n1\r\n2\r\n4\r\n8\r\n5\r\n3\r\n50\r\n0.001\r\n4\r\n1\r\n2\r\n",
         {6.5, {1, 2, 4, 8}, 5, 3, 50, 0.001, 4, 1, 2},
         "3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Applied before each case, so that a case cannot pass on what the one before it left in
        // the widgets.
        apply(saved);
        const std::string path = dir_ + "/case.cfg";
        write_file(path, row.content);
        run_with(open_config_command, path);
        expect_shown(row.expected);
        EXPECT_EQ(spinner_text(), row.threads_shown);
    }
    EXPECT_EQ(log_browser->size(), 0);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(FileCommands, LoadedConductivitiesSelectTheirPresetAtTwoDecimals) {
    // The first line is the voltage; the next four are the conductivities. 45.4549 rounds to 45.45
    // and so matches Gold, while 123.456 rounds to 123.46 and matches no preset.
    write_file(dir_ + "/presets.cfg", "0.1\n45.4549\n61.35\n7.94\n123.456\n6\n1\n10000\n1e-16\n0\n10\n10");
    for (int i = 0; i < 4; ++i) material_choice(i)->value(0);
    run_with(open_config_command, dir_ + "/presets.cfg");
    EXPECT_EQ(material1_choice->value(), 7);  // Gold
    EXPECT_EQ(material2_choice->value(), 14); // Silver
    EXPECT_EQ(material3_choice->value(), 15); // Tin
    EXPECT_EQ(material4_choice->value(), unmatched_preset);
    EXPECT_DOUBLE_EQ(material1_conductivity->value(), 45.4549); // the value itself is kept
}

TEST_F(FileCommands, ConfigurationFailuresChangeNoWidget) {
    const std::string missing_folder = dir_ + "/no such folder/s%s.cfg";
    const std::string missing_file = dir_ + "/missing.cfg";
    const std::string fifo = dir_ + "/pipe.cfg";
    // Opening a pipe for reading waits until someone writes to it, and /dev/zero never ends. Both
    // must be refused by file type before any reading, or the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        void (*command)(Fl_Widget*, void*);
        std::string path, message;
    };
    std::vector<Row> rows = {
        {save_config_command, missing_folder,
         "Error! Save " + missing_folder + " failed: No such file or directory"},
        {open_config_command, missing_file,
         "Error! Open " + missing_file + " failed: No such file or directory"},
        {open_config_command, dir_, "Error! Open " + dir_ + " failed: Is a directory"},
        {open_config_command, fifo, "Error! Open " + fifo + " failed: not a regular file"},
        {open_config_command, "/dev/zero", "Error! Open /dev/zero failed: not a regular file"},
    };
    // Files that are no usable configuration: the same message as the batch
    // tool gives for them, and not one widget taken from their good lines.
    int number = 0;
    for (const RefusedConfiguration& refused : refused_configurations()) {
        // Each refused text gets its own numbered file, because the path is part of the expected
        // message and the files are read only in the loop below.
        const std::string path = dir_ + "/refused" + std::to_string(++number) + ".cfg";
        write_file(path, refused.text);
        rows.push_back(
            {open_config_command, path, "Error! Configuration file " + path + " refused: " + refused.reason});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // The widgets are set anew for every row, so a change made by one failing command is not
        // blamed on the next.
        apply(other);
        for (int i = 0; i < 4; ++i)
            material_choice(i)->value(0);
        alerts.clear();
        run_with(row.command, row.path);
        EXPECT_EQ(last_log_line(), row.message);
        EXPECT_EQ(alerts, std::vector<std::string>{row.message});
        expect_shown(other);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(material_choice(i)->value(), 0) << i;
    }
    EXPECT_FALSE(exists(missing_folder));
}

// ------------------------------------------------------------------ log

TEST_F(FileCommands, SaveLogWritesTheLogThenNamesTheFileInIt) {
    reset_log();
    log_banner();
    const std::vector<std::string> banner = log_lines();
    ASSERT_EQ(banner.size(), 8u);

    const std::string first = dir_ + "/100%s%d.log";
    run_with(save_log_command, first);
    std::string expected;
    // The file must hold only the eight banner lines: the log is written first, and the lines
    // naming the file are added afterwards.
    for (const std::string& line : banner) expected += line + "\n";
    EXPECT_EQ(read_file(first), expected);
    std::vector<std::string> lines = log_lines();
    // Eight banner lines plus heading, file name and an empty line make 11.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[8], "Log file save name:");
    EXPECT_EQ(lines[9], first); // the percent signs unchanged
    EXPECT_EQ(lines[10], "");

    const std::string second = dir_ + "/second.log";
    run_with(save_log_command, second);
    // The second file includes the three lines added by the first save. The empty last line
    // survives split because its own line end follows that of the line before.
    EXPECT_EQ(split(read_file(second), "\n"), lines);
    // The second save adds three more lines: 11 + 3 = 14.
    EXPECT_EQ(log_browser->size(), 14);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(FileCommands, SaveLogFailureIsAnErrorWithoutTheNameLines) {
    reset_log();
    log_banner();
    const std::string path = dir_ + "/no such folder/vesko.log";
    run_with(save_log_command, path);
    const std::string message = "Error! Save " + path + " failed: No such file or directory";
    // Eight banner lines and the error make 9, so neither the heading nor the name was logged for
    // a save that failed.
    EXPECT_EQ(log_browser->size(), 9);
    EXPECT_EQ(last_log_line(), message);
    EXPECT_EQ(alerts, std::vector<std::string>{message});
}

TEST_F(FileCommands, QuickSaveWritesTheLogWithItsHeadingIntoTheCurrentDirectory) {
    // Quick save opens no dialog and writes to the current directory, so the test moves into its
    // own folder; TearDown moves back.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    reset_log();
    log_banner();
    const std::vector<std::string> banner = log_lines();
    quick_save_command(nullptr, nullptr);

    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[8], "Log file save name:");
    EXPECT_TRUE(is_quick_save_name(lines[9])) << lines[9];
    EXPECT_EQ(lines[10], "");

    // Here the heading is logged before the file is written and the name after it, so the file
    // ends with the heading. Save log, in contrast, writes first and adds the heading later.
    std::vector<std::string> expected = banner;
    expected.push_back("Log file save name:");
    const std::string file = read_file(dir_ + "/" + lines[9]);
    EXPECT_EQ(split(file, "\r\n"), expected);
    // Checked separately, because split gives the same parts whether or not the last line is
    // ended.
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
    EXPECT_TRUE(chooser_calls.empty());
    EXPECT_TRUE(alerts.empty());
}

// A current directory that no longer exists cannot take a file, whoever runs
// the test (permissions do not stop root).
TEST_F(FileCommands, QuickSaveIntoAVanishedDirectoryReportsWithoutAnAlert) {
    const std::string gone = dir_ + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    // The process stays in the removed directory, where no new file can be created.
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    reset_log();
    log_banner();
    quick_save_command(nullptr, nullptr);
    const std::vector<std::string> lines = log_lines();
    // Eight banner lines, the heading and the failure line make 10. The heading is there because
    // it is logged before the write is tried.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[8], "Log file save name:");
    EXPECT_EQ(lines[9], "!File write failed.");
    // Unlike the saves that use a dialog, quick save reports its failure in the log alone.
    EXPECT_TRUE(alerts.empty());
}

} // namespace
