#include "batch/batch_run.h"

#include "batch/job_output.h"
#include "engine/analysis.h"
#include "engine/check.h"
#include "engine/conductance.h"
#include "engine/gui_hooks.h"
#include "engine/job.h"
#include "engine/messages.h"
#include "engine/multigrid_runtime.h"
#include "engine/result_figures.h"
#include "engine/run.h"
#include "engine/simulation_state.h"
#include "engine/worker.h"
#include "figures/report.h"
#include "figures/result_legend.h"
#include "gerber/gerber_layer.h"
#include "gerber/gerbv_render.h"
#include "gerber/pad_marking.h"
#include "imaging/image_file.h"
#include "imaging/rendering.h"
#include "imaging/result_files.h"
#include "settings/configuration.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------------ log

// Where the lines go. Information goes to `stream` (standard output, standard
// error when the summary takes standard output, or the --log file; none when
// quiet without a log file). Errors go to standard error, and to `stream` as
// well unless that is the same file.
struct LogOutput {
    std::FILE* stream = stdout;
    bool quiet = false;
    bool errors_to_stream = true;
    std::vector<std::string>* record = nullptr; // every line, for the report
};
LogOutput log_output;

void write_line(std::FILE* stream, const char* text) {
    std::fputs(text, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void log_line(const char* text) {
    if (!writes_output()) hold_log_line(text);
    if (log_output.record) log_output.record->push_back(text);
    if (!log_output.quiet && log_output.stream) write_line(log_output.stream, text);
}

void error_line(const char* text) {
    if (!writes_output()) {
        hold_error(text);
        return;
    }
    if (log_output.record) log_output.record->push_back(text);
    if (log_output.stream && log_output.errors_to_stream) write_line(log_output.stream, text);
    write_line(stderr, text);
}

// The run logs why it failed as a line of its log; that line is an error,
// which reaches standard error whatever the log options.
void report_run_failure(const RunOutcome& run) {
    if (run.converged || run.failure_reason.empty()) return;
    const char* text = run.failure_reason.c_str();
    if (log_output.quiet)
        error_line(text); // the log left it out
    else if (log_output.errors_to_stream)
        write_line(stderr, text); // the log went elsewhere
}

bool same_open_file(std::FILE* a, std::FILE* b) {
    struct stat sa, sb;
    return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void install_log(std::FILE* stream, bool quiet, bool stream_is_log_file, std::vector<std::string>* record) {
    // The ranks of a job other than 0 log nothing; their errors are held.
    if (!writes_output()) stream = nullptr, quiet = true, record = nullptr;
    log_output.record = record;
    log_output.quiet = quiet;
    // Quiet without a log file: the errors on standard error are all there is.
    log_output.stream = quiet && !stream_is_log_file ? nullptr : stream;
    log_output.errors_to_stream = log_output.stream && !same_open_file(log_output.stream, stderr);
    set_message_sink({log_line, error_line, log_line});
}

// ------------------------------------------------------ progress, Ctrl+C

// Set by the handler, read by the solver's progress calls: a lock-free atomic
// serves both.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Ctrl+C does what the window's Abort button does: a plain store that the
// solver sees at its next iteration. In a job it also takes SIGTERM, which a
// launcher sends every rank when it is interrupted itself.
extern "C" void on_interrupt(int) {
    interrupted.store(true);
    abort_analysis();
}

struct Progress {
    bool shown_on_terminal = false;
    double maximum = 0;
    int percent = -1; // last shown, -1 for none
};
Progress progress;

// The run sets its flag when it starts, which would undo a Ctrl+C that came
// just before; the solver's progress calls renew the abort until it stops.
void renew_abort() {
    if (interrupted.load()) abort_analysis();
}

void show_percent(double value) {
    if (!progress.shown_on_terminal) return;
    const double fraction = progress.maximum > 0 ? value / progress.maximum : 0;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
    if (percent == progress.percent) return;
    progress.percent = percent;
    std::fprintf(stderr, "\rSolving... %3d%%", percent);
    std::fflush(stderr);
}

void on_progress_start(double maximum) {
    renew_abort();
    progress.maximum = maximum;
    progress.percent = -1;
    show_percent(0);
}

void on_progress_value(double value) {
    renew_abort();
    show_percent(value);
}

void on_progress_reset() {
    if (progress.percent >= 0) {
        std::fputs("\r                \r", stderr);
        std::fflush(stderr);
    }
    progress.percent = -1;
}

// Installs on_interrupt for the signal unless the signal is ignored (a shell
// that started us in the background keeps interrupts so); true when it did.
bool catch_signal(int signal, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // a second one ends the process at once
    sigaction(signal, nullptr, previous);
    if (previous->sa_handler == SIG_IGN) return false;
    sigaction(signal, &action, nullptr);
    return true;
}

// Runs the analysis of `record` into `result` with the progress hooks and the
// Ctrl+C handler in place.
void run_with_progress(bool show_progress, SimulationState& record, RunResult& result) {
    progress = Progress{};
    progress.shown_on_terminal = show_progress;
    gui_hooks = GuiHooks{};
    gui_hooks.progress_start = on_progress_start;
    gui_hooks.progress_value = on_progress_value;
    gui_hooks.progress_reset = on_progress_reset;

    // A process of a job catches both from its start (see batch_main).
    struct sigaction previous_interrupt {};
    const bool catch_interrupt = !in_job() && catch_signal(SIGINT, &previous_interrupt);

    run_analysis(record, result);

    if (catch_interrupt) sigaction(SIGINT, &previous_interrupt, nullptr);
    gui_hooks = GuiHooks{};
}

// ----------------------------------------------------------------- job

// Only the multigrid solver spreads one solve over the processes of a job.
constexpr const char* single_process_solver_refusal =
    "The conjugate-gradient solver runs in one process only: use --solver amg (or auto) in a job of several "
    "processes";

bool solver_runs_in_job(const BatchOptions& options) {
    return job_size() == 1 || options.solver != SolverKind::ConjugateGradient;
}

// ---------------------------------------------------------------- files

// Options that name files, for the messages.
struct NamedPath {
    const char* option;
    std::string path;
};

bool same_path(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Refuses outputs that would overwrite an input or each other.
int check_output_paths(const BatchOptions& o) {
    const NamedPath inputs[] = {{"IMAGE", o.image_path},
                                {"--config", o.config_path},
                                {"--gerber", o.gerber.layer_path},
                                {"--drill", o.gerber.drill_path},
                                {"--sweep", o.sweep_path}};
    const NamedPath outputs[] = {{"--log", o.log_path},
                                 {"--save-image", o.gerber.save_image_path},
                                 {"--json", o.json_path == "-" ? std::string() : o.json_path},
                                 {"--data", o.data_path},
                                 {"--image", o.png_path},
                                 {"--legend", o.legend_path},
                                 {"--report", o.report_path}};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        const NamedPath& out = outputs[i];
        if (out.path.empty()) continue;
        for (const NamedPath& in : inputs) {
            if (!in.path.empty() && same_path(out.path, in.path)) {
                tool_error("Error! %s %s is the %s file; it would be overwritten", out.option,
                           out.path.c_str(), in.option);
                return ExitUsage;
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (!outputs[j].path.empty() && same_path(out.path, outputs[j].path)) {
                tool_error("Error! %s and %s name the same file %s", outputs[j].option, out.option,
                           out.path.c_str());
                return ExitUsage;
            }
        }
    }
    return ExitSuccess;
}

// Why a file could not be written at path, found before the run without
// creating anything: 0 when it looks writable, else an error number.
int output_problem(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        return access(path.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The error text of a writer's result.
std::string failure_text(int result) {
    return result == -1 ? "nothing to write" : std::strerror(result);
}

void report_save_failure(const std::string& path, int result) {
    log_error("Error! Save %s failed: %s", path.c_str(), failure_text(result).c_str());
}

int write_text(const std::string& path, const std::string& text) {
    if (path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : (errno ? errno : EIO);
    }
    return write_text_file(path, text);
}

// ------------------------------------------------------------- summary

// The name of what was analysed, for titles: the image, or the Gerber layer.
std::string input_name(const BatchOptions& options) {
    return options.gerber.layer_path.empty() ? options.image_path : options.gerber.layer_path;
}

// Keys stay in the order written.
using Json = nlohmann::ordered_json;

// A figure of the run, or null when the run has none.
Json number_or_null(bool known, double value) {
    return known ? Json(value) : Json();
}

Json failure_code(RunFailure failure) {
    const char* code = run_failure_code(failure);
    return code ? Json(code) : Json();
}

// A hotspot in SI units: position of the pixel centre in metres from the
// image's top-left corner.
Json hotspot_json(const Hotspot& h) {
    return {{"column", h.column},
            {"row", h.row},
            {"x_m", h.x_mm * 1e-3},
            {"y_m", h.y_mm * 1e-3},
            {"current_density_A_per_m2", h.density * 1e6},
            {"pixel_current_A", h.current}};
}

// The figures of the result; null (or empty) for a run without them.
void add_result_figures(Json& out, const BatchOptions& options, const ResultFigures& f, bool converged) {
    const bool known = converged && f.valid;
    out["max_power_density_W_per_m2"] = number_or_null(known, f.max_power_density * 1e6);
    out["peak_current_density_location"] =
        known && f.hotspots.has_peak ? hotspot_json(f.hotspots.peak) : Json();
    Json spots = Json::array();
    for (const Hotspot& h : f.hotspots.spots)
        spots.push_back(hotspot_json(h));
    out["hotspots"] = known ? spots : Json();
    if (!options.limit_density) {
        out["density_limit"] = Json();
        return;
    }
    const HotspotSearch& h = f.hotspots;
    out["density_limit"] = {
        {"limit_A_per_m2", *options.limit_density * 1e6},
        {"exceeded", known ? Json(h.pixels_over_limit > 0) : Json()},
        {"pixels_over_limit", known ? Json(h.pixels_over_limit) : Json()},
        {"hotspots_over_limit", known ? Json(h.spots_over_limit) : Json()},
        {"largest_excess_A_per_m2", number_or_null(known, h.largest_excess * 1e6)},
    };
}

// How a run ended over the processes of a job (one outside a job).
struct JobRun {
    RunOutcome outcome;                   // the run's, or the failure of the rank where it failed
    bool interrupted = false;             // on any process
    std::vector<std::int64_t> peak_bytes; // each rank's peak resident memory, in rank order
};

Json summary(const BatchOptions& options, const SimulationState& s, const RunResult& result,
             const JobRun& job) {
    const AnalysisSettings& a = result.analysis.settings;
    const int threads = result.analysis.threads;
    const MaterialDefinition* table = s.material_table;
    const RunOutcome& run = job.outcome;

    Json materials = Json::array();
    for (int k = 0; k < 4; ++k)
        materials.push_back(
            {{"name", a.material_name[k]},
             {"conductivity_S_per_m",
              corrected_conductivity(a.conductivity[k], a.temperature_coefficient[k], a.temperature_c)}});

    // Sheet resistance of material 1 at the run's temperature and thickness:
    // 1 / (sigma1 t); the resistance in squares of it is R sigma1 t.
    const double sigma1 =
        corrected_conductivity(a.conductivity[0], a.temperature_coefficient[0], a.temperature_c);
    const bool has_current = run.converged && run.resistance >= 0;
    Json peak_memory = Json::array();
    for (const std::int64_t bytes : job.peak_bytes)
        peak_memory.push_back(bytes >= 0 ? Json(bytes) : Json());

    Json out = {
        {"schema_version", 1},
        {"program", "tavelin-batch"},
        {"version", program_version},
        // With --gerber: the marked picture if it was kept.
        {"image",
         !options.gerber.layer_path.empty() && options.gerber.save_image_path.empty()
             ? Json()
             : Json(options.gerber.layer_path.empty() ? options.image_path : options.gerber.save_image_path)},
        {"image_width_px", s.grid.image_width},
        {"image_height_px", s.grid.image_height},
        {"pixel_counts",
         {{"source", table[Source].matched_pixels},
          {"sink", table[Sink].matched_pixels},
          {"substrate", table[Substrate].matched_pixels},
          {"material1", table[Material1].matched_pixels},
          {"material2", table[Material2].matched_pixels},
          {"material3", table[Material3].matched_pixels},
          {"material4", table[Material4].matched_pixels},
          {"unknown", table[unknown_entry].matched_pixels}}},
        {"settings",
         {{"drive", a.supply_current > 0 ? "current" : "voltage"},
          {"source_voltage_V", a.source_voltage},
          {"supply_current_A", a.supply_current > 0 ? Json(a.supply_current) : Json()},
          {"temperature_C", a.temperature_c},
          {"pixel_width_m", a.pixel_x_um * 1e-6},
          {"pixel_height_m", a.pixel_y_um * 1e-6},
          {"layer_thickness_m", a.layer_thickness_m},
          {"threads", threads},
          {"max_iterations", s.max_iterations},
          {"cutoff_A2", s.cutoff},
          {"solver", run_solver() == SolverKind::Multigrid ? "amg" : "cg"},
          {"solver_chosen_automatically", run_solver_chosen_automatically()},
          {"materials", materials}}},
        {"converged", run.converged},
        {"failure", failure_code(run.failure)},
        {"interrupted", job.interrupted},
        {"iterations", run.converged ? Json(run.iterations) : Json()},
        {"elapsed_s", run.elapsed_seconds},
        {"ranks", job.peak_bytes.size()},
        {"peak_memory_bytes_per_rank", peak_memory},
        {"supply_current_A", number_or_null(run.converged, run.supply_current)},
        // The source's voltage in the result: the set one, or the one the supply current needs.
        {"source_voltage_V", number_or_null(run.converged, run.source_voltage)},
        {"resistance_ohm", number_or_null(has_current, run.resistance)},
        {"effective_squares", number_or_null(has_current, run.resistance * sigma1 * a.layer_thickness_m)},
        {"total_power_W", number_or_null(run.converged && result.figures.valid, result.figures.total_power)},
        {"max_pixel_current_A", number_or_null(run.converged, run.max_pixel_current)},
        {"min_pixel_current_A", number_or_null(run.converged, run.min_pixel_current)},
        {"peak_current_density_A_per_m2", number_or_null(run.converged, run.peak_current_density * 1e6)},
    };
    add_result_figures(out, options, result.figures, run.converged);
    if (!options.gerber.layer_path.empty()) {
        const GerberOptions& g = options.gerber;
        out["gerber"] = {{"layer", g.layer_path},
                         {"drill", g.drill_path.empty() ? Json() : Json(g.drill_path)},
                         {"dpi", g.dpi},
                         {"source_at_m", {g.source_at[0] * 1e-3, g.source_at[1] * 1e-3}},
                         {"sink_at_m", {g.sink_at[0] * 1e-3, g.sink_at[1] * 1e-3}}};
    }
    return out;
}

// -------------------------------------------------------------- the run

int load_settings(const BatchOptions& options, int max_threads, BatchSettings* settings) {
    *settings = batch_startup_settings(max_threads);
    if (!options.config_path.empty()) {
        ConfigurationValues values{};
        std::string error;
        switch (read_configuration_file(options.config_path.c_str(), values, error)) {
        case ConfigurationRead:
            apply_configuration(values, *settings);
            break;
        case ConfigurationCannotOpen:
            log_error("%s", error.c_str());
            return ExitNoInput;
        case ConfigurationRefused:
            log_error("%s", error.c_str());
            return ExitDataError;
        }
    }
    // The options were checked while parsing, the file's lines while reading.
    apply_options(options, *settings);
    return ExitSuccess;
}

// ---------------------------------------------------------- Gerber layer

// A folder of its own for gerbv's picture and messages, removed with what is in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavelin-gerber-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        for (const char* name : {"/layer.png", "/gerbv.txt", "/marked.png"})
            std::remove((path_ + name).c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

bool readable_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        log_error("Error! Open %s failed: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fclose(file);
    return true;
}

// Renders the --gerber layer with gerbv, marks its source and sink pads in the
// settings' colours and writes the picture to analyse (--save-image, or a
// file of the scratch folder). The pixel size follows from the dpi.
int prepare_gerber_image(const GerberOptions& g, const ScratchFolder& scratch, BatchSettings& settings,
                         std::string* image_path) {
    log_message("Gerber layer: %s", g.layer_path.c_str());
    GerberLayer layer;
    std::string error;
    if (!read_gerber_file(g.layer_path, layer, error)) {
        log_error("%s", error.c_str());
        return error.rfind("Error! Cannot open", 0) == 0 ? ExitNoInput : ExitDataError;
    }
    if (!g.drill_path.empty()) {
        if (!readable_file(g.drill_path)) return ExitNoInput;
        log_message("Drill file: %s", g.drill_path.c_str());
    }
    if (layer.negative)
        log_message("The layer is negative (%%IPNEG): copper fills the frame but for what it draws; give "
                    "--frame the board outline");

    BoardFrame frame;
    const double margin = g.has_frame ? 0.0 : 1.0;
    const double x0 = g.has_frame ? g.frame[0] : layer.min_x_mm - margin;
    const double y0 = g.has_frame ? g.frame[1] : layer.min_y_mm - margin;
    const double x1 = g.has_frame ? g.frame[2] : layer.max_x_mm + margin;
    const double y1 = g.has_frame ? g.frame[3] : layer.max_y_mm + margin;
    if (!frame_covering(x0, y0, x1, y1, g.dpi, &frame, error)) {
        log_error("Error! %s", error.c_str());
        return ExitDataError;
    }
    if (!grid_size_fits(frame.width_px, frame.height_px)) {
        log_error(
            "Error! A frame of %d x %d pixels is too large for the analysis grid: lower --dpi or give a "
            "smaller --frame",
            frame.width_px, frame.height_px);
        return ExitDataError;
    }
    // The frame in whole pixels, as --frame takes it, for the other layers of the board.
    log_message("Frame: --frame %s (%d x %d pixels at %g dpi)", frame_option_text(frame).c_str(),
                frame.width_px, frame.height_px, frame.dpi);
    if (scratch.path().empty()) {
        log_error("Error! No scratch folder for gerbv's picture: %s", std::strerror(errno));
        return ExitCannotCreate;
    }

    GerbvRequest request;
    request.layer_path = g.layer_path;
    request.drill_path = g.drill_path;
    request.png_path = scratch.path() + "/layer.png";
    request.log_path = scratch.path() + "/gerbv.txt";
    request.frame = frame;
    request.copper_colour = settings.colours[Material1];
    request.background_colour = settings.colours[Substrate];
    if (!run_gerbv(request, error)) {
        log_error("%s", error.c_str());
        return ExitUnavailable;
    }
    RgbImage image;
    if (decode_image_file(request.png_path.c_str(), image, error) != ImageLoaded) {
        log_error("%s", error.c_str());
        return ExitUnavailable;
    }
    if (image.width != frame.width_px || image.height != frame.height_px) {
        log_error("Error! gerbv rendered %d x %d pixels where the frame has %d x %d", image.width,
                  image.height, frame.width_px, frame.height_px);
        return ExitUnavailable;
    }
    const PadRequest source{g.source_at[0], g.source_at[1], "--source-at"};
    const PadRequest sink{g.sink_at[0], g.sink_at[1], "--sink-at"};
    if (!mark_pads(image, frame, layer, source, sink, settings.colours[Material1], settings.colours[Source],
                   settings.colours[Sink], error)) {
        log_error("%s", error.c_str());
        return ExitDataError;
    }
    *image_path = g.save_image_path.empty() ? scratch.path() + "/marked.png" : g.save_image_path;
    if (const int result =
            write_png_file(image_path->c_str(), image.pixels.data(), image.width, image.height);
        result != 0) {
        report_save_failure(*image_path, result);
        return ExitCannotCreate;
    }
    settings.pixel_x_um = settings.pixel_y_um = 25400.0 / g.dpi;
    return ExitSuccess;
}

// One analysis's own state, freed when the run ends: the input image, the
// record whose pixels point into it, what its run found and the picture
// rendered from it.
struct BatchRun {
    RgbImage image;
    SimulationState record;
    RunResult result;
    DisplayImage picture{};

    BatchRun() = default;
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;
    ~BatchRun() { release_display_pixels(picture); }
};

int load_image(const std::string& path, BatchRun& run) {
    switch (load_input_image(path.c_str(), run.image, run.record)) {
    case ImageLoaded:
        return ExitSuccess;
    case ImageCannotOpen:
        return ExitNoInput;
    default:
        return ExitDataError;
    }
}

// Renders the chosen result and writes the data file and the picture.
int write_result_files(const BatchOptions& options, const BatchSettings& settings, BatchRun& run) {
    if (options.data_path.empty() && options.png_path.empty() && options.legend_path.empty())
        return ExitSuccess;
    int status = ExitSuccess;
    DisplayImage& picture = run.picture;
    const AnalysisGrid& grid = run.record.grid;
    picture.range_choice = field_range_choice(options.range, settings.output_kind, settings.output_kind,
                                              run.result.figures.geometry);
    const bool rendered = render_result_pixels(picture, run.record, run.result.figures, settings.output_kind,
                                               settings.colormap) == 0;
    if (!options.data_path.empty()) {
        const int result = rendered ? write_data_file(options.data_path.c_str(), picture.source_field,
                                                      grid.grid_width, grid.grid_height)
                                    : -1;
        if (result != 0) {
            report_save_failure(options.data_path, result);
            status = ExitCannotCreate;
        }
    }
    if (!options.png_path.empty()) {
        const int result =
            rendered ? write_png_file(options.png_path.c_str(), picture.pixels, picture.width, picture.height)
                     : -1;
        if (result != 0) {
            report_save_failure(options.png_path, result);
            status = ExitCannotCreate;
        }
    }
    if (!options.legend_path.empty()) {
        std::string error = "nothing to write";
        const int result = rendered ? write_legend_picture_file(picture, run.result, input_name(options),
                                                                true, options.legend_path, &error)
                                    : -1;
        if (result != 0) {
            log_error("Error! Save %s failed: %s", options.legend_path.c_str(),
                      result == -1 ? error.c_str() : std::strerror(result));
            status = ExitCannotCreate;
        }
    }
    return status;
}

// The HTML report of the run: the current density in the chosen colour
// scale with legend and hotspots, and everything logged so far.
int write_report(const BatchOptions& options, const BatchSettings& settings,
                 const std::vector<std::string>& log, BatchRun& run) {
    ReportInput report = report_input_of_last_run(run.record, run.result, input_name(options));
    // The chosen range; typed ends only when they were typed for the current density.
    DisplayImage& picture = run.picture;
    picture.range_choice = field_range_choice(options.range, settings.output_kind, OutputCurrentDensity,
                                              run.result.figures.geometry);
    if (report.run.converged && render_result_pixels(picture, run.record, run.result.figures,
                                                     OutputCurrentDensity, settings.colormap) == 0) {
        std::string error;
        report.map = compose_legend_picture(
            legend_picture_of_display(picture, run.result, input_name(options), true), &error);
        if (report.map.width == 0)
            log_error("Error! The current density map of the report: %s", error.c_str());
    }
    report.log = log;
    report.created = local_time_text(std::time(nullptr));
    const int result = write_text_file(options.report_path, report_html(report));
    if (result != 0) {
        report_save_failure(options.report_path, result);
        return ExitCannotCreate;
    }
    return ExitSuccess;
}

// The steps before the solve: the check of the outputs (on the process
// that writes them), the settings, the image and its check. Returns the
// exit status; a Gerber layer's picture lives in `scratch`.
int prepare_inputs(const BatchOptions& options, bool in_sweep, BatchSettings* settings,
                   std::optional<ScratchFolder>* scratch, BatchRun* run) {
    const int max_threads = log_banner();

    // Outputs that cannot be written are reported before any work is done.
    const std::string json_path = in_sweep || options.json_path == "-" ? std::string() : options.json_path;
    const NamedPath outputs[] = {{"--save-image", options.gerber.save_image_path},
                                 {"--json", json_path},
                                 {"--data", options.data_path},
                                 {"--image", options.png_path},
                                 {"--legend", options.legend_path},
                                 {"--report", options.report_path}};
    for (const NamedPath& out : outputs) {
        if (out.path.empty() || !writes_output()) continue;
        const int problem = output_problem(out.path);
        if (problem != 0) {
            report_save_failure(out.path, problem);
            return ExitCannotCreate;
        }
    }

    if (const int status = load_settings(options, max_threads, settings); status != ExitSuccess)
        return status;
    std::string image_path = options.image_path;
    if (!options.gerber.layer_path.empty()) {
        scratch->emplace();
        // The marked picture is kept by the process that writes; the others mark theirs in scratch.
        GerberOptions gerber = options.gerber;
        if (!writes_output()) gerber.save_image_path.clear();
        if (const int status = prepare_gerber_image(gerber, **scratch, *settings, &image_path);
            status != ExitSuccess)
            return status;
    }
    if (const int status = load_image(image_path, *run); status != ExitSuccess) return status;
    if (run_image_check(run->record, settings->colours) != 0) return ExitDataError;
    return ExitSuccess;
}

// The end of the run as every process of the job agrees on it: a run that
// failed on one rank failed on all (the failing rank has said why), one
// interrupted on any rank was interrupted, and rank 0 receives each rank's
// peak memory. Every process calls it after its run.
JobRun agreed_run(const RunOutcome& outcome) {
    JobRun job;
    job.outcome = outcome;
    int failing = 0;
    if (!step_agreed(job.outcome.converged, &failing)) {
        const auto failure =
            static_cast<RunFailure>(value_from_rank(failing, static_cast<std::int64_t>(job.outcome.failure)));
        if (job.outcome.converged) {
            job.outcome.converged = false;
            job.outcome.iterations = -1;
            job.outcome.failure = failure;
        }
    }
    job.interrupted = !job_agrees(!interrupted.load());
    job.peak_bytes = gather_on_rank0(peak_resident_bytes());
    return job;
}

// One analysis with its files. The summary goes to --json, or into
// `sweep_summary` when one is given (a run of a sweep; it stays null when the
// run ends before its solve). In a job every process runs it; rank 0 writes.
int analyse(const BatchOptions& options, const std::vector<std::string>& log, Json* sweep_summary = nullptr) {
    BatchSettings settings{};
    std::optional<ScratchFolder> scratch;
    // Each analysis starts from a fresh record, freed when it ends.
    BatchRun run;
    SimulationState& record = run.record;
    RunResult& result = run.result;
    if (const int status =
            agreed_status(prepare_inputs(options, sweep_summary != nullptr, &settings, &scratch, &run));
        status != ExitSuccess)
        return status;

    AnalysisSettings analysis = analysis_settings(settings);
    analysis.figures.hotspot_count = options.hotspots;
    analysis.figures.density_limit = options.limit_density.value_or(0.0);
    result.analysis = prepare_analysis(record, analysis);
    if (in_job()) log_message("  Processes                 = %d", job_size());
    run_with_progress(writes_output() && !options.quiet && isatty(STDERR_FILENO), record, result);
    report_run_failure(result.outcome);
    const JobRun job = agreed_run(result.outcome);
    const bool converged = job.outcome.converged;

    int status = converged ? ExitSuccess : ExitSoftware;
    if (!writes_output()) return status;
    if (sweep_summary) {
        *sweep_summary = summary(options, record, result, job);
    } else if (!options.json_path.empty()) {
        const int written =
            write_text(options.json_path, summary(options, record, result, job).dump(2) + "\n");
        if (written != 0) {
            report_save_failure(options.json_path, written);
            if (status == ExitSuccess) status = ExitCannotCreate;
        }
    }
    if (converged) {
        const int written = write_result_files(options, settings, run);
        if (status == ExitSuccess) status = written;
    }
    if (!options.report_path.empty()) {
        const int written = write_report(options, settings, log, run);
        if (status == ExitSuccess) status = written;
    }
    // A limit that is exceeded fails a run that otherwise succeeded.
    const bool exceeded = converged && result.figures.valid && result.figures.hotspots.pixels_over_limit > 0;
    if (exceeded && status == ExitSuccess) status = ExitLimitExceeded;
    return status;
}

} // namespace

// The runs of a sweep, one after the other in this process, each with the
// command line's options and its row's. Returns the first status that is not
// success (the other runs go on), or a usage error before any run.
int sweep(const std::vector<BatchOptions>& runs, const std::vector<std::string>& log, Json* summaries) {
    int status = ExitSuccess;
    bool stopped = false;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        // Ctrl+C ends the sweep, not only the run it came in; on every process of a job.
        stopped = !job_agrees(!interrupted.load()) || stopped;
        if (stopped) {
            summaries->push_back(Json());
            continue;
        }
        log_message("Sweep run %zu of %zu", k + 1, runs.size());
        Json one;
        const int result = analyse(runs[k], log, &one);
        summaries->push_back(std::move(one));
        if (status == ExitSuccess) status = result;
    }
    return status;
}

// The whole file at path into text; 0, or the error number.
int read_text_file(const std::string& path, std::string* text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return errno;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, count);
    const int error = std::ferror(file) ? EIO : 0;
    std::fclose(file);
    return error;
}

// The options of each run of the sweep table: the command line's arguments
// without --sweep, then the row's. Returns ParseContinue, or the exit status
// after a message on standard error.
int sweep_runs(const BatchOptions& options, int argc, const char* const* argv,
               std::vector<BatchOptions>* runs) {
    for (const NamedPath& out :
         {NamedPath{"--data", options.data_path}, NamedPath{"--image", options.png_path},
          NamedPath{"--legend", options.legend_path}, NamedPath{"--report", options.report_path}})
        if (!out.path.empty()) {
            tool_error("Error! %s with --sweep would write every run to %s: give it as a column of the table "
                       "instead",
                       out.option, out.path.c_str());
            return ExitUsage;
        }
    std::string text;
    if (const int error = read_text_file(options.sweep_path, &text); error != 0) {
        tool_error("Error! Cannot open %s: %s", options.sweep_path.c_str(), std::strerror(error));
        return ExitNoInput;
    }
    std::vector<std::vector<std::string>> rows;
    std::string message;
    if (!parse_sweep_table(text, &rows, &message)) {
        tool_error("%s", message.c_str());
        return ExitDataError;
    }
    std::vector<std::string> common;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--sweep") {
            ++i;
            continue;
        }
        if (argument.rfind("--sweep=", 0) == 0) continue;
        common.push_back(argument);
    }
    std::vector<std::string> outputs;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), rows[k].begin(), rows[k].end());
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments)
            pointers.push_back(argument.c_str());
        BatchOptions run;
        std::ostringstream out, err;
        const int parsed =
            parse_batch_options(static_cast<int>(pointers.size()), pointers.data(), run, out, err);
        if (parsed != ParseContinue) {
            std::string why = err.str();
            why = why.substr(0, why.find('\n'));
            if (why.rfind("Error! ", 0) == 0) why.erase(0, 7);
            tool_error("Error! Sweep run %zu: %s", k + 1, why.c_str());
            return parsed == ExitSuccess ? ExitUsage : parsed;
        }
        if (!solver_runs_in_job(run)) {
            tool_error("Error! Sweep run %zu: %s", k + 1, single_process_solver_refusal);
            return ExitUsage;
        }
        run.sweep_path = options.sweep_path; // an input no run may overwrite
        if (writes_output())
            if (const int status = check_output_paths(run); status != ExitSuccess) return status;
        // Two runs that write the same file would lose the first one's.
        for (const std::string& path : {run.data_path, run.png_path, run.legend_path, run.report_path}) {
            if (path.empty()) continue;
            for (const std::string& earlier : outputs)
                if (same_path(path, earlier)) {
                    tool_error("Error! Sweep run %zu writes %s, as an earlier run does", k + 1, path.c_str());
                    return ExitUsage;
                }
            outputs.push_back(path);
        }
        runs->push_back(std::move(run));
    }
    return ParseContinue;
}

// The checks of the request before any run: the outputs (on the process
// that writes them), the solver a job can run, and the sweep's table with
// the options of its runs. Returns the exit status.
int check_request(const BatchOptions& options, int argc, const char* const* argv,
                  std::vector<BatchOptions>* runs) {
    if (writes_output())
        if (const int status = check_output_paths(options); status != ExitSuccess) return status;
    if (!solver_runs_in_job(options)) {
        tool_error("Error! %s", single_process_solver_refusal);
        return ExitUsage;
    }
    if (!options.sweep_path.empty())
        if (const int status = sweep_runs(options, argc, argv, runs); status != ParseContinue) return status;
    return ExitSuccess;
}

int run_batch(const BatchOptions& options, int argc, const char* const* argv) {
    std::vector<BatchOptions> runs;
    if (const int status = agreed_status(check_request(options, argc, argv, &runs)); status != ExitSuccess)
        return status;

    std::FILE* log_file = nullptr;
    int opened = ExitSuccess;
    if (!options.log_path.empty() && writes_output()) {
        log_file = std::fopen(options.log_path.c_str(), "w");
        if (!log_file) {
            tool_error("Error! Save %s failed: %s", options.log_path.c_str(), std::strerror(errno));
            opened = ExitCannotCreate;
        }
    }
    if (const int status = agreed_status(opened); status != ExitSuccess) return status;
    // With the summary on standard output the log moves to standard error.
    std::FILE* stream = log_file ? log_file : options.json_path == "-" ? stderr : stdout;
    std::vector<std::string> lines;
    install_log(stream, options.quiet, log_file != nullptr, options.report_path.empty() ? nullptr : &lines);

    int status = ExitSuccess;
    if (runs.empty()) {
        status = analyse(options, lines);
    } else {
        Json summaries = Json::array();
        status = sweep(runs, lines, &summaries);
        const int result = writes_output() ? write_text(options.json_path, summaries.dump(2) + "\n") : 0;
        if (result != 0) {
            report_save_failure(options.json_path, result);
            if (status == ExitSuccess) status = ExitCannotCreate;
        }
    }

    set_message_sink({});
    if (log_file) {
        // A line that could not be written (a full disk) fails the run.
        const bool failed = std::ferror(log_file) != 0;
        errno = 0;
        const bool closed = std::fclose(log_file) == 0;
        if (failed || !closed) {
            std::fprintf(stderr, "Error! Save %s failed: %s\n", options.log_path.c_str(),
                         std::strerror(errno ? errno : EIO));
            if (status == ExitSuccess) status = ExitCannotCreate;
        }
    }
    // Every process of a job ends with the status of the one that wrote.
    return static_cast<int>(value_from_rank(0, status));
}

int batch_main(int argc, char** argv) {
    // A process that a launcher started joins its job first, while it has a
    // single thread; a job of several processes solves with the multigrid
    // solver, which alone spreads over them.
    if (launched_as_job()) {
        std::string reason;
        if (!start_job(&reason)) {
            std::fprintf(stderr, "Error! This process cannot join its MPI job: %s\n", reason.c_str());
            return ExitUnavailable;
        }
        if (job_size() > 1) set_multigrid_threshold(0);
        // From now on an interrupt, or the termination the launcher sends
        // every process when it is interrupted itself, aborts the run on every
        // process alike, whenever it comes: a process ended by it would leave
        // the others waiting for it.
        struct sigaction unused {};
        catch_signal(SIGINT, &unused);
        catch_signal(SIGTERM, &unused);
    }
    BatchOptions options;
    // The command line is the same on every process: rank 0 answers it.
    std::ostringstream unshown;
    const int parsed = parse_batch_options(argc, argv, options, writes_output() ? std::cout : unshown,
                                           writes_output() ? std::cerr : unshown);
    if (parsed != ParseContinue) return parsed;
    std::setlocale(LC_ALL, "");
    // While this is the only thread: the multigrid runtime starts later, with a multigrid solve.
    prepare_multigrid_environment();
    // A sweep's summaries go to standard output unless --json names a file.
    if (!options.sweep_path.empty() && options.json_path.empty()) options.json_path = "-";
    const int status = run_batch(options, argc, argv);
    stop_multigrid_runtime();
    return status;
}
