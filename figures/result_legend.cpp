/*
 * Builds the legend data of a rendered result from its DisplayImage and its run's figures, holding
 * no state between calls. display_legend settles the unit and range, and the colours come from
 * either the bar function or the two-axis key, depending on whether the colour map is the pair
 * map. legend_picture_of_display gathers these with the title, key figures and markers, and
 * write_legend_picture_file composes the result and writes it as a PNG. The range typed by a user
 * goes the other way: field_range_choice divides by the same unit factor that the legend
 * multiplies with.
 */
#include "figures/result_legend.h"

#include "engine/run.h"
#include "engine/simulation_state.h"
#include "imaging/result_files.h"

#include <algorithm>

namespace {

// The colour of one value under a colour scale (not the pair map).
void scale_colour(int colormap, double v, const ColourRange& c, unsigned char* rgb) {
    // The pair map has no case here and would get the default scale, so its key is coloured
    // through pair_colour instead.
    switch (colormap) {
    case ColormapGray:
        return gray_colour(v, c, rgb);
    case ColormapJet:
        return jet_colour(v, c, rgb);
    case ColormapHot:
        return hot_colour(v, c, rgb);
    case ColormapCold:
        return cold_colour(v, c, rgb);
    default:
        return default_colour(v, c, rgb);
    }
}

// The range of the last pair map: the smaller minimum to the larger maximum of X and Y.
ColourRange pair_range(const DisplayImage& d) {
    return make_colour_range(d.pair_minimum, d.pair_maximum);
}

} // namespace

LegendUnit legend_unit(int output_kind, const RunGeometry& geometry) {
    switch (output_kind) {
    case OutputCurrentDensityX:
    case OutputCurrentDensityY:
    case OutputCurrentXvsY:
        return {"A", 1.0};
    case OutputVoltage:
        return {"V", 1.0};
    case OutputPowerDensity:
        return {"W/mm²", 1.0};
    default: {
        const double area = geometry.pixel_width * geometry.thickness;
        // The negated comparison also catches NaN, which area <= 0 would let through to the
        // division.
        if (!(area > 0)) return {"A", 1.0}; // no geometry: the pixel current itself
        return {"A/mm²", 1e-6 / area};
    }
    }
}

LegendScale display_legend(const DisplayImage& d, const RunGeometry& geometry) {
    // The kind indexes output_kind_names below, so a value outside the table falls back to entry
    // 0.
    const int kind = d.output_kind >= 0 && d.output_kind < output_kind_count ? d.output_kind : 0;
    const LegendUnit unit = legend_unit(kind, geometry);
    const bool pair = d.colormap == ColormapPair;
    double minimum = d.minimum, maximum = d.maximum;
    // The pair map has one range common to both axes, and the log and clipping flags are forced
    // off for it further down.
    if (pair) {
        const ColourRange c = pair_range(d);
        minimum = c.min;
        maximum = c.max;
    }
    LegendScale scale = make_legend_scale(output_kind_names[kind], unit.unit, minimum, maximum, unit.factor,
                                          pair, !pair && d.log);
    scale.clipped_low = !pair && d.clipped_low;
    scale.clipped_high = !pair && d.clipped_high;
    return scale;
}

RangeChoice field_range_choice(const RangeChoice& typed, int typed_kind, int output_kind,
                               const RunGeometry& geometry) {
    RangeChoice choice = typed;
    if (typed.mode != RangeManual) return choice;
    if (typed_kind != output_kind) {
        // Ends typed for another field mean nothing here.
        choice.mode = RangeFull;
        return choice;
    }
    // Dividing undoes the display factor: with a factor of 285.7, a typed end of 10 A/mm² becomes
    // 0.035 A in the field.
    const double factor = legend_unit(output_kind, geometry).factor;
    choice.minimum = typed.minimum / factor;
    choice.maximum = typed.maximum / factor;
    return choice;
}

std::vector<unsigned char> legend_bar_colours(const DisplayImage& d, int rows) {
    // A negative row count gives an empty vector, and the loop below then does not run.
    std::vector<unsigned char> colours(static_cast<std::size_t>(std::max(rows, 0)) * 3, 0);
    // The bar runs evenly over what the picture's colours are computed from:
    // the values, or their logarithms in decades.
    const ValueTransform transform{d.minimum, d.maximum, d.log};
    const ColourRange c =
        d.log ? transformed_colour_range(transform) : make_colour_range(d.minimum, d.maximum);
    for (int r = 0; r < rows; ++r) {
        const double t = rows > 1 ? static_cast<double>(r) / (rows - 1) : 0.0;
        // The first and last rows take the exact ends, so rounding cannot push them outside the
        // range. Five rows over 0 to 8 give 8, 6, 4, 2, 0; a single row shows the maximum.
        const double v = r == 0 ? c.max : r == rows - 1 ? c.min : c.max - t * c.range;
        scale_colour(d.colormap, v, c, &colours[static_cast<std::size_t>(r) * 3]);
    }
    return colours;
}

std::vector<unsigned char> legend_pair_key(const DisplayImage& d, int size) {
    const int n = std::max(size, 0);
    std::vector<unsigned char> colours(static_cast<std::size_t>(n) * n * 3, 0);
    const ColourRange c = pair_range(d);
    for (int r = 0; r < n; ++r) {
        for (int col = 0; col < n; ++col) {
            // Both fractions run from 0 to 1, with the row flipped because row 0 is the top: for n
            // = 3, rows 0, 1 and 2 give ty = 1, 0.5 and 0. A single cell uses 0 for both, which
            // avoids dividing by zero.
            const double tx = n > 1 ? static_cast<double>(col) / (n - 1) : 0.0;
            const double ty = n > 1 ? static_cast<double>(n - 1 - r) / (n - 1) : 0.0;
            pair_colour(c.min + tx * c.range, c.min + ty * c.range, c,
                        &colours[(static_cast<std::size_t>(r) * n + col) * 3]);
        }
    }
    return colours;
}

std::string file_name_of(const std::string& path) {
    // Both separators count, whichever platform the path came from. A path ending in one gives an
    // empty name, and the title then leaves out the dash.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LegendPicture legend_picture_of_display(const DisplayImage& d, const RunResult& run,
                                        const std::string& image_path, bool with_markers) {
    const ResultFigures& f = run.figures;
    LegendPicture p;
    p.pixels = d.pixels;
    p.width = d.width;
    p.height = d.height;
    p.scale = display_legend(d, f.geometry);
    const std::string name = file_name_of(image_path);
    p.title = name.empty() ? p.scale.title : p.scale.title + " \xE2\x80\x94 " + name;
    if (p.scale.pair) {
        p.key_size = legend_key_size(d.width, d.height);
        p.colours = legend_pair_key(d, p.key_size);
    } else {
        p.colours = legend_bar_colours(d, legend_bar_rows(d.width, d.height));
    }
    p.figures = key_figure_lines(run.outcome, f);
    // Markers need valid figures as well as the caller's request; otherwise the list stays empty.
    if (with_markers && f.valid)
        for (const Hotspot& h : f.hotspots.spots)
            p.markers.push_back({h.column, h.row});
    return p;
}

int write_legend_picture_file(const DisplayImage& d, const RunResult& run, const std::string& image_path,
                              bool with_markers, const std::string& png_path, std::string* error) {
    const RgbCanvas picture =
        compose_legend_picture(legend_picture_of_display(d, run, image_path, with_markers), error);
    // An empty canvas is the sign that composing failed, and error was handed to that step alone.
    // A failed write is reported only through the return value.
    if (picture.width <= 0) return -1;
    return write_png_file(png_path.c_str(), picture.pixels.data(), picture.width, picture.height);
}
