// The files the program writes and reads: the data grid and the PNG of a
// rendered result, the twelve-line configuration file, and the saved and
// quick-saved log. No widgets here: the window commands and the batch tool
// call these with the values they hold.
//
// Results follow the program's convention: 0 on success, -1 when there is
// nothing to do, otherwise a C library error number (strerror gives its text).
#pragma once

#include <ctime>
#include <string>

class ComputationLog;

// ---------------------------------------------------------------- export

// Writes the interior cells of a grid_width x grid_height field (rows 1 to
// grid_height - 2, columns 1 to grid_width - 2) as text: "%f" per value, one
// space between values, a line feed after each row. Returns -1 without a
// path, without a field or for a size of 0 (no file is created), the errno of
// a failed open, or the errno of a failed write (EIO if the library set none).
int write_data_file(const char* path, const double* field, int grid_width, int grid_height);

// Writes width x height RGB pixels (3 bytes each, rows top to bottom, no
// padding) as an 8-bit RGB PNG. Returns -1 without a path, without pixels or
// for an empty picture (no file is created), the errno of a failed open, or
// the errno current when writing failed (EIO if the library set none).
int write_png_file(const char* path, const unsigned char* pixels, int width, int height);

// The name a picture is saved under: the chosen name if its extension is
// exactly ".png", otherwise the chosen name with ".png" appended.
std::string png_file_name(const char* chosen);

// ---------------------------------------------------------- configuration

// Lines of the configuration file, in file order (line n is index n - 1).
enum ConfigLine {
    ConfigVoltage = 0,
    ConfigConductivity1 = 1,
    ConfigConductivity2 = 2,
    ConfigConductivity3 = 3,
    ConfigConductivity4 = 4,
    ConfigThickness = 5,
    ConfigThreads = 6,
    ConfigMaxIterations = 7,
    ConfigCutoff = 8,
    ConfigColormap = 9,
    ConfigPixelX = 10,
    ConfigPixelY = 11,
};

constexpr int config_line_count = 12;

// The settings the configuration file holds.
struct ConfigValues {
    double voltage;         // V
    double conductivity[4]; // materials 1 to 4, MS/m
    int thickness_index;    // copper-weight item, -1 for none
    double threads;         // written truncated toward zero
    double max_iterations;  // written truncated toward zero
    double cutoff;
    int colormap_index;     // colormap item, -1 for none
    double pixel_x;         // um
    double pixel_y;         // um
    // Set by read_config_file: whether the file had that line. A missing
    // line leaves the setting it stands for unchanged.
    bool present[config_line_count];
};

// Writes the twelve values, one per line, without a line end after the last.
// Returns 0, -1 without a path, or the errno of the failed open or write.
int write_config_file(const char* path, const ConfigValues& values);

// Reads up to twelve lines into values and marks which were present; fields
// of missing lines keep what values held. A line without a number reads as 0.
// Returns 0, -1 without a path, or the errno of the failed open.
int read_config_file(const char* path, ConfigValues& values);

// ------------------------------------------------------------------- log

// Writes lines 1 to line_count of the log, each followed by "\n". Returns 0,
// -1 without a log or a path, or the errno of the failed open or write.
int save_log_file(const ComputationLog* log, const char* path);

// The quick-save name for a time: "veskolog_YYMMDDSSSSS.txt" from the local
// time, where the month counts from 00 and SSSSS is the second of the day.
// Empty if the time cannot be converted.
std::string quick_save_file_name(std::time_t now);

// Builds the quick-save name for now into log->quick_save_name and writes the
// log there (in the current directory), each line followed by "\r\n".
// Returns log->quick_save_name, or nullptr when the file could not be opened
// or written.
const char* quick_save_log(ComputationLog* log, std::time_t now = std::time(nullptr));
