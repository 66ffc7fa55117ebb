// The twelve-line configuration file that both front ends save and load:
// writing it, and reading it strictly. A file is accepted only as a whole:
// twelve lines, each one number that the analysis can use; anything else (a
// saved log, a truncated or hand-spoilt file, a device or a pipe) is refused
// with one message naming the first thing wrong, and nothing is taken from it.
#pragma once

#include <cstddef>
#include <string>

// Lines of the configuration file, in file order (line n is index n - 1).
enum ConfigurationLine {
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

constexpr int configuration_line_count = 12;

// A configuration is twelve short numbers; a file is read only up to this
// many bytes, and a longer one is refused.
constexpr std::size_t max_configuration_bytes = 4096;
// Longest line taken for a number.
constexpr std::size_t max_configuration_line = 255;

// The settings the configuration file holds.
struct ConfigurationValues {
    double voltage;         // V
    double conductivity[4]; // materials 1 to 4, MS/m
    int thickness_index;    // copper-weight item, -1 for none
    double threads;         // written truncated toward zero
    double max_iterations;  // written truncated toward zero
    double cutoff;
    int colormap_index; // colormap item, -1 for none
    double pixel_x;     // um
    double pixel_y;     // um
};

// Writes the twelve values, one per line, without a line end after the last,
// with the decimal separator of the current locale. Returns 0, -1 without a
// path, or the errno of the failed open or write.
int write_configuration_file(const char* path, const ConfigurationValues& values);

// Parses a configuration held in memory (size bytes from text; text need not
// end with a NUL and may hold any bytes). Numbers are read under the current
// locale. Each of the twelve lines must hold exactly one number (blanks
// around it and a carriage return before the line feed are allowed) that its
// setting can use (settings/setting_rules.h; -1 is allowed in lines 6 and 10,
// for no item chosen); after line 12 only blank lines may follow. Returns 0
// and sets out; or returns -1, leaves out as it was and sets error to what is
// wrong with the first bad line, e.g. "line 7 (threads): \"0\" is not a whole
// number of threads of at least 1".
int parse_configuration(const char* text, std::size_t size, ConfigurationValues& out, std::string& error);

// Results of read_configuration_file.
enum ConfigurationReadResult {
    ConfigurationRead = 0,
    ConfigurationCannotOpen = -1, // missing, unreadable, or not a regular file
    ConfigurationRefused = -2,    // read, but not a usable configuration
};

// Reads the configuration file at path into out. Only a regular file is read:
// a folder, a pipe or a device is refused before any byte is read, and the
// file is opened without blocking so that a pipe put there meanwhile cannot
// hold the caller. At most max_configuration_bytes are read. On failure out is
// untouched and error holds the whole message line: "Error! Open <path>
// failed: <reason>" when it cannot be read, "Error! Configuration file <path>
// refused: <what parse_configuration found>" when its content is refused.
ConfigurationReadResult read_configuration_file(const char* path, ConfigurationValues& out,
                                                std::string& error);
