/*
 * Turns a field's range into a colour legend: tick values, their texts and the position of a value
 * along the scale. make_legend_scale converts the field's ends with the factor, settles whether
 * the scale is logarithmic and stores the matching ticks; legend_fraction and legend_tick_text
 * then follow that stored decision. Both tick builders put the exact ends first and last, which
 * the label code relies on to recognise them.
 */
#include "figures/legend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::vector<double> legend_ticks(double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || maximum < minimum) return {};
    const double range = maximum - minimum;
    // Ends so far apart that their difference overflows also get the single tick.
    if (range == 0 || !std::isfinite(range)) return {minimum};
    // From the largest round step down to the first one that puts three
    // values between the ends, each at least 0.3 steps away from them.
    const int top = static_cast<int>(std::floor(std::log10(range)));
    const double multipliers[] = {5, 2.5, 2, 1};
    // For 0 to 10, top is 1 and the steps 50, 25, 20, 10 and 5 put at most one value inside; 2.5
    // gives 2.5, 5 and 7.5, so the ticks are 0, 2.5, 5, 7.5, 10.
    for (int exponent = top; exponent > top - 4; --exponent) {
        for (double m : multipliers) {
            const double step = m * std::pow(10.0, exponent);
            std::vector<double> inner;
            // Each value is k times the step rather than a running sum, so rounding errors do not
            // build up along the scale.
            for (double k = std::ceil(minimum / step); k * step < maximum; ++k) {
                const double value = k * step;
                if (value - minimum >= 0.3 * step && maximum - value >= 0.3 * step) inner.push_back(value);
            }
            if (inner.size() >= 3) {
                std::vector<double> ticks{minimum};
                ticks.insert(ticks.end(), inner.begin(), inner.end());
                ticks.push_back(maximum);
                return ticks;
            }
        }
    }
    return {minimum, maximum}; // not reached for a finite range
}

std::string legend_label(double value, const std::vector<double>& ticks) {
    // With fewer than two ticks the step stays infinite, which the test below takes as a value
    // standing alone.
    double step = HUGE_VAL, largest = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        largest = std::max(largest, std::fabs(ticks[i]));
        if (i > 0) step = std::min(step, ticks[i] - ticks[i - 1]);
    }
    char text[64];
    if (!std::isfinite(step) || step <= 0) {
        // One value alone (a zero range): as it is.
        std::snprintf(text, sizeof text, "%.6g", value);
        return text;
    }
    largest = std::max(largest, std::fabs(value));
    // Also catches the negative zero that ceil gives for a small negative quotient, which would
    // print as "-0".
    if (std::fabs(value) < step * 1e-9) return "0";
    // The ends of the range are rarely round: one more digit for them.
    const bool end = !ticks.empty() && (value == ticks.front() || value == ticks.back());
    if (largest >= 1e-3 && largest < 1e6) {
        // Fixed notation with the decimals of the step (2.5 needs one more).
        const double exponent = std::floor(std::log10(step));
        const double mantissa = step / std::pow(10.0, exponent);
        int decimals =
            static_cast<int>(-exponent) + (std::fabs(mantissa - 2.5) < 1e-6 ? 1 : 0) + (end ? 1 : 0);
        decimals = std::clamp(decimals, 0, 10);
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    } else {
        // Enough significant digits to tell neighbouring ticks apart: for 0 to 2e6 in steps of
        // 5e5, an inner tick gets 6 - 5 + 2 = 3 digits and 1500000 prints as "1.5e+06".
        int digits = static_cast<int>(std::floor(std::log10(largest))) -
                     static_cast<int>(std::floor(std::log10(step))) + (end ? 3 : 2);
        digits = std::clamp(digits, 2, 10);
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    }
    return text;
}

std::vector<double> legend_log_ticks(double minimum, double maximum) {
    // The negated comparisons are also true for NaN, so a range unfit for logarithms goes to
    // legend_ticks, which returns no ticks for NaN or reversed ends.
    if (!(minimum > 0) || !std::isfinite(maximum) || !(maximum > minimum))
        return legend_ticks(minimum, maximum);
    const double low = std::log10(minimum), high = std::log10(maximum);
    const int first = static_cast<int>(std::ceil(low)), last = static_cast<int>(std::floor(high));
    // A difference of 8 between last and first still gives 15 / 8 = 1, every decade; 9 gives 2,
    // every second one. Without a decade inside the range the loop adds nothing and only the ends
    // remain.
    const int every = std::max(1, (last - first + 7) / 8); // at most about eight decades apart
    std::vector<double> ticks{minimum};
    for (int e = first; e <= last; ++e) {
        // Decades within 0.2 of an end, a factor of about 1.6, are dropped to keep labels apart:
        // from 0.5 to 2000 the ticks 1 to 1000 all stay, but a minimum of 0.8 drops the 1.
        if (e - low < 0.2 || high - e < 0.2 || (e - first) % every != 0) continue;
        ticks.push_back(std::pow(10.0, e));
    }
    ticks.push_back(maximum);
    return ticks;
}

LegendScale make_legend_scale(const std::string& title, const std::string& unit, double field_minimum,
                              double field_maximum, double factor, bool pair, bool log) {
    LegendScale s;
    s.title = title;
    s.unit = unit;
    s.minimum = field_minimum * factor;
    s.maximum = field_maximum * factor;
    // A logarithmic request is quietly dropped for a range that starts at or below zero or has no
    // width.
    s.log = log && s.minimum > 0 && s.maximum > s.minimum;
    s.ticks = s.log ? legend_log_ticks(s.minimum, s.maximum) : legend_ticks(s.minimum, s.maximum);
    s.pair = pair;
    return s;
}

double legend_fraction(const LegendScale& scale, double value) {
    // Logarithmic scales space decades evenly: on 1 to 100, the value 10 lies at 0.5. Results are
    // not clamped, so values outside the range fall below 0 or above 1; a linear range without
    // width gives the middle.
    if (scale.log)
        return (std::log10(value) - std::log10(scale.minimum)) /
               (std::log10(scale.maximum) - std::log10(scale.minimum));
    const double range = scale.maximum - scale.minimum;
    return range > 0 ? (value - scale.minimum) / range : 0.5;
}

std::string legend_tick_text(const LegendScale& scale, std::size_t i) {
    if (i >= scale.ticks.size()) return {};
    const double value = scale.ticks[i];
    std::string text;
    if (scale.log) {
        // Three significant digits, in fixed notation where that stays short.
        char buffer[32];
        const double magnitude = std::fabs(value);
        if (magnitude >= 1e-3 && magnitude < 1e6) {
            const int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(magnitude))));
            std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
            text = buffer;
            // No trailing zeros after the point: "0.1", not "0.100".
            if (text.find('.') != std::string::npos) {
                // Only reached with a decimal point, so "100" keeps its zeros, while 20 goes from
                // "20.0" through "20." to "20".
                text.erase(text.find_last_not_of('0') + 1);
                if (text.back() == '.') text.pop_back();
            }
        } else {
            std::snprintf(buffer, sizeof buffer, "%.3g", value);
            text = buffer;
        }
    } else {
        text = legend_label(value, scale.ticks);
    }
    // A lone tick is both first and last; it skips the lower mark and can carry only the upper
    // one.
    if (i == 0 && scale.clipped_low && scale.ticks.size() > 1) return "\xE2\x89\xA4 " + text;
    if (i + 1 == scale.ticks.size() && scale.clipped_high) return "\xE2\x89\xA5 " + text;
    return text;
}
