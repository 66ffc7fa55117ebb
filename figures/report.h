// The report of one run as a single HTML file that carries everything inside
// (pictures as PNG data), so it opens in any browser offline: the input image,
// the current-density map with its legend and hotspot markers, the settings,
// the figures, the hotspot table, the limit check and the log. The figures
// carry their exact values in SI units (the batch tool's JSON names) in
// data-value attributes, so a program can read them back.
#pragma once

#include "engine/analysis.h"
#include "engine/result_figures.h"
#include "engine/run.h"
#include "figures/legend_picture.h"

#include <ctime>
#include <string>
#include <vector>

struct ReportInput {
    std::string image_path;
    const unsigned char* input_pixels = nullptr; // the layer image, R G B, rows top first
    int input_width = 0;
    int input_height = 0;
    RgbCanvas map; // the current-density map with legend and markers
    AnalysisRecord analysis;
    RunOutcome run{};
    const ResultFigures* figures = nullptr; // none: the run has no figures
    std::vector<std::string> log;
    std::string created; // when the report was written, as text
};

// The report input of the last run of the record `s`: the layer image named
// image_path, and from `run` the analysis, the outcome and the figures (which
// the input points to). The map, the log and the time are left to the caller.
ReportInput report_input_of_last_run(const SimulationState& s, const RunResult& run,
                                     const std::string& image_path);

std::string report_html(const ReportInput& input);

// Text with the characters that HTML gives a meaning escaped.
std::string html_escape(const std::string& text);

// A time as the report states it: local "YYYY-MM-DD hh:mm:ss"; empty if it
// cannot be converted.
std::string local_time_text(std::time_t time);

// Writes text to path. Returns 0, or the C library's error number of the
// failed open or write (EIO if it set none).
int write_text_file(const std::string& path, const std::string& text);
