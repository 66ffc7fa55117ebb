/*
 * Builds the HTML page by appending its sections in page order to one string, with small helpers
 * for pictures and table rows. Whether the run converged with valid figures decides between the
 * figure tables and a short note, and also how the limit section is worded. Free text such as the
 * image path, material names and log lines passes through html_escape before it enters the page.
 * Building the text and writing it to disk are separate steps, so the page can be used without a
 * file.
 */
#include "figures/report.h"

#include "engine/messages.h"
#include "engine/simulation_state.h"
#include "figures/png_memory.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// 17 significant digits are enough to read back the same double; 0.1 becomes 0.10000000000000001.
std::string exact(double value) {
    return format_message("%.17g", value);
}

// The picture as PNG data; a small one is shown enlarged (whole pixels).
std::string image_tag(const char* id, const unsigned char* pixels, int width, int height, const char* alt,
                      int enlargement) {
    const std::vector<unsigned char> png = encode_png(pixels, width, height);
    if (png.empty()) return std::string("<p id=\"") + id + "\">(no picture)</p>\n";
    // The PNG holds the original pixels; only the width and height attributes are multiplied, and
    // the browser does the enlarging. id and alt go in unescaped, so pass plain literals.
    return std::string("<img id=\"") + id + "\" alt=\"" + alt + "\" width=\"" +
           std::to_string(width * enlargement) + "\" height=\"" + std::to_string(height * enlargement) +
           "\" src=\"data:image/png;base64," + base64(png) + "\">\n";
}

// A row of the figures: label, the value as shown, and the exact SI value.
std::string figure_row(const char* id, const char* label, const std::string& shown, double si) {
    // id and label go in as HTML, while shown is escaped. si must be in the unit that the id
    // names, whatever unit is shown.
    return std::string("<tr id=\"") + id + "\"><th>" + label + "</th><td data-value=\"" + exact(si) + "\">" +
           html_escape(shown) + "</td></tr>\n";
}

std::string setting_row(const std::string& label, const std::string& value) {
    return "<tr><th>" + html_escape(label) + "</th><td>" + html_escape(value) + "</td></tr>\n";
}

// The pixelated rule keeps cells sharp when the browser enlarges them. report_html uses the
// classes n, exceeded and kept, so a rename has to be made in both places.
const char* style = R"(<style>
body { font-family: sans-serif; margin: 2em; color: #111; }
h1 { font-size: 1.5em; } h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; } th, td { padding: 2px 10px; text-align: left; border-bottom: 1px solid #eee; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
img { image-rendering: pixelated; max-width: 100%; height: auto; border: 1px solid #888; }
pre { background: #f6f6f6; padding: 8px; font-size: 12px; overflow-x: auto; }
.exceeded { color: #b00; font-weight: bold; } .kept { color: #070; font-weight: bold; }
</style>
)";

} // namespace

// Works byte by byte in one pass, so an added & is not escaped again, and multi-byte UTF-8
// characters pass unchanged because their bytes never equal these four. The result fits in element
// text and double-quoted attributes.
std::string html_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

ReportInput report_input_of_last_run(const SimulationState& s, const RunResult& run,
                                     const std::string& image_path) {
    ReportInput report;
    report.image_path = image_path;
    // The pixels and the figures are pointed to, not copied: the pixel memory and run must both
    // stay in place until report_html has finished.
    report.input_pixels = s.input_pixels;
    report.input_width = s.grid.image_width;
    report.input_height = s.grid.image_height;
    report.analysis = run.analysis;
    report.run = run.outcome;
    report.figures = &run.figures;
    return report;
}

std::string report_html(const ReportInput& in) {
    const AnalysisSettings& a = in.analysis.settings;
    const RunOutcome& run = in.run;
    // Default figures to bind f to when the pointer is null, so the limit section can read f
    // without a check of its own.
    static const ResultFigures none;
    const ResultFigures& f = in.figures ? *in.figures : none;
    const bool figures = run.converged && f.valid;
    const std::string name = html_escape(in.image_path);

    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Tavelin report: " +
        name + "</title>\n" + style + "</head>\n<body>\n";
    h += "<h1>Tavelin report: " + name + "</h1>\n";
    h += "<p>Written by Tavelin " + html_escape(program_version) +
         (in.created.empty() ? "" : ", " + html_escape(in.created)) + ".</p>\n";

    h += "<h2>Input image</h2>\n";
    h += "<p>" + std::to_string(in.input_width) + " &times; " + std::to_string(in.input_height) +
         " pixels</p>\n";
    h += image_tag("input-image", in.input_pixels, in.input_width, in.input_height, "input image",
                   legend_enlargement(in.input_width, in.input_height));

    h += "<h2>Current density</h2>\n";
    // Factor 1, since compose_legend_picture has already enlarged the cells. An empty map goes in
    // as null and yields the "(no picture)" paragraph.
    h += image_tag("current-density-map", in.map.pixels.empty() ? nullptr : in.map.pixels.data(),
                   in.map.width, in.map.height, "current density map with legend and hotspots", 1);

    h += "<h2>Settings</h2>\n<table id=\"settings\">\n";
    h += setting_row("Source voltage", format_message("%g V", a.source_voltage));
    // The literal is split before C because a hex escape takes all the hex digits that follow:
    // \xB0C would be read as one number.
    h += setting_row("Temperature", format_message("%g \xC2\xB0"
                                                   "C",
                                                   a.temperature_c));
    h += setting_row("Pixel size", format_message("%g \xC3\x97 %g \xC2\xB5m", a.pixel_x_um, a.pixel_y_um));
    h += setting_row("Layer thickness", format_message("%g \xC2\xB5m", a.layer_thickness_m * 1e6));
    for (int k = 0; k < 4; ++k)
        h += setting_row(format_message("Material %d", k + 1),
                         format_message("%s, %g MS/m at 20 \xC2\xB0"
                                        "C",
                                        a.material_name[k].c_str(), a.conductivity[k]));
    h += setting_row("Solver", solver_kind_name(in.analysis.solver));
    h += setting_row("Iteration limit", format_message("%.0f", a.max_iterations));
    h += setting_row("Cutoff", format_message("%g A\xC2\xB2", a.cutoff));
    h += setting_row("Threads", std::to_string(in.analysis.threads));
    h += "</table>\n";

    h += "<h2>Figures</h2>\n";
    if (!figures) {
        h += "<p id=\"no-figures\">The run did not succeed: it has no figures.</p>\n";
    } else {
        h += "<table id=\"figures\">\n";
        h += figure_row("supply_current_A", "Supply current", format_message("%.7g A", run.supply_current),
                        run.supply_current);
        // A negative resistance leaves out this row and the squares derived from it.
        if (run.resistance >= 0) {
            h += figure_row("resistance_ohm", "Effective DC resistance",
                            format_message("%.7g \xCE\xA9", run.resistance), run.resistance);
            // One square has the resistance 1 / (conductivity x thickness), so the product counts
            // squares: 0.01 ohm with a conductivity times thickness of 1000 gives 10.
            const double squares = run.resistance * f.geometry.material1_conductivity * f.geometry.thickness;
            h += figure_row("effective_squares", "Squares (of material 1)", format_message("%.5g", squares),
                            squares);
        }
        h += figure_row("total_power_W", "Dissipated power", format_message("%.7g W", f.total_power),
                        f.total_power);
        // Shown per mm² but stored per m², hence the 1e6: 1.5 A/mm² is written as 1500000 in
        // data-value.
        h += figure_row("peak_current_density_A_per_m2", "Peak current density",
                        format_message("%.7g A/mm\xC2\xB2", run.peak_current_density),
                        run.peak_current_density * 1e6);
        if (f.hotspots.has_peak) {
            const Hotspot& p = f.hotspots.peak;
            h += "<tr id=\"peak_location\"><th>Peak location</th><td data-column=\"" +
                 std::to_string(p.column) + "\" data-row=\"" + std::to_string(p.row) + "\">" +
                 html_escape(format_message("pixel (%d, %d), %.4f \xC3\x97 %.4f mm from the top-left corner",
                                            p.column, p.row, p.x_mm, p.y_mm)) +
                 "</td></tr>\n";
        }
        h += figure_row("max_pixel_current_A", "Largest pixel current",
                        format_message("%.7g A", run.max_pixel_current), run.max_pixel_current);
        h += figure_row("max_power_density_W_per_m2", "Largest power density",
                        format_message("%.7g W/mm\xC2\xB2", f.max_power_density), f.max_power_density * 1e6);
        h += "</table>\n";

        h += "<h2>Hotspots</h2>\n";
        h += "<p>Local maxima of the current density; the pixels around one that carry at least half its "
             "density "
             "count as one spot. Positions are pixel centres from the image's top-left corner.</p>\n";
        h +=
            "<table id=\"hotspots\">\n<tr><th>#</th><th>Column</th><th>Row</th><th>x [mm]</th><th>y [mm]</th>"
            "<th>Density [A/mm\xC2\xB2]</th><th>Pixel current [A]</th></tr>\n";
        // Numbers follow the order of spots. compose_legend_picture numbers its markers by
        // position as well, so the map agrees with this table only if its markers are in the same
        // order.
        int number = 0;
        for (const Hotspot& s : f.hotspots.spots) {
            h += format_message("<tr><td class=\"n\">%d</td><td class=\"n\">%d</td><td class=\"n\">%d</td>"
                                "<td class=\"n\">%.4f</td><td class=\"n\">%.4f</td>",
                                ++number, s.column, s.row, s.x_mm, s.y_mm);
            h += "<td class=\"n\" data-value=\"" + exact(s.density * 1e6) + "\">" +
                 format_message("%.6g", s.density) + "</td><td class=\"n\" data-value=\"" + exact(s.current) +
                 "\">" + format_message("%.6g", s.current) + "</td></tr>\n";
        }
        h += "</table>\n";
    }

    h += "<h2>Current-density limit</h2>\n";
    const double limit = f.settings.density_limit;
    // The negation makes NaN count as no limit too. The order of the cases matters: a run without
    // figures must be caught before the pixel count is read, or a count with no valid figures
    // behind it would be reported as a verdict.
    if (!(limit > 0)) {
        h += "<p id=\"limit\" data-exceeded=\"none\">No limit was set.</p>\n";
    } else if (!figures) {
        h += "<p id=\"limit\" data-exceeded=\"unknown\">" +
             html_escape(
                 format_message("Limit %g A/mm\xC2\xB2: not checked, the run did not succeed.", limit)) +
             "</p>\n";
    } else if (f.hotspots.pixels_over_limit > 0) {
        h += "<p id=\"limit\" class=\"exceeded\" data-exceeded=\"true\">" +
             html_escape(
                 format_message("Limit %g A/mm\xC2\xB2 EXCEEDED: %lld pixels in %d hotspots, largest excess "
                                "%.6g A/mm\xC2\xB2.",
                                limit, static_cast<long long>(f.hotspots.pixels_over_limit),
                                f.hotspots.spots_over_limit, f.hotspots.largest_excess)) +
             "</p>\n";
    } else {
        h += "<p id=\"limit\" class=\"kept\" data-exceeded=\"false\">" +
             html_escape(format_message("Limit %g A/mm\xC2\xB2 kept: no pixel exceeds it.", limit)) +
             "</p>\n";
    }

    h += "<h2>Log</h2>\n<pre id=\"log\">";
    for (const std::string& line : in.log)
        h += html_escape(line) + "\n";
    h += "</pre>\n</body>\n</html>\n";
    return h;
}

int write_text_file(const std::string& path, const std::string& text) {
    // Binary mode keeps line feeds untranslated. The open empties an existing file, so the old
    // text is gone even if the write then fails.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return errno;
    // Cleared so that an error number left from earlier is not reported for this write.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It runs after a
    // short write too, which keeps the file from staying open.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return errno ? errno : EIO;
    return 0;
}

std::string local_time_text(std::time_t time) {
    char text[64];
    std::tm local{};
    // strftime returns 0 when the text does not fit and leaves the buffer undefined, so the buffer
    // is returned only after both calls succeed.
    if (!localtime_r(&time, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return "";
    return text;
}
