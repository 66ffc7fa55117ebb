/*
 * Turns the batch program's command line into a BatchOptions, lays that over a BatchSettings, and
 * expands a CSV sweep table into argument lists. parse_batch_options registers the options with
 * CLI11, runs the parser and then checks the values itself, with the small text parsers here
 * turning presets, colours, ranges and board points into numbers. Settings the user did not give
 * stay unset in BatchOptions, so apply_options overwrites just what was asked for and leaves the
 * rest of the settings as they were. A text parser returns false on bad input, and
 * parse_batch_options turns that into a usage message and the ExitUsage status.
 */
#include "batch/batch_options.h"

#include "engine/messages.h"
#include "imaging/rendering.h"
#include "settings/presets.h"
#include "settings/setting_rules.h"
#include "settings/startup_defaults.h"

#include <CLI/CLI.hpp>
#include <omp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

// Colormap indices are parsed here against colormap_count, while the settings rule has a count of
// its own. A colormap added to one side alone stops the build instead of leaving an index that one
// side accepts and the other refuses.
static_assert(colormap_index_count == colormap_count,
              "the configuration's colormap rule follows the chooser");

namespace {

// The position in this list is the colour's index everywhere: the same k selects
// startup_material_colours, colour_roles, BatchOptions::colour and BatchSettings::colours.
// Reordering the names alone would assign colours to the wrong role.
constexpr const char* colour_option_names[7] = {"--sink",   "--source", "--substrate", "--color1",
                                                "--color2", "--color3", "--color4"};

// A whole text of decimal digits (no sign, no blanks) as a number up to limit.
bool parse_index(const std::string& text, int limit, int* value) {
    // Nine digits give at most 999999999, which fits a 32-bit int, so the conversion below cannot
    // overflow. Leading zeros count as digits: "007" is 7, but ten zeros are refused.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int number = std::atoi(text.c_str());
    // The output is written only after this last check, so a caller's default survives a refused
    // text.
    if (number > limit) return false;
    *value = number;
    return true;
}

// Accepts either an item's exact, case-sensitive text or its index. Names are tried first, so an
// item whose name consisted of digits would win over the row with that number; the largest index
// accepted is count - 1.
bool parse_item(const std::string& text, const char* const* names, int count, int* index) {
    for (int i = 0; i < count; ++i) {
        if (text == names[i]) {
            *index = i;
            return true;
        }
    }
    return parse_index(text, count - 1, index);
}

// Colours are packed with red in the top byte, then green, then blue, and the lowest byte unused.
// 0xFF800000 therefore prints as "255,128,0", which is also the form parse_colour reads back.
std::string rgb_text(std::uint32_t colour) {
    std::ostringstream text;
    text << (colour >> 24) << ',' << ((colour >> 16) & 0xFF) << ',' << ((colour >> 8) & 0xFF);
    return text.str();
}

// Pairs each name with its index, as in 0 "first", 1 "second", so help and error messages show
// both spellings that parse_item accepts.
std::string quoted_list(const char* const* names, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(i) + " \"" + names[i] + "\"";
    }
    return text;
}

// Built from the same tables the parsers search, so the listed rows, names and indices stay in
// step with what is accepted. The text is assembled on each call of parse_batch_options, whether
// or not help is requested.
std::string help_footer() {
    std::ostringstream text;
    text << "Material presets (for --material1 to --material4, by row or exact name; conductivity = "
            "100 / resistivity in MS/m):\n";
    // Stops at matchable_preset_count because parse_preset refuses rows from there on. The extra
    // blank after one-digit rows keeps the names aligned.
    for (int row = 0; row < matchable_preset_count; ++row)
        text << "  " << row << (row < 10 ? "   " : "  ") << '"' << material_presets[row].name << "\"  "
             << preset_conductivity(row) << " MS/m\n";
    text << "Layer thickness (--thickness):";
    for (int i = 0; i < copper_weight_count; ++i)
        text << (i % 6 == 0 ? "\n  " : ", ") << i << " \"" << copper_weight_presets[i].label << '"';
    text << "\n";
    text << "Show (--show): " << quoted_list(output_kind_names, output_kind_count) << "\n";
    text << "Colormap (--colormap): " << quoted_list(colormap_names, colormap_count) << "\n";
    text << "Numbers on the command line use a decimal point; the configuration file, the data file and\n"
            "the log use the decimal separator of the user's locale, as the window does.\n";
    text << "Exit status: 0 success, 1 the current density exceeds --limit-density (everything else\n"
            "succeeded), 64 bad command line, 65 unusable image, colours or settings,\n"
            "66 image or configuration file cannot be opened, 69 gerbv cannot be run or failed,\n"
            "70 solve failed or aborted (Ctrl+C),\n"
            "73 output file cannot be written.";
    return text.str();
}

// One rejected option value, in the same form as the parser's own messages.
int usage_error(std::ostream& err, const std::string& message) {
    // Returns the status as well as writing the message, so a failed check can be a single return
    // statement. The wording matches the failure_message handler in parse_batch_options, and a
    // user sees one style whichever side found the error.
    err << "Error! " << message << "\nRun with --help for more information.\n";
    return ExitUsage;
}

// Uses the stream's default precision of six significant digits, enough for messages and help but
// not for round trips: 0.12345678 is shown as 0.123457.
std::string number_text(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Checks a numeric option against the rule every front end applies to that
// setting. Returns true when the option is absent or usable; otherwise writes
// the usage message and sets status.
bool option_usable(const CLI::Option* option, double value, SettingKind kind, std::ostream& err,
                   int* status) {
    // The count test has to come first: an absent option still carries its initial 0, which could
    // fail the rule although the user never typed it.
    if (!option->count() || setting_usable(kind, value)) return true;
    *status = usage_error(err, option->get_name() + ": " + number_text(value) + " is not " +
                                   setting_requirement(kind));
    return false;
}

} // namespace

bool parse_board_numbers(const std::string& text, int count, double* mm) {
    double scale = 0;
    std::string numbers;
    for (const auto& [suffix, factor] :
         {std::pair<const char*, double>{"mm", 1.0}, {"inch", 25.4}, {"in", 25.4}}) {
        const std::size_t n = std::strlen(suffix);
        // The strict size comparison refuses a text that is nothing but a unit. A scale still at 0
        // after the loop means that no unit was found, and a bare number is refused rather than
        // assumed to be in millimetres.
        if (text.size() > n && text.compare(text.size() - n, n, suffix) == 0) {
            scale = factor;
            numbers = text.substr(0, text.size() - n);
            break;
        }
    }
    if (scale == 0) return false;
    // Holds four values, so count must not exceed 4; the callers here pass 2 for a point and 4 for
    // a frame.
    double values[4] = {};
    const char* p = numbers.data();
    const char* end = p + numbers.size();
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            if (p == end || *p != ',') return false;
            ++p;
        }
        if (p != end && *p == '+') return false; // from_chars takes no sign but '-'
        const auto [stop, problem] = std::from_chars(p, end, values[k]);
        // from_chars also reads "inf" and "nan", hence the finiteness test. The limit of 1e5
        // applies to the number as typed, before the unit factor, so 100000in passes and becomes
        // 2540000 mm.
        if (problem != std::errc() || !std::isfinite(values[k]) || std::fabs(values[k]) > 1e5) return false;
        p = stop;
    }
    // Anything left over is an error: with count 2, "1,2,3mm" stops at the second comma. Blanks
    // fail too, because from_chars does not skip them.
    if (p != end) return false;
    // Copied only once every number has been read, so a refused text leaves the caller's array
    // untouched.
    for (int k = 0; k < count; ++k)
        mm[k] = values[k] * scale;
    return true;
}

bool parse_preset(const std::string& text, int* row) {
    int found = -1;
    // A text that is a valid row number is taken as the row; everything else, including digits
    // beyond the last matchable row, is looked up as a name.
    if (!parse_index(text, matchable_preset_count - 1, &found)) found = find_material_preset(text.c_str());
    // The name lookup can end in no match or in a row past the matchable ones. Both are refused,
    // so a returned row is one that the help text lists.
    if (found < 0 || found >= matchable_preset_count) return false;
    *row = found;
    return true;
}

// Reads "R,G,B" into the packed form rgb_text prints. Each channel goes through parse_index with
// limit 255, so signs, blanks and empty channels are refused: "255, 128,0" fails on the blank.
bool parse_colour(const std::string& text, std::uint32_t* colour) {
    std::uint32_t packed = 0;
    std::size_t start = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const std::size_t comma = text.find(',', start);
        const bool last = channel == 2;
        // A comma must follow the first two channels and must not follow the third. "1,2" fails at
        // the second channel for want of a comma, "1,2,3,4" at the third for having one.
        if (last != (comma == std::string::npos)) return false;
        int value = 0;
        if (!parse_index(text.substr(start, last ? std::string::npos : comma - start), 255, &value))
            return false;
        // The shifts are 24, 16 and 8 for channels 0, 1 and 2, so "255,128,0" becomes 0xFF800000
        // with the low byte left at zero.
        packed |= static_cast<std::uint32_t>(value) << (24 - 8 * channel);
        // After the third channel comma is npos and this sum wraps to 0, which does no harm
        // because the loop ends there and start is not read again.
        start = comma + 1;
    }
    *colour = packed;
    return true;
}

bool parse_output_kind(const std::string& text, int* kind) {
    return parse_item(text, output_kind_names, output_kind_count, kind);
}

bool parse_colormap(const std::string& text, int* colormap) {
    return parse_item(text, colormap_names, colormap_count, colormap);
}

namespace {

// The whole text as one number with a decimal point, whatever the locale.
bool parse_plain_number(const std::string& text, double* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin; // from_chars takes no plus sign
    const auto [stop, problem] = std::from_chars(begin, end, *value);
    // Requiring stop to be the end refuses trailing text such as "5V". The output may already have
    // been written by then, so callers pass a local variable and use it only on success.
    return problem == std::errc() && stop == end && begin != end;
}

} // namespace

bool parse_range(const std::string& text, RangeChoice* range) {
    // Works on a copy of the current choice, so the log flag, which --log-scale stores in the same
    // structure, is kept, and a refused text changes nothing.
    RangeChoice chosen = *range;
    if (text == "full") {
        chosen.mode = RangeFull;
    } else if (text == "p99") {
        chosen.mode = RangePercentile99;
    } else if (text == "p999") {
        chosen.mode = RangePercentile999;
    } else {
        // Splits at the first colon, so "0:12.5" gives 0 and 12.5, while a second colon ends up in
        // the upper number and makes it fail. An empty side such as "5:" fails as well; both
        // limits must be written.
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos) return false;
        double low = 0, high = 0;
        if (!parse_plain_number(text.substr(0, colon), &low) ||
            !parse_plain_number(text.substr(colon + 1), &high) || !manual_range_usable(low, high))
            return false;
        chosen.mode = RangeManual;
        chosen.minimum = low;
        chosen.maximum = high;
    }
    *range = chosen;
    return true;
}

// The three words are matched exactly and in lower case; solver is left as it was when none fits.
bool parse_solver(const std::string& text, SolverKind* solver) {
    if (text == "auto")
        *solver = SolverKind::Automatic;
    else if (text == "cg")
        *solver = SolverKind::ConjugateGradient;
    else if (text == "amg")
        *solver = SolverKind::Multigrid;
    else
        return false;
    return true;
}

// Returns ParseContinue when the run should go ahead, ExitSuccess when the parser has already
// answered (help or version), and ExitUsage for a rejected command line. Checks run in sequence
// and store as they go, so options may be partly filled after a failure and should not be used
// then.
int parse_batch_options(int argc, const char* const* argv, BatchOptions& options, std::ostream& out,
                        std::ostream& err) {
    CLI::App app{"Computes the DC current distribution in a copper layer image without a display: the same\n"
                 "analysis, log and files as the Tavelin window.",
                 "tavelin-batch"};
    app.set_version_flag("--version", std::string("tavelin-batch ") + program_version);
    app.footer(help_footer());
    // Replaces CLI11's own failure text so that errors found by the parser read like those from
    // usage_error.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("Error! ") + e.what() + "\nRun with --help for more information.\n";
    });

    // Not marked as required, because --gerber can take its place; excludes on --gerber refuses
    // both together, and the check after parsing refuses neither.
    auto* image_option = app.add_option("IMAGE", options.image_path, "24-bit BMP or PNG of the layer");

    GerberOptions& gerber = options.gerber;
    std::string source_at_text, sink_at_text, frame_text;
    auto* gerber_option =
        app.add_option("--gerber", gerber.layer_path,
                       "RS-274X copper layer to analyse in place of IMAGE: rendered with gerbv without "
                       "antialiasing (material 1 on substrate), the pads at --source-at and --sink-at marked")
            ->type_name("LAYER.gbr")
            ->excludes(image_option);
    app.add_option("--drill", gerber.drill_path, "Drill file whose holes are removed from the --gerber layer")
        ->type_name("FILE")
        ->needs(gerber_option);
    auto* dpi_option = app.add_option("--dpi", gerber.dpi,
                                      "Resolution of the rendered --gerber layer in dots per inch; the pixel "
                                      "size is 25400 / N micrometres")
                           ->type_name("N")
                           ->needs(gerber_option);
    auto* source_at_option =
        app.add_option("--source-at", source_at_text,
                       "Board point on the source pad of the --gerber layer, with its unit: 12.5,3.2mm or "
                       "0.49,0.13in; the pad flashed there (its aperture shape) becomes the source")
            ->type_name("X,Y")
            ->needs(gerber_option);
    auto* sink_at_option =
        app.add_option("--sink-at", sink_at_text, "Board point on the sink pad, as --source-at")
            ->type_name("X,Y")
            ->needs(gerber_option);
    auto* frame_option =
        app.add_option("--frame", frame_text,
                       "Board rectangle rendered from the --gerber layer, lower left and upper right corner: "
                       "0,0,50,40mm; give every layer of a board the same frame and their pixels align "
                       "(default: what the layer draws and 1 mm around it; the log names the frame used)")
            ->type_name("X0,Y0,X1,Y1")
            ->needs(gerber_option);
    app.add_option("--save-image", gerber.save_image_path,
                   "Keep the rendered --gerber layer with its marked pads as a PNG that the window opens")
        ->type_name("FILE")
        ->needs(gerber_option);
    app.add_option("--config", options.config_path,
                   "Twelve-line configuration file as the window saves it; lines it lacks keep the defaults, "
                   "its colormap line sets the default colormap")
        ->type_name("FILE");

    // These locals receive the numbers instead of the fields of options. Each is copied over only
    // when its option was counted, which is how an option left out stays distinguishable from one
    // typed with the value 0.
    double voltage = 0, temperature = 0, pixel_x = 0, pixel_y = 0, cutoff = 0;
    int thickness = 0, threads = 0, max_iterations = 0;
    auto* voltage_option =
        app.add_option("--voltage", voltage, "Source voltage in volts, above 0 (default 0.1)")
            ->type_name("V");
    double current = 0;
    auto* current_option =
        app.add_option("--current", current,
                       "Supply current in amperes, above 0 (current drive): the network is linear, so the "
                       "solution at the source voltage is scaled until the source delivers this current; "
                       "voltages, currents and every figure follow")
            ->type_name("A");
    auto* temperature_option =
        app.add_option("--temperature", temperature, "Temperature in degrees C, -50 to 200 (default 20)")
            ->type_name("C");
    auto* pixel_x_option = app.add_option("--pixel-x", pixel_x,
                                          "Pixel width in micrometres, 0.001 to 10000; also sets the "
                                          "height unless --pixel-y is given (default 10)")
                               ->type_name("UM");
    auto* pixel_y_option =
        app.add_option("--pixel-y", pixel_y, "Pixel height in micrometres (default: the pixel width)")
            ->type_name("UM");
    auto* thickness_option =
        app.add_option("--thickness", thickness,
                       "Layer thickness as a copper weight index 0 to 10, see below (default 6, 1 oz)")
            ->type_name("INDEX");
    auto* threads_option = app.add_option("--threads", threads,
                                          "Solver threads (default " + std::to_string(omp_get_max_threads()) +
                                              ", the OpenMP maximum)")
                               ->type_name("N");
    auto* max_iterations_option = app.add_option("--max-iterations", max_iterations,
                                                 "Solver iteration limit, at least 1 (default 10000)")
                                      ->type_name("N");
    auto* cutoff_option =
        app.add_option("--cutoff", cutoff,
                       "Convergence cutoff: allowed mean squared residual current per cell in A^2, above 0 "
                       "(default 1e-16)")
            ->type_name("X");

    // Index k stands for material k + 1 in these arrays. The parser writes into the text and
    // conductivity slots during app.parse, while the Option pointers are kept to ask later which
    // ones were given.
    std::string preset_text[4];
    double conductivity[4] = {};
    CLI::Option* preset_option[4];
    CLI::Option* conductivity_option[4];
    for (int k = 0; k < 4; ++k) {
        const std::string number = std::to_string(k + 1);
        const int row = startup_material_presets[k];
        preset_option[k] = app.add_option("--material" + number, preset_text[k],
                                          "Preset of material " + number +
                                              " by row or exact name; sets its conductivity (default " +
                                              std::to_string(row) + ", " + material_presets[row].name + ")")
                               ->type_name("PRESET");
        // The exclusion is per material: --material1 with --conductivity1 is refused, but
        // --material1 with --conductivity2 is fine. Without it, two sources would set the same
        // conductivity.
        conductivity_option[k] =
            app.add_option(
                   "--conductivity" + number, conductivity[k],
                   "Conductivity of material " + number +
                       " in MS/m, above 0; the preset equal to it at two decimals gives the temperature "
                       "coefficient (default " +
                       number_text(preset_conductivity(row)) + ")")
                ->type_name("MS_PER_M")
                ->excludes(preset_option[k]);
    }

    std::string colour_text[7];
    CLI::Option* colour_option[7];
    const char* const colour_roles[7] = {"sink (0 V)", "source",     "substrate (FR-4)", "material 1",
                                         "material 2", "material 3", "material 4"};
    for (int k = 0; k < 7; ++k)
        colour_option[k] =
            app.add_option(colour_option_names[k], colour_text[k],
                           std::string("Colour of the ") + colour_roles[k] + " pixels (default " +
                               rgb_text(startup_material_colours[k]) + ")")
                ->type_name("R,G,B");

    std::string show_text, colormap_text;
    auto* show_option =
        app.add_option("--show", show_text,
                       "Result written by --data and --image, by item text or index (default 0, "
                       "\"Current density\")")
            ->type_name("KIND");
    auto* colormap_option =
        app.add_option("--colormap", colormap_text,
                       "Colour scale of --image, by item text or index (default 0, \"Default\", or the "
                       "configuration file's)")
            ->type_name("NAME");

    std::string range_text;
    auto* range_option =
        app.add_option("--range", range_text,
                       "Colour range of --image, --legend and the report's map: full (minimum to maximum, "
                       "the default), p99 or p999 (minimum to the 99th or 99.9th percentile of the conductor "
                       "pixels; values above take the top colour), or MIN:MAX in the unit of --show "
                       "(A/mm^2, A, V or W/mm^2)")
            ->type_name("full|p99|p999|MIN:MAX");
    // Written straight into options.range during parsing, before --range is interpreted;
    // parse_range relies on this and leaves the flag alone.
    app.add_flag("--log-scale", options.range.log,
                 "Colour the current density or power density in decades (zero takes the bottom colour)");

    std::string solver_text;
    auto* solver_option =
        app.add_option(
               "--solver", solver_text,
               "Solver: auto (default), the multigrid solver for a board of more than " +
                   std::to_string(default_multigrid_threshold) +
                   " conductor pixels and the conjugate-gradient solver for the others (also when the "
                   "multigrid solver is unavailable, with a log line saying why); cg, conjugate gradient; "
                   "or amg, conjugate gradient preconditioned with algebraic multigrid (hypre's "
                   "BoomerAMG), for large boards. Under mpirun or srun with several processes, auto takes "
                   "amg and cg is refused")
            ->type_name("auto|cg|amg");

    // The initial value does not reach options by itself; it is stored only when --hotspots is
    // counted.
    int hotspots = default_hotspot_count;
    auto* hotspots_option =
        app.add_option("--hotspots", hotspots,
                       "Number of hotspots (local maxima of the current density) listed in the log and the "
                       "JSON summary, 0 or more (default " +
                           std::to_string(default_hotspot_count) + ")")
            ->type_name("N");
    double limit_density = 0;
    auto* limit_option =
        app.add_option("--limit-density", limit_density,
                       "Current-density limit in A/mm^2, above 0: the log and the JSON summary count the "
                       "pixels and hotspots above it, and the exit status is 1 when it is exceeded")
            ->type_name("A_PER_MM2");

    app.add_option("--log", options.log_path, "Write the log to FILE instead of standard output")
        ->type_name("FILE");
    app.add_flag("-q,--quiet", options.quiet, "Log only errors; no progress");
    app.add_option(
           "--json", options.json_path,
           "Write a summary in JSON with SI units to FILE; - for standard output (the log then goes to "
           "standard error)")
        ->type_name("FILE");
    app.add_option("--data", options.data_path,
                   "Write the --show result as a text grid, one line per image row")
        ->type_name("FILE");
    app.add_option("--image", options.png_path,
                   "Write the --show result rendered with --colormap as an RGB PNG")
        ->type_name("FILE");

    app.add_option("--legend", options.legend_path,
                   "Write the --show result rendered with --colormap as an RGB PNG with its colour bar, "
                   "title and key figures beside it")
        ->type_name("FILE");
    app.add_option("--sweep", options.sweep_path,
                   "Run once per line of the CSV table FILE: a header row names options (e.g. "
                   "thickness,temperature), each line gives their values for one run on top of the other "
                   "options; --json gets one array with a summary per run (standard output without --json)")
        ->type_name("FILE");
    app.add_option("--report", options.report_path,
                   "Write a self-contained HTML report: input image, current-density map with legend and "
                   "hotspots, settings, figures, hotspot table, limit check and log")
        ->type_name("FILE");

    try {
        // CLI11 throws for --help and --version as well as for errors. app.exit prints the
        // matching text and returns 0 for those two requests, and its various nonzero codes are
        // folded into the single ExitUsage.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? ExitSuccess : ExitUsage;
    }

    if (!image_option->count() && !gerber_option->count())
        return usage_error(err, "IMAGE or --gerber is required");
    if (gerber_option->count()) {
        // The needs() calls above work in one direction only, from the detail to --gerber. The
        // reverse, that --gerber cannot do without a resolution and both pads, is checked here.
        for (const CLI::Option* needed : {dpi_option, source_at_option, sink_at_option})
            if (!needed->count()) return usage_error(err, "--gerber needs " + needed->get_name());
        // One inch is 25400 micrometres, so 1000 dpi gives pixels of 25.4 micrometres, and that
        // result must satisfy the same rule as --pixel-x. Writing the test as !(dpi > 0) also
        // refuses NaN and comes before the division.
        if (!(gerber.dpi > 0) || !setting_usable(SettingKind::PixelSize, 25400 / gerber.dpi))
            return usage_error(err, "--dpi: " + number_text(gerber.dpi) + " gives no usable pixel size (" +
                                        setting_requirement(SettingKind::PixelSize) + " micrometres)");
        // Pairs each option with its raw text, how many numbers it must hold and the array in
        // options.gerber that receives them. The array sizes must agree with count, since
        // parse_board_numbers writes that many doubles.
        const struct {
            const CLI::Option* option;
            const std::string& text;
            int count;
            double* mm;
        } points[] = {{source_at_option, source_at_text, 2, gerber.source_at},
                      {sink_at_option, sink_at_text, 2, gerber.sink_at},
                      {frame_option, frame_text, 4, gerber.frame}};
        for (const auto& point : points) {
            if (!point.option->count()) continue;
            if (!parse_board_numbers(point.text, point.count, point.mm))
                return usage_error(err, point.option->get_name() + ": \"" + point.text + "\" is not " +
                                            (point.count == 2 ? "X,Y" : "X0,Y0,X1,Y1") +
                                            " with a unit, mm or in (for example " +
                                            (point.count == 2 ? "12.5,3.2mm" : "0,0,50,40mm") + ")");
        }
        gerber.has_frame = frame_option->count() > 0;
        // The corners are stored as x0, y0, x1, y1 in millimetres. The comparisons are strict, so
        // a frame without width or height is refused, and so are swapped corners.
        if (gerber.has_frame && !(gerber.frame[2] > gerber.frame[0] && gerber.frame[3] > gerber.frame[1]))
            return usage_error(err, "--frame: the upper right corner " + frame_text +
                                        " does not lie above and right of the lower left one");
    }

    // Values that convert but that the analysis cannot use.
    int status = ExitUsage;
    // Gathers the options whose limits come from the shared setting rules; whole numbers are
    // widened to double to fit one table. The loop below stops at the first unusable value, so one
    // message appears per run. Options with their own limits are checked separately further down.
    const struct {
        const CLI::Option* option;
        double value;
        SettingKind kind;
    } numbers[] = {
        {voltage_option, voltage, SettingKind::Voltage},
        {pixel_x_option, pixel_x, SettingKind::PixelSize},
        {pixel_y_option, pixel_y, SettingKind::PixelSize},
        {thickness_option, static_cast<double>(thickness), SettingKind::ThicknessIndex},
        {threads_option, static_cast<double>(threads), SettingKind::Threads},
        {max_iterations_option, static_cast<double>(max_iterations), SettingKind::MaxIterations},
        {cutoff_option, cutoff, SettingKind::Cutoff},
        {conductivity_option[0], conductivity[0], SettingKind::Conductivity},
        {conductivity_option[1], conductivity[1], SettingKind::Conductivity},
        {conductivity_option[2], conductivity[2], SettingKind::Conductivity},
        {conductivity_option[3], conductivity[3], SettingKind::Conductivity},
    };
    for (const auto& n : numbers)
        if (!option_usable(n.option, n.value, n.kind, err, &status)) return status;
    if (temperature_option->count()) {
        // Phrased as a negated range test so that NaN, which fails both comparisons, is refused
        // too. The bounds themselves are allowed.
        if (!(temperature >= -50 && temperature <= 200))
            return usage_error(err,
                               "--temperature: " + number_text(temperature) + " is not within -50 to 200");
        options.temperature = temperature;
    }
    if (voltage_option->count()) options.voltage = voltage;
    if (current_option->count()) {
        if (!(current > 0 && std::isfinite(current)))
            return usage_error(err, "--current: " + number_text(current) + " is not a current above 0");
        options.current = current;
    }
    // With --gerber the resolution fixes the pixel size, so a second statement of it is refused
    // rather than left to compete.
    if (gerber_option->count() && (pixel_x_option->count() || pixel_y_option->count()))
        return usage_error(err, "--pixel-x and --pixel-y come from --dpi with --gerber");
    if (pixel_x_option->count()) options.pixel_x = pixel_x;
    if (pixel_y_option->count()) options.pixel_y = pixel_y;
    if (thickness_option->count()) options.thickness = thickness;
    if (threads_option->count()) options.threads = threads;
    if (max_iterations_option->count()) options.max_iterations = max_iterations;
    if (cutoff_option->count()) options.cutoff = cutoff;
    for (int k = 0; k < 4; ++k) {
        if (preset_option[k]->count()) {
            int row = 0;
            if (!parse_preset(preset_text[k], &row))
                return usage_error(err, preset_option[k]->get_name() + ": \"" + preset_text[k] +
                                            "\" is neither a preset row 0 to 28 nor a preset's exact name "
                                            "(see --help)");
            // Stores only the row; apply_options looks up the conductivity that belongs to it.
            options.material_preset[k] = row;
        }
        if (conductivity_option[k]->count()) options.conductivity[k] = conductivity[k];
    }
    for (int k = 0; k < 7; ++k) {
        if (!colour_option[k]->count()) continue;
        std::uint32_t colour = 0;
        if (!parse_colour(colour_text[k], &colour))
            return usage_error(err, colour_option[k]->get_name() + ": \"" + colour_text[k] +
                                        "\" is not R,G,B with three whole numbers 0 to 255");
        options.colour[k] = colour;
    }
    if (show_option->count()) {
        int kind = 0;
        if (!parse_output_kind(show_text, &kind))
            return usage_error(err, "--show: \"" + show_text + "\" is none of " +
                                        quoted_list(output_kind_names, output_kind_count));
        options.output_kind = kind;
    }
    if (colormap_option->count()) {
        int colormap = 0;
        if (!parse_colormap(colormap_text, &colormap))
            return usage_error(err, "--colormap: \"" + colormap_text + "\" is none of " +
                                        quoted_list(colormap_names, colormap_count));
        options.colormap = colormap;
    }
    if (range_option->count() && !parse_range(range_text, &options.range))
        return usage_error(err, "--range: \"" + range_text +
                                    "\" is none of full, p99, p999 or MIN:MAX with MIN below MAX");
    // Runs after --show has been interpreted, because it needs the chosen kind. Without --show
    // output_kind is empty and there is nothing to compare against here.
    if (options.range.log && options.output_kind && !output_kind_allows_log(*options.output_kind))
        return usage_error(err, std::string("--log-scale: \"") + output_kind_names[*options.output_kind] +
                                    "\" has no logarithmic scale; only \"" +
                                    output_kind_names[OutputCurrentDensity] + "\" and \"" +
                                    output_kind_names[OutputPowerDensity] + "\" have");
    if (hotspots_option->count()) {
        // Zero is allowed and asks for an empty list; only negative counts are refused.
        if (hotspots < 0) return usage_error(err, "--hotspots: " + std::to_string(hotspots) + " is below 0");
        options.hotspots = hotspots;
    }
    if (limit_option->count()) {
        // NaN fails the first comparison and infinity the second, so a stored limit is a finite
        // number above 0.
        if (!(limit_density > 0 && std::isfinite(limit_density)))
            return usage_error(err, "--limit-density: " + number_text(limit_density) +
                                        " is not a current density above 0");
        options.limit_density = limit_density;
    }
    if (solver_option->count()) {
        SolverKind solver = SolverKind::Automatic;
        if (!parse_solver(solver_text, &solver))
            return usage_error(err, "--solver: \"" + solver_text + "\" is none of auto, cg and amg");
        options.solver = solver;
    }
    return ParseContinue;
}

namespace {

// Strips blanks and tabs from both ends and returns an empty string when nothing else is there.
// For "  ab " the first kept position is 2 and the last 3, hence a length of 2.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fields of one CSV line; false when a quote is not closed.
bool split_csv_line(const std::string& line, std::vector<std::string>* fields) {
    fields->clear();
    std::string field;
    bool quoted = false;
    bool was_quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else
                quoted = false;
        } else if (c == '"' && !was_quoted && field.find_first_not_of(" \t") == std::string::npos) {
            // Only blanks can have been collected before an opening quote, and they are dropped
            // here. A quote after other characters is ordinary text.
            field.clear();
            quoted = was_quoted = true;
        } else if (c == ',') {
            fields->push_back(was_quoted ? field : trimmed(field));
            field.clear();
            was_quoted = false;
        } else if (!was_quoted || (c != ' ' && c != '\t')) {
            field += c;
        }
    }
    if (quoted) return false;
    // The last field has no comma after it and is added here. A line ending in a comma therefore
    // yields a final empty field, and a line always gives at least one.
    fields->push_back(was_quoted ? field : trimmed(field));
    return true;
}

} // namespace

// Turns each table line below the header into one argument list for a run, such as "--thickness=6"
// and "--temperature=85". Option names are checked for form only, and values not at all; that is
// left to whoever parses the lists. On failure error holds the message, and runs may still contain
// the lines read before it.
bool parse_sweep_table(const std::string& text, std::vector<std::vector<std::string>>* runs,
                       std::string* error) {
    runs->clear();
    std::vector<std::string> columns;
    std::vector<std::string> fields;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so the number in a message matches the line seen
        // in an editor.
        ++number;
        // getline splits at the newline only, so a table with CRLF line ends would otherwise keep
        // a carriage return in its last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trimmed(line).empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!split_csv_line(line, &fields)) {
            *error = "Error! Sweep table " + where + "a quote is not closed";
            return false;
        }
        // The first line that is not blank is the header, recognised by columns still being empty.
        // Each line is split on its own, so a quoted field cannot run over a line break.
        if (columns.empty()) {
            for (std::string name : fields) {
                // Names may be written with or without the leading dashes. Removing them first
                // makes "dpi" and "--dpi" the same column, which the duplicate test below depends
                // on.
                if (name.rfind("--", 0) == 0) name.erase(0, 2);
                const bool plain = !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") ==
                                                        std::string::npos;
                if (!plain) {
                    *error = "Error! Sweep table " + where + "\"" + name + "\" is not an option name";
                    return false;
                }
                // These options concern the sweep as one run of the program, such as where its
                // combined output goes, and cannot differ from line to line.
                for (const char* own : {"sweep", "json", "log", "quiet", "help", "version"})
                    if (name == own) {
                        *error = "Error! Sweep table " + where + "--" + name + " is an option of the whole sweep";
                        return false;
                    }
                if (std::find(columns.begin(), columns.end(), "--" + name) != columns.end()) {
                    *error = "Error! Sweep table " + where + "the column " + name + " is named twice";
                    return false;
                }
                columns.push_back("--" + name);
            }
            continue;
        }
        // Every line must fill every column, because values are matched to names by position
        // alone. A value with commas, such as a colour, needs quotes or it counts as several
        // fields.
        if (fields.size() != columns.size()) {
            *error = "Error! Sweep table " + where + std::to_string(fields.size()) + " values for " +
                     std::to_string(columns.size()) + " columns";
            return false;
        }
        std::vector<std::string> arguments;
        // --name=value keeps a value that starts with "-" a value.
        for (std::size_t k = 0; k < columns.size(); ++k) arguments.push_back(columns[k] + "=" + fields[k]);
        runs->push_back(std::move(arguments));
    }
    // An empty list is an error too; whether a header was seen decides which of the two messages
    // applies.
    if (runs->empty()) {
        *error = columns.empty() ? "Error! Sweep table: no header row" : "Error! Sweep table: no runs below the header";
        return false;
    }
    return true;
}

BatchSettings batch_startup_settings(int max_threads) {
    BatchSettings s = startup_settings(max_threads);
    // Replaces whatever solver the common startup settings carry, so a batch run without --solver
    // uses the automatic choice.
    s.solver = SolverKind::Automatic;
    return s;
}

// Overwrites only the settings whose option was given, so s must already hold the defaults or the
// loaded configuration. Range, hotspot count, density limit and file paths are not copied and have
// to be read from the options.
void apply_options(const BatchOptions& o, BatchSettings& s) {
    if (o.voltage) s.voltage = *o.voltage;
    if (o.current) s.supply_current = *o.current;
    if (o.temperature) s.temperature_c = *o.temperature;
    // Sets the height along with the width, and the next line may then replace the height, so the
    // order matters. --pixel-x 5 gives 5 by 5, adding --pixel-y 8 gives 5 by 8, and --pixel-y 8
    // alone leaves the width unchanged.
    if (o.pixel_x) s.pixel_x_um = s.pixel_y_um = *o.pixel_x;
    if (o.pixel_y) s.pixel_y_um = *o.pixel_y;
    if (o.thickness) s.thickness_index = *o.thickness;
    if (o.threads) s.threads = *o.threads;
    if (o.max_iterations) s.max_iterations = *o.max_iterations;
    if (o.cutoff) s.cutoff = *o.cutoff;
    for (int k = 0; k < 4; ++k) {
        if (o.material_preset[k]) {
            s.preset_row[k] = *o.material_preset[k];
            // Row and conductivity are updated together; changing the row alone would leave the
            // conductivity of the previous material in place.
            s.conductivity[k] = preset_conductivity(s.preset_row[k]);
        }
        if (o.conductivity[k]) {
            s.conductivity[k] = *o.conductivity[k];
            // The row is looked up again from the typed conductivity, so it does not keep pointing
            // at the earlier preset. This block comes second, so an explicit conductivity wins if
            // both fields are set.
            s.preset_row[k] = match_preset_index(s.conductivity[k]);
        }
    }
    for (int k = 0; k < 7; ++k)
        if (o.colour[k]) s.colours[k] = *o.colour[k];
    if (o.output_kind) s.output_kind = *o.output_kind;
    if (o.colormap) s.colormap = *o.colormap;
    if (o.solver) s.solver = *o.solver;
}
