#include "imaging/value_range.h"

#include "engine/simulation_state.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

const char* const range_mode_names[range_mode_count] = {"Full", "99 %", "99.9 %", "Manual"};

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

inline bool counted(std::uint8_t cls, double v) {
    return cls >= Material1 && std::isfinite(v);
}

// One bin of a histogram pass: how many values fell into it and the
// smallest and largest of them.
struct Bin {
    std::int64_t count = 0;
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
};

constexpr int bin_count = 4096;
// A bin with at most this many values is finished with nth_element.
constexpr std::int64_t gather_limit = 1 << 16;

// The bins of the counted values within [low, high]; also counts the values
// below low. The bin of a value grows with the value, so every value of a
// bin is above every value of the bins before it.
std::vector<Bin> histogram(const double* field, const std::uint8_t* classes, std::int64_t count, double low,
                           double high, std::int64_t* below) {
    // The place of a value within [low, high] as a fraction from 0 to 1,
    // halved first when the width overflows; monotone in the value.
    const double width = high - low;
    const bool halves = !std::isfinite(width);
    const double span = halves ? high * 0.5 - low * 0.5 : width;
    const int threads = omp_get_max_threads();
    std::vector<Bin> bins(static_cast<std::size_t>(bin_count) * threads);
    std::vector<std::int64_t> under(threads, 0);
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num();
        Bin* own = &bins[static_cast<std::size_t>(t) * bin_count];
        std::int64_t own_under = 0;
#pragma omp for schedule(static)
        for (std::int64_t i = 0; i < count; ++i) {
            const double v = field[i];
            if (!counted(classes[i], v) || v > high) continue;
            if (v < low) {
                ++own_under;
                continue;
            }
            const double f = (halves ? v * 0.5 - low * 0.5 : v - low) / span;
            const int b =
                f > 0 ? (f < 1 ? std::min(static_cast<int>(f * bin_count), bin_count - 1) : bin_count - 1)
                      : 0;
            Bin& bin = own[b];
            ++bin.count;
            if (v < bin.low) bin.low = v;
            if (v > bin.high) bin.high = v;
        }
        under[t] = own_under;
    }
    *below = 0;
    for (int t = 0; t < threads; ++t)
        *below += under[t];
    for (int t = 1; t < threads; ++t) {
        for (int b = 0; b < bin_count; ++b) {
            Bin& into = bins[b];
            const Bin& from = bins[static_cast<std::size_t>(t) * bin_count + b];
            into.count += from.count;
            into.low = std::min(into.low, from.low);
            into.high = std::max(into.high, from.high);
        }
    }
    bins.resize(bin_count);
    return bins;
}

struct Extremes {
    std::int64_t count = 0;
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
};

Extremes conductor_extremes(const double* field, const std::uint8_t* classes, std::int64_t count) {
    Extremes e;
    std::int64_t n = 0;
    double low = HUGE_VAL, high = -HUGE_VAL;
#pragma omp parallel for schedule(static) reduction(+ : n) reduction(min : low) reduction(max : high)
    for (std::int64_t i = 0; i < count; ++i) {
        const double v = field[i];
        if (!counted(classes[i], v)) continue;
        ++n;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    e.count = n;
    e.low = low;
    e.high = high;
    return e;
}

} // namespace

double conductor_percentile(const double* field, const std::uint8_t* classes, std::int64_t count,
                            double fraction) {
    if (!field || !classes || count <= 0 || !(fraction >= 0) || fraction > 1) return not_a_number;
    const Extremes e = conductor_extremes(field, classes, count);
    if (e.count == 0) return not_a_number;
    // The rank wanted, 1 for the smallest value.
    std::int64_t rank = static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(e.count)));
    rank = std::clamp<std::int64_t>(rank, 1, e.count);

    double low = e.low, high = e.high;
    // Each pass keeps one bin, at most 1/4096 of the width before, so the
    // interval reaches a single double after a few passes at most.
    for (int pass = 0; pass < 64; ++pass) {
        if (!(high > low)) return low;
        std::int64_t below = 0;
        const std::vector<Bin> bins = histogram(field, classes, count, low, high, &below);
        std::int64_t seen = below;
        int b = 0;
        while (b < bin_count - 1 && seen + bins[b].count < rank)
            seen += bins[b++].count;
        const Bin& bin = bins[b];
        if (bin.count <= gather_limit || !(bin.high > bin.low)) {
            if (!(bin.high > bin.low)) return bin.low;
            std::vector<double> values;
            values.reserve(static_cast<std::size_t>(bin.count));
            for (std::int64_t i = 0; i < count; ++i) {
                const double v = field[i];
                if (counted(classes[i], v) && v >= bin.low && v <= bin.high) values.push_back(v);
            }
            const std::size_t k = static_cast<std::size_t>(rank - seen - 1);
            std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
            return values[k];
        }
        // The rank lies among this bin's values: narrow to them. Every value
        // before the bin is below bin.low, every one after it above bin.high.
        low = bin.low;
        high = bin.high;
    }
    return low;
}

double smallest_positive_conductor_value(const double* field, const std::uint8_t* classes,
                                         std::int64_t count) {
    double low = HUGE_VAL;
    if (!field || !classes) return low;
#pragma omp parallel for schedule(static) reduction(min : low)
    for (std::int64_t i = 0; i < count; ++i) {
        const double v = field[i];
        if (counted(classes[i], v) && v > 0 && v < low) low = v;
    }
    return low;
}

bool manual_range_usable(double minimum, double maximum) {
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum &&
           std::isfinite(maximum - minimum);
}

ValueRange resolve_value_range(const RangeChoice& choice, double full_minimum, double full_maximum,
                               const double* field, const std::uint8_t* classes, std::int64_t count,
                               bool log_allowed) {
    ValueRange r;
    r.minimum = full_minimum;
    r.maximum = full_maximum;
    if (choice.mode == RangePercentile99 || choice.mode == RangePercentile999) {
        const double p =
            conductor_percentile(field, classes, count, choice.mode == RangePercentile99 ? 0.99 : 0.999);
        // A percentile at the minimum would leave no range: the full one stays.
        if (p > full_minimum && p < full_maximum) r.maximum = p;
    } else if (choice.mode == RangeManual && manual_range_usable(choice.minimum, choice.maximum)) {
        r.minimum = choice.minimum;
        r.maximum = choice.maximum;
    }
    if (choice.log && log_allowed && r.maximum > 0 && std::isfinite(r.maximum)) {
        double low = r.minimum;
        if (!(choice.mode == RangeManual && low > 0)) {
            // Found, not typed: the smallest value above 0, at most
            // log_range_decades below the top.
            const double floor = r.maximum * std::pow(10.0, -log_range_decades);
            if (!(low > 0)) low = smallest_positive_conductor_value(field, classes, count);
            if (!(low < r.maximum)) low = floor;
            low = std::max(low, floor);
        }
        if (low > 0 && low < r.maximum) {
            r.minimum = low;
            r.log = true;
        }
    }
    r.full = !r.log && r.minimum == full_minimum && r.maximum == full_maximum;
    r.clipped_low = full_minimum < r.minimum;
    r.clipped_high = full_maximum > r.maximum;
    return r;
}
