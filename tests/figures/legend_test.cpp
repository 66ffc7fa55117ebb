/*
 * The tests check how a colour legend picks its tick values and writes their labels, on linear and
 * logarithmic scales. legend_ticks gives the two ends of the range with round values between them,
 * legend_label writes a value to suit its tick list, and make_legend_scale combines both after
 * converting the range to the unit shown.
 */
#include "figures/legend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A round value: 1, 2, 2.5 or 5 times a power of ten, times an integer.
bool round_multiple(double value, double step) {
    // The quotient is seldom an exact integer: 0.3 / 0.1 gives 2.9999999999999996, hence the
    // tolerance.
    const double k = value / step;
    return std::fabs(k - std::round(k)) < 1e-9;
}

} // namespace

TEST(Legend, TicksSpanTheRangeWithThreeOrMoreRoundValuesBetween) {
    const struct {
        double minimum, maximum;
    } cases[] = {{0, 1},         {0.0763, 4.9626}, {-2.5, 7.3}, {-1e-3, -2e-4},
                 {5e-7, 3.2e-3}, {1e6, 1e6 + 3},   {0, 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + " .. " + std::to_string(c.maximum));
        const std::vector<double> ticks = legend_ticks(c.minimum, c.maximum);
        ASSERT_GE(ticks.size(), 5u);
        EXPECT_LE(ticks.size(), 12u);
        EXPECT_EQ(ticks.front(), c.minimum);
        EXPECT_EQ(ticks.back(), c.maximum);
        // Taken from two inner ticks, because the ends are the raw limits and need not be round.
        // The ASSERT on five ticks ensures that both exist.
        const double step = ticks[2] - ticks[1];
        for (std::size_t i = 1; i + 1 < ticks.size(); ++i) {
            EXPECT_GT(ticks[i], c.minimum);
            EXPECT_LT(ticks[i], c.maximum);
            EXPECT_TRUE(round_multiple(ticks[i], step)) << ticks[i];
            if (i >= 2) {
                EXPECT_NEAR(ticks[i] - ticks[i - 1], step, step * 1e-9);
            }
        }
        // No inner tick crowds an end's label.
        EXPECT_GE(ticks[1] - ticks[0], 0.3 * step * (1 - 1e-9));
        EXPECT_GE(ticks.back() - ticks[ticks.size() - 2], 0.3 * step * (1 - 1e-9));
        // Every label differs from its neighbours.
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_NE(legend_label(ticks[i], ticks), legend_label(ticks[i - 1], ticks));
    }
    // A range across zero has zero as a tick, written as 0.
    const std::vector<double> across = legend_ticks(-2.5, 7.3);
    // The search compares exactly, so a tick that is merely close to zero through rounding would
    // fail.
    EXPECT_NE(std::find(across.begin(), across.end(), 0.0), across.end());
    EXPECT_EQ(legend_label(0.0, across), "0");
    EXPECT_EQ(legend_label(-2.5, across), "-2.5");
    EXPECT_EQ(legend_label(0.25, legend_ticks(0, 1)), "0.25");
}

TEST(Legend, ZeroAndUnusableRanges) {
    // A range of zero width is still usable and gives its one value; NaN, infinite or reversed
    // limits give no ticks at all.
    EXPECT_EQ(legend_ticks(0.1, 0.1), std::vector<double>{0.1});
    EXPECT_EQ(legend_ticks(0, 0), std::vector<double>{0});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(legend_ticks(nan, 1).empty());
    EXPECT_TRUE(legend_ticks(0, inf).empty());
    EXPECT_TRUE(legend_ticks(-inf, inf).empty());
    EXPECT_TRUE(legend_ticks(1, 0).empty());
    EXPECT_EQ(legend_label(0.1, {0.1}), "0.1");
}

TEST(Legend, ScaleInTheUnitShown) {
    // A pixel current range of 10 x 35 um pixels shown in A/mm^2.
    const double factor = 1e-6 / (10e-6 * 35e-6);
    const LegendScale s = make_legend_scale("Current density", "A/mm²", 0.01, 0.35, factor, false);
    EXPECT_DOUBLE_EQ(s.minimum, 0.01 * factor);
    EXPECT_DOUBLE_EQ(s.maximum, 0.35 * factor);
    EXPECT_EQ(s.ticks, legend_ticks(s.minimum, s.maximum));
    EXPECT_EQ(s.unit, "A/mm²");
}

TEST(Legend, ClippedEndsAreMarkedAndDecadesAreTicked) {
    LegendScale s = make_legend_scale("Current density", "A/mm²", 0, 1.2, 1, false);
    // The marks are applied when the text is made, so setting a flag afterwards does not alter the
    // ticks.
    s.clipped_high = true;
    EXPECT_EQ(legend_tick_text(s, s.ticks.size() - 1), "\u2265 1.20");
    EXPECT_EQ(legend_tick_text(s, 0), "0");
    s.clipped_low = true;
    EXPECT_EQ(legend_tick_text(s, 0), "\u2264 0");
    EXPECT_EQ(legend_tick_text(s, 1), legend_label(s.ticks[1], s.ticks));

    // Eight decades: every power of ten between the ends, evenly placed.
    const LegendScale log = make_legend_scale("Power density", "W/mm²", 1e-8, 1, 1, false, true);
    ASSERT_TRUE(log.log);
    ASSERT_EQ(log.ticks.size(), 9u);
    for (std::size_t i = 0; i < log.ticks.size(); ++i)
        EXPECT_NEAR(legend_fraction(log, log.ticks[i]), i / 8.0, 1e-12) << i;
    // Tick 3 lies three decades above the lower end: 1e-8 * 1e3 = 1e-5.
    EXPECT_EQ(legend_tick_text(log, 3), "1e-05");
    EXPECT_EQ(legend_tick_text(log, 8), "1");
    // Ends that are not powers of ten still become the first and last tick, with shortened labels.
    const LegendScale wide = make_legend_scale("Current density", "A/mm²", 10.122, 1305.27, 1, false, true);
    EXPECT_EQ(legend_tick_text(wide, 0), "10.1");
    EXPECT_EQ(legend_tick_text(wide, wide.ticks.size() - 1), "1305");
    // Decades without a lower end above 0 stay linear.
    EXPECT_FALSE(make_legend_scale("Current density", "A/mm²", 0, 1, 1, false, true).log);
}
