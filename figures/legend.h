// The colour legend of a rendered result, without a toolkit: the scale's
// title, unit, range and tick values, and the texts of the ticks. The window's
// legend widget and the pictures with a legend draw from the same scale.
#pragma once

#include <string>
#include <vector>

struct LegendScale {
    std::string title;  // the field, as the "Show" chooser names it
    std::string unit;   // "A/mm²", "A", "V", "W/mm²"
    double minimum = 0; // in the unit shown
    double maximum = 0;
    std::vector<double> ticks; // from minimum to maximum, both included; see legend_ticks
    bool pair = false;         // the X-versus-Y pair map: a two-axis key of the same range
    bool log = false;          // decades: the bar runs over log10 of the values
    bool clipped_low = false;  // values below the minimum are drawn in its colour: "≤ minimum"
    bool clipped_high = false; // values above the maximum are drawn in its colour: "≥ maximum"
};

// The tick values of a range: the minimum, three or more round values (1, 2,
// 2.5 or 5 times a power of ten) strictly between, not crowding either end,
// and the maximum. A zero range gives the one value; a range that is not
// finite or runs backwards gives none.
std::vector<double> legend_ticks(double minimum, double maximum);

// The text of a tick: fixed notation with the decimals of the tick step (one
// more for the range's ends) between 0.001 and a million, else as many
// significant digits as tell the ticks apart, at most 10; "0" for a value that
// is zero within rounding of the step.
std::string legend_label(double value, const std::vector<double>& ticks);

// The ticks of a range in decades (0 < minimum < maximum): the minimum, the
// powers of ten between that do not crowd either end (every second or more
// when there are many), and the maximum.
std::vector<double> legend_log_ticks(double minimum, double maximum);

// The scale of a range in the unit shown: value = field value * factor
// (factor above 0).
LegendScale make_legend_scale(const std::string& title, const std::string& unit, double field_minimum,
                              double field_maximum, double factor, bool pair, bool log = false);

// Where a value lies along the bar: 0 at the minimum, 1 at the maximum,
// linear or in decades as the scale runs; 0.5 for a zero range.
double legend_fraction(const LegendScale& scale, double value);

// The text of tick i of the scale: legend_label's text, or for a scale in
// decades one of three significant digits ("1e-05", "0.0101", "1305"); a clipped end is marked,
// "≥ 1.2" at the maximum and "≤ 0.5" at the minimum.
std::string legend_tick_text(const LegendScale& scale, std::size_t i);
