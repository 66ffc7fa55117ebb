// Each record is an analysis of its own: two records checked, set up and
// solved in one process, their steps interleaved, give what each gives alone.
#include "engine_fixture.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixture::Image;

namespace {

// Every figure of the two runs, and every pixel's voltage, bit for bit.
void expect_same_run(const fixture::EngineTest& a, const fixture::EngineTest& b, const Image& image) {
    const RunOutcome& x = a.result.outcome;
    const RunOutcome& y = b.result.outcome;
    ASSERT_TRUE(x.converged && y.converged);
    EXPECT_EQ(x.iterations, y.iterations);
    for (double RunOutcome::*figure :
         {&RunOutcome::supply_current, &RunOutcome::source_voltage, &RunOutcome::resistance,
          &RunOutcome::max_pixel_current, &RunOutcome::min_pixel_current, &RunOutcome::peak_current_density})
        EXPECT_EQ(x.*figure, y.*figure);

    const ResultFigures& f = a.result.figures;
    const ResultFigures& g = b.result.figures;
    ASSERT_TRUE(f.valid && g.valid);
    for (double ResultFigures::*figure :
         {&ResultFigures::total_power, &ResultFigures::min_power_density, &ResultFigures::max_power_density})
        EXPECT_EQ(f.*figure, g.*figure);
    EXPECT_EQ(f.power_density, g.power_density);
    EXPECT_EQ(f.settings.density_limit, g.settings.density_limit);
    EXPECT_EQ(f.hotspots.pixels_over_limit, g.hotspots.pixels_over_limit);
    ASSERT_EQ(f.hotspots.spots.size(), g.hotspots.spots.size());
    for (std::size_t k = 0; k < f.hotspots.spots.size(); ++k) {
        EXPECT_EQ(f.hotspots.spots[k].column, g.hotspots.spots[k].column) << k;
        EXPECT_EQ(f.hotspots.spots[k].row, g.hotspots.spots[k].row) << k;
        EXPECT_EQ(f.hotspots.spots[k].density, g.hotspots.spots[k].density) << k;
    }
    for (int py = 0; py < image.height; ++py)
        for (int px = 0; px < image.width; ++px)
            EXPECT_EQ(value_at(a.record, px, py, FieldVoltage), value_at(b.record, px, py, FieldVoltage))
                << px << "," << py;
}

} // namespace

TEST(Records, InterleavedRecordsGiveWhatEachGivesAlone) {
    CaptureLog log;
    // Two boards of different sizes and materials, one driven with a supply
    // current and checked against a density limit, the other with its
    // voltage at another temperature and pixel size.
    const Image first = Image::from_rows({"S1111.2222G", "S1..1122.2G", "S1111222..G", "S13333333.G"});
    AnalysisSettings first_settings = fixture::mixed_settings(1);
    first_settings.supply_current = 0.5;
    first_settings.figures.hotspot_count = 3;
    first_settings.figures.density_limit = 100.0;
    const Image second = Image::from_rows({"S111111G", "S1....1G", "S111111G"});
    AnalysisSettings second_settings = fixture::settings(1);
    second_settings.temperature_c = 60.0;
    second_settings.pixel_x_um = 20.0;

    fixture::EngineTest first_alone;
    first_alone.analyse(first, first_settings);
    fixture::EngineTest second_alone;
    second_alone.analyse(second, second_settings);

    // Both checked and set up before either runs; the second runs first.
    fixture::EngineTest one;
    fixture::EngineTest two;
    ASSERT_EQ(one.check(first), 0);
    ASSERT_EQ(two.check(second), 0);
    one.result.analysis = prepare_analysis(one.record, first_settings);
    two.result.analysis = prepare_analysis(two.record, second_settings);
    run_analysis(two.record, two.result);
    run_analysis(one.record, one.result);

    {
        SCOPED_TRACE("first board");
        expect_same_run(one, first_alone, first);
    }
    {
        SCOPED_TRACE("second board");
        expect_same_run(two, second_alone, second);
    }
    // The boards' runs differ: a record did not take the other's results.
    EXPECT_NE(one.result.outcome.resistance, two.result.outcome.resistance);
    EXPECT_GT(one.result.figures.hotspots.pixels_over_limit, 0);
    EXPECT_EQ(two.result.figures.settings.density_limit, 0.0);
}
