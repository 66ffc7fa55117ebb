// The range of values a rendered field is coloured over: the field's whole
// range, a percentile of its conductor cells as the upper end, or two typed
// ends; linear, or in decades. Values outside a narrowed range take the
// scale's end colours. Plain C++, no toolkit: the window and the batch tool
// both resolve their range here.
#pragma once

#include <cstdint>

// The items of the "Range" chooser, in order.
enum RangeMode {
    RangeFull = 0,          // minimum to maximum
    RangePercentile99 = 1,  // minimum to the 99th percentile of the conductor cells
    RangePercentile999 = 2, // minimum to the 99.9th percentile
    RangeManual = 3,        // the typed minimum and maximum
};
constexpr int range_mode_count = 4;
// "Full", "99 %", "99.9 %", "Manual".
extern const char* const range_mode_names[range_mode_count];

// What the user chose. The typed ends are in the field's own units (the
// front ends convert from the unit they show).
struct RangeChoice {
    int mode = RangeFull;
    double minimum = 0; // RangeManual only
    double maximum = 0;
    bool log = false; // decades; only where the field allows it
};

// The range one render uses.
struct ValueRange {
    double minimum = 0; // the bottom colour's value (above 0 in decades)
    double maximum = 0; // the top colour's value
    bool log = false;
    bool clipped_low = false;  // some values lie below minimum (zeros in decades too)
    bool clipped_high = false; // some values lie above maximum
    bool full = true;          // the field's own range, rendered without clamping
};

// Decades shown at most below the upper end when the lower end of a
// logarithmic range is found rather than typed.
constexpr double log_range_decades = 10;

// The value of rank ceil(fraction * n) (1 for fraction 0) among the n finite
// values of the conductor cells (class of Material1 and above) of a field of
// `count` cells; NaN when there is no such value. Exact, without sorting the
// field: histogram passes narrow the rank down to a small set of values.
double conductor_percentile(const double* field, const std::uint8_t* classes, std::int64_t count,
                            double fraction);

// The smallest finite value above 0 among the conductor cells; +inf when none.
double smallest_positive_conductor_value(const double* field, const std::uint8_t* classes,
                                         std::int64_t count);

// The range a choice gives for a field whose whole range is full_minimum to
// full_maximum. Percentiles and the lower end of a logarithmic range are
// read from the field's conductor cells. A manual range that is not finite
// or not increasing, a percentile that is not above the minimum, and
// decades for a field allowing none (log_allowed false) or without values
// above 0, fall back to what remains usable (the full range, linear).
ValueRange resolve_value_range(const RangeChoice& choice, double full_minimum, double full_maximum,
                               const double* field, const std::uint8_t* classes, std::int64_t count,
                               bool log_allowed);

// A manual range the renderer can use: finite ends, minimum below maximum.
bool manual_range_usable(double minimum, double maximum);
