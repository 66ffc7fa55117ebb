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

// The scale of a range in the unit shown: value = field value * factor.
LegendScale make_legend_scale(const std::string& title, const std::string& unit, double field_minimum,
                              double field_maximum, double factor, bool pair);
