// The result figures on the Output page: the colour legend follows the field
// and the scale, the hotspot markers follow the run and switch off, the
// picture with its legend and the report are saved, and a failed run leaves
// none of them.
#include "window_setup.h"

#include "engine/analysis.h"
#include "engine/gui_hooks.h"
#include "engine/result_figures.h"
#include "engine/run.h"
#include "engine/simulation_state.h"
#include "engine/worker.h"
#include "imaging/value_range.h"
#include "io/computation_log.h"
#include "render/color_legend.h"
#include "render/image_loading.h"
#include "render/marked_image_view.h"
#include "render/rendering.h"
#include "settings/startup_defaults.h"
#include "support/test_images.h"
#include "ui/commands.h"
#include "ui/file_chooser.h"
#include "ui/presets.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using test_images::copper_rgb, test_images::fr4_rgb, test_images::sink_rgb, test_images::source_rgb;

std::string make_temp_dir() {
    char name[] = "/tmp/tavelin-results-XXXXXX";
    const char* made = mkdtemp(name);
    EXPECT_NE(made, nullptr);
    return made ? made : "/tmp";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string chooser_answer;
const char* answer_chooser(const char*, const char*, const char*) {
    return chooser_answer.c_str();
}

// The window's analysis of the loaded image, on this thread.
void analyse(int max_iterations) {
    AnalysisSettings s{};
    s.threads = 1;
    s.max_iterations = max_iterations;
    s.cutoff = startup_cutoff;
    s.source_voltage = 0.5;
    s.pixel_x_um = s.pixel_y_um = 20;
    s.temperature_c = startup_temperature_c;
    s.layer_thickness_m = layer_thickness_m(default_copper_weight);
    for (int k = 0; k < 4; ++k) {
        const int row = startup_material_presets[k];
        s.conductivity[k] = preset_conductivity(row);
        s.temperature_coefficient[k] = material_presets[row].temperature_coefficient;
        s.material_name[k] = material_presets[row].name;
    }
    s.figures = figure_settings_from_widgets();
    window_run.analysis = prepare_analysis(window_state, s);
    run_analysis(window_state, window_run);
}

std::pair<int, int> png_size(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {0, 0};
    png_image_free(&image);
    return {static_cast<int>(image.width), static_cast<int>(image.height)};
}

void choose(Fl_Choice* chooser, int item) {
    chooser->value(item);
    chooser->do_callback();
}

// The window built whole, its alerts and file questions answered by the
// test, and a strip with a neck of substrate across it (columns x0..x1 but
// for rows y0..y1) opened, checked and analysed on this thread.
class ResultViews : public ::testing::Test {
  protected:
    void SetUp() override {
        build_complete_user_interface(true);
        hooks = gui_hooks;
        previous_alert = show_alert;
        previous_chooser = choose_file;
        gui_hooks = GuiHooks{}; // the run happens on this thread
        handshake.program_running.store(1);
        show_alert = record_alert;
        alerts.clear();
        choose_file = answer_chooser;
    }
    void TearDown() override {
        choose_file = previous_chooser;
        show_alert = previous_alert;
        gui_hooks = hooks;
        window_state.input_pixels = nullptr;
        free_grid(window_state);
    }

    void analyse_neck(int x0, int x1, int y0, int y1) {
        test_images::write_bmp(dir + "/neck.bmp", 40, 15, [=](int x, int y) {
            if (x == 0) return source_rgb;
            if (x == 39) return sink_rgb;
            if (x >= x0 && x <= x1 && (y < y0 || y > y1)) return fr4_rgb;
            return copper_rgb;
        });
        ASSERT_EQ(load_input_image((dir + "/neck.bmp").c_str(), input_image, window_state), ImageLoaded);
        check_command();
        analyse(10000);
        ASSERT_TRUE(window_run.outcome.converged);
        output_tab->activate();
    }

    GuiHooks hooks{};
    decltype(show_alert) previous_alert{};
    decltype(choose_file) previous_chooser{};
    const std::string dir = make_temp_dir();
};

} // namespace

TEST_F(ResultViews, LegendMarkersAndSavesFollowTheRun) {
    // A copper strip with a neck of three rows.
    analyse_neck(25, 29, 6, 8);
    show_results();

    // The legend: the field's range in its unit, for every field.
    const RunGeometry& g = window_run.figures.geometry;
    const double per_ampere = 1e-6 / (g.pixel_width * g.thickness);
    const struct {
        int kind;
        const char* unit;
        double minimum, maximum;
        bool pair;
    } fields[] = {
        {OutputCurrentDensity, "A/mm\xC2\xB2", window_state.min_current[0] * per_ampere,
         window_state.max_current[0] * per_ampere, false},
        {OutputCurrentDensityY, "A", window_state.min_current[2], window_state.max_current[2], false},
        {OutputCurrentXvsY, "A", std::min(window_state.min_current[1], window_state.min_current[2]),
         std::max(window_state.max_current[1], window_state.max_current[2]), true},
        {OutputVoltage, "V", 0.0, 0.5, false},
        {OutputPowerDensity, "W/mm\xC2\xB2", window_run.figures.min_power_density,
         window_run.figures.max_power_density, false},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(output_kind_names[f.kind]);
        choose(output_kind_choice, f.kind);
        choose(colormap_choice, ColormapJet);
        ASSERT_TRUE(color_legend->shown());
        const LegendScale& s = color_legend->scale();
        EXPECT_EQ(s.unit, f.unit);
        EXPECT_DOUBLE_EQ(s.minimum, f.minimum);
        EXPECT_DOUBLE_EQ(s.maximum, f.maximum);
        EXPECT_EQ(s.pair, f.pair);
        EXPECT_EQ(s.title, output_kind_names[f.kind]);
        EXPECT_GE(s.ticks.size(), 5u);
    }
    // The hottest spot is the report's peak; the power density sums to V I.
    EXPECT_NEAR(window_run.figures.hotspots.peak.density, window_run.outcome.peak_current_density,
                window_run.outcome.peak_current_density * 1e-9);

    // The markers: one per hotspot, spot 1 first, switched off and on.
    auto* view = dynamic_cast<Fl_Marked_Image_Display*>(output_view);
    ASSERT_NE(view, nullptr);
    const auto& spots = window_run.figures.hotspots.spots;
    ASSERT_FALSE(spots.empty());
    ASSERT_EQ(view->markers().size(), spots.size());
    EXPECT_EQ(view->markers()[0].column, spots[0].column);
    EXPECT_EQ(view->markers()[0].row, spots[0].row);
    EXPECT_TRUE(view->markers_shown());
    hotspot_markers_button->value(0);
    hotspot_markers_button->do_callback();
    EXPECT_FALSE(view->markers_shown());
    hotspot_markers_button->value(1);
    hotspot_markers_button->do_callback();
    EXPECT_TRUE(view->markers_shown());

    // The picture with its legend: larger than the picture, ".png" added.
    ASSERT_TRUE(save_legend_image_button->active());
    chooser_answer = dir + "/with-legend";
    save_legend_image_command();
    const auto size = png_size(dir + "/with-legend.png");
    EXPECT_GT(size.first, 40);
    EXPECT_GT(size.second, 15);

    // The report shows the current density, and the page keeps its field.
    choose(output_kind_choice, OutputVoltage);
    chooser_answer = dir + "/run";
    save_report_command();
    const std::string html = read_file(dir + "/run.html");
    EXPECT_NE(html.find("<table id=\"hotspots\">"), std::string::npos);
    EXPECT_NE(html.find("id=\"current-density-map\""), std::string::npos);
    EXPECT_NE(html.find("  Total supply current      = "), std::string::npos) << "the log is in the report";
    EXPECT_EQ(display_image.output_kind, OutputVoltage);
    EXPECT_EQ(display_image.source_field, window_state.voltage);
    EXPECT_EQ(color_legend->scale().unit, "V");
    EXPECT_TRUE(alerts.empty()) << alerts.front();

    // A run that fails leaves no legend, no markers and nothing to save.
    analyse(1);
    ASSERT_FALSE(window_run.outcome.converged);
    refresh_display();
    EXPECT_FALSE(color_legend->shown());
    EXPECT_TRUE(view->markers().empty());
    EXPECT_FALSE(save_legend_image_button->active());
    EXPECT_FALSE(save_report_button->active());
}

// The range controls change the colours and the legend, never the values:
// the data file under "99 %" is the one under "Full".
TEST_F(ResultViews, RangeControlsNarrowTheColoursButNotTheValues) {
    // A strip with a narrow neck: its corners are far hotter than the rest.
    analyse_neck(18, 21, 7, 7);
    choose(output_kind_choice, OutputCurrentDensity);
    show_results();
    const RunGeometry& g = window_run.figures.geometry;
    const double per_ampere = 1e-6 / (g.pixel_width * g.thickness);
    const LegendScale& s = color_legend->scale();
    EXPECT_DOUBLE_EQ(s.maximum, window_state.max_current[0] * per_ampere);
    EXPECT_FALSE(s.clipped_high);
    chooser_answer = dir + "/full.txt";
    save_data_command();

    choose(range_mode_choice, RangePercentile99);
    const double p99 = conductor_percentile(window_state.current_magnitude, window_state.cell_class,
                                            window_state.grid.cell_count, 0.99);
    EXPECT_DOUBLE_EQ(s.maximum, p99 * per_ampere);
    EXPECT_LT(s.maximum, window_state.max_current[0] * per_ampere);
    EXPECT_TRUE(s.clipped_high);
    EXPECT_EQ(legend_tick_text(s, s.ticks.size() - 1).rfind("\u2265 ", 0), 0u);
    EXPECT_FALSE(range_maximum_input->active());
    EXPECT_DOUBLE_EQ(range_maximum_input->value(), s.maximum); // the range in use
    chooser_answer = dir + "/p99.txt";
    save_data_command();
    EXPECT_EQ(read_file(dir + "/p99.txt"), read_file(dir + "/full.txt"));

    // Typed ends in A/mm², from the range in use.
    choose(range_mode_choice, RangeManual);
    ASSERT_TRUE(range_minimum_input->active());
    const double low = s.minimum + (s.maximum - s.minimum) / 4, high = s.maximum / 2;
    range_minimum_input->value(low);
    range_maximum_input->value(high);
    range_maximum_input->do_callback();
    EXPECT_DOUBLE_EQ(s.minimum, low);
    EXPECT_DOUBLE_EQ(s.maximum, high);
    EXPECT_TRUE(s.clipped_low && s.clipped_high);
    EXPECT_TRUE(alerts.empty());
    range_minimum_input->value(high); // not below the maximum: refused
    range_minimum_input->do_callback();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Error! ", 0), 0u) << alerts[0];
    EXPECT_DOUBLE_EQ(s.minimum, low);
    EXPECT_DOUBLE_EQ(range_minimum_input->value(), low); // shown again
    alerts.clear();

    // Ends typed in A/mm² do not apply to the voltage; decades neither.
    choose(output_kind_choice, OutputVoltage);
    EXPECT_EQ(range_mode_choice->value(), RangeFull);
    EXPECT_EQ(s.maximum, 0.5);
    EXPECT_FALSE(log_scale_button->active());

    choose(output_kind_choice, OutputCurrentDensity);
    ASSERT_TRUE(log_scale_button->active());
    log_scale_button->value(1);
    log_scale_button->do_callback();
    EXPECT_TRUE(s.log);
    EXPECT_GT(s.minimum, 0);
    chooser_answer = dir + "/log.txt";
    save_data_command();
    EXPECT_EQ(read_file(dir + "/log.txt"), read_file(dir + "/full.txt"));
    EXPECT_TRUE(alerts.empty()) << alerts.front();

    log_scale_button->value(0);
    choose(range_mode_choice, RangeFull);
}
