#include "settings/configuration.h"

#include "imaging/file_output.h"
#include "settings/setting_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What each line holds, for its check and its messages.
struct LineRule {
    const char* name;
    SettingKind kind;
    bool none_allowed; // -1 stands for "no item chosen"
};

constexpr LineRule line_rules[configuration_line_count] = {
    {"source voltage", SettingKind::Voltage, false},
    {"material 1 conductivity", SettingKind::Conductivity, false},
    {"material 2 conductivity", SettingKind::Conductivity, false},
    {"material 3 conductivity", SettingKind::Conductivity, false},
    {"material 4 conductivity", SettingKind::Conductivity, false},
    {"layer thickness", SettingKind::ThicknessIndex, true},
    {"threads", SettingKind::Threads, false},
    {"max. iterations", SettingKind::MaxIterations, false},
    {"cutoff", SettingKind::Cutoff, false},
    {"colormap", SettingKind::ColormapIndex, true},
    {"pixel width", SettingKind::PixelSize, false},
    {"pixel height", SettingKind::PixelSize, false},
};

// Blanks allowed around a number and after the last line. Written out rather
// than asked of the locale, so that no byte of a foreign file counts as one
// by accident.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Truncates toward zero; NaN gives 0 and values beyond int are clamped
// (converting them directly would be undefined).
int truncate_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return INT_MAX;
    if (value <= -2147483649.0) return INT_MIN;
    return static_cast<int>(value);
}

// A line as a message shows it: without the blanks around it, printable ASCII
// only (anything else as '?'), at most 40 characters, in quotes.
std::string shown_line(const char* text, std::size_t length) {
    constexpr std::size_t shown = 40;
    std::size_t begin = 0;
    while (begin < length && is_blank(text[begin]))
        ++begin;
    while (length > begin && is_blank(text[length - 1]))
        --length;
    std::string quoted = "\"";
    for (std::size_t i = begin; i < length && i - begin < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        quoted += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (length - begin > shown) quoted += "...";
    return quoted + "\"";
}

std::string line_label(int index) {
    return "line " + std::to_string(index + 1) + " (" + line_rules[index].name + ")";
}

// Reads the one number a line holds, under the current locale. Returns false
// when the line holds anything else.
bool parse_number(const char* text, std::size_t length, double* value) {
    char line[max_configuration_line + 1];
    std::memcpy(line, text, length);
    line[length] = '\0';
    char* end = nullptr;
    const double number = std::strtod(line, &end);
    if (end == line) return false;
    // A NUL inside the line ends the number early and is no blank, so it
    // fails here as any other trailing text does.
    for (const char* p = end; p < line + length; ++p)
        if (!is_blank(*p)) return false;
    *value = number;
    return true;
}

std::string open_failure(const char* path, const char* reason) {
    return std::string("Error! Open ") + path + " failed: " + reason;
}

} // namespace

int write_configuration_file(const char* path, const ConfigurationValues& values) {
    if (!path) return -1;
    std::FILE* file = std::fopen(path, "w");
    if (!file) return errno;
    errno = 0;
    int write_error = 0;
    if (std::fprintf(file, "%g\n%g\n%g\n%g\n%g\n%d\n%d\n%d\n%g\n%d\n%g\n%g", values.voltage,
                     values.conductivity[0], values.conductivity[1], values.conductivity[2],
                     values.conductivity[3], values.thickness_index, truncate_to_int(values.threads),
                     truncate_to_int(values.max_iterations), values.cutoff, values.colormap_index,
                     values.pixel_x, values.pixel_y) < 0)
        write_error = file_failure_code();
    return close_written_file(file, write_error);
}

int parse_configuration(const char* text, std::size_t size, ConfigurationValues& out, std::string& error) {
    if (!text) size = 0;
    double numbers[configuration_line_count];
    std::size_t pos = 0;
    for (int i = 0; i < configuration_line_count; ++i) {
        if (pos >= size) {
            error =
                line_label(i) + " is missing: " +
                (i == 0 ? std::string("the file is empty") : "the file ends after line " + std::to_string(i));
            return -1;
        }
        const char* start = text + pos;
        const void* feed = std::memchr(start, '\n', size - pos);
        const std::size_t length = feed ? static_cast<const char*>(feed) - start : size - pos;
        pos += length + (feed ? 1 : 0);
        if (length > max_configuration_line) {
            error =
                line_label(i) + " is longer than " + std::to_string(max_configuration_line) + " characters";
            return -1;
        }
        double value = 0;
        if (!parse_number(start, length, &value)) {
            error = line_label(i) + ": " + shown_line(start, length) + " is not a number";
            return -1;
        }
        const LineRule& rule = line_rules[i];
        if (!setting_usable(rule.kind, value) && !(rule.none_allowed && value == -1)) {
            error = line_label(i) + ": " + shown_line(start, length) + " is not " +
                    setting_requirement(rule.kind) + (rule.none_allowed ? " (or -1 for none)" : "");
            return -1;
        }
        numbers[i] = value;
    }
    // Nothing but blank lines may follow the twelfth.
    int line = configuration_line_count + 1;
    for (std::size_t p = pos; p < size; ++p) {
        if (!is_blank(text[p])) {
            error = "line " + std::to_string(line) + ": a configuration file has only " +
                    std::to_string(configuration_line_count) + " lines";
            return -1;
        }
        if (text[p] == '\n') ++line;
    }

    ConfigurationValues v{};
    v.voltage = numbers[ConfigVoltage];
    for (int k = 0; k < 4; ++k)
        v.conductivity[k] = numbers[ConfigConductivity1 + k];
    v.thickness_index = static_cast<int>(numbers[ConfigThickness]);
    v.threads = numbers[ConfigThreads];
    v.max_iterations = numbers[ConfigMaxIterations];
    v.cutoff = numbers[ConfigCutoff];
    v.colormap_index = static_cast<int>(numbers[ConfigColormap]);
    v.pixel_x = numbers[ConfigPixelX];
    v.pixel_y = numbers[ConfigPixelY];
    out = v;
    return 0;
}

ConfigurationReadResult read_configuration_file(const char* path, ConfigurationValues& out,
                                                std::string& error) {
    if (!path) {
        error = "Error! Open failed: no file name";
        return ConfigurationCannotOpen;
    }
    // Refused before opening: opening some devices already does something.
    struct stat st;
    if (stat(path, &st) != 0) {
        error = open_failure(path, std::strerror(errno));
        return ConfigurationCannotOpen;
    }
    if (S_ISDIR(st.st_mode)) {
        error = open_failure(path, std::strerror(EISDIR));
        return ConfigurationCannotOpen;
    }
    if (!S_ISREG(st.st_mode)) {
        error = open_failure(path, "not a regular file");
        return ConfigurationCannotOpen;
    }
    // Not blocking, and checked again once open: the name may have been given
    // to a pipe in between.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = open_failure(path, std::strerror(errno));
        return ConfigurationCannotOpen;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = open_failure(path, "not a regular file");
        return ConfigurationCannotOpen;
    }
    // One byte more than a configuration may have, to see whether there is more.
    char text[max_configuration_bytes + 1];
    std::size_t size = 0;
    while (size < sizeof text) {
        const ssize_t got = read(fd, text + size, sizeof text - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int read_error = errno;
            close(fd);
            error = open_failure(path, std::strerror(read_error));
            return ConfigurationCannotOpen;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    close(fd);

    const bool too_long = size > max_configuration_bytes;
    std::string problem;
    ConfigurationValues values{};
    const int parsed = parse_configuration(text, too_long ? max_configuration_bytes : size, values, problem);
    if (parsed == 0 && too_long)
        problem = "the file is longer than " + std::to_string(max_configuration_bytes) + " bytes";
    if (parsed != 0 || too_long) {
        error = std::string("Error! Configuration file ") + path + " refused: " + problem;
        return ConfigurationRefused;
    }
    out = values;
    return ConfigurationRead;
}
