#include "io/files.h"

#include "io/computation_log.h"

#include <FL/Fl_Browser.H>
#include <FL/filename.H>

#include <png.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The error number to report for a failure: errno if the C library set one,
// otherwise EIO, so a failure is never mistaken for success.
int failure_code() { return errno != 0 ? errno : EIO; }

// Closes a stream that was written to. Returns 0, or the error number of the
// first failed write (write_error) or of the close, which flushes the buffer.
int close_written(std::FILE* file, int write_error) {
    if (write_error == 0 && std::ferror(file)) write_error = EIO;
    errno = 0;
    if (std::fclose(file) != 0 && write_error == 0) write_error = failure_code();
    return write_error;
}

// Truncates toward zero; NaN gives 0 and values beyond int are clamped
// (converting them directly would be undefined).
int truncate_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return INT_MAX;
    if (value <= -2147483649.0) return INT_MIN;
    return static_cast<int>(value);
}

// Leading integer of a line as atoi reads it, clamped to int instead of
// wrapping, so an over-long number cannot land on a valid index.
int parse_int(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Reads one line of at most 1023 characters; the rest of a longer line is
// skipped so that it is not taken for the next line.
bool read_line(std::FILE* file, char (&line)[1024]) {
    if (!std::fgets(line, sizeof line, file)) return false;
    if (std::strchr(line, '\n') == nullptr) {
        int c;
        do c = std::fgetc(file);
        while (c != '\n' && c != EOF);
    }
    return true;
}

// Writes lines 1 to line_count of the log, each followed by line_end.
int write_log_lines(const ComputationLog* log, std::FILE* file, const char* line_end) {
    Fl_Browser* view = log->view;
    int lines = log->line_count;
    if (!view) lines = 0;
    else if (lines > view->size()) lines = view->size();
    for (int i = 1; i <= lines; ++i) {
        const char* text = view->text(i);
        if (std::fprintf(file, "%s%s", text ? text : "", line_end) < 0) return failure_code();
    }
    return 0;
}

} // namespace

int write_data_file(const char* path, const double* field, int grid_width, int grid_height) {
    if (!path || !field || grid_width <= 0 || grid_height <= 0) return -1;
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return errno;
    errno = 0;
    int write_error = 0;
    const std::size_t width = static_cast<std::size_t>(grid_width);
    for (int r = 1; r <= grid_height - 2 && write_error == 0; ++r) {
        const double* row = field + static_cast<std::size_t>(r) * width;
        for (int c = 1; c <= grid_width - 2; ++c) {
            if (std::fprintf(file, c < grid_width - 2 ? "%f " : "%f", row[c]) < 0) {
                write_error = failure_code();
                break;
            }
        }
        if (write_error == 0 && std::fputc('\n', file) == EOF) write_error = failure_code();
    }
    return close_written(file, write_error);
}

int write_png_file(const char* path, const unsigned char* pixels, int width, int height) {
    if (!path || !pixels || width <= 0 || height <= 0) return -1;

    // Row pointers into the caller's block; the picture itself is not copied.
    png_bytep* rows = static_cast<png_bytep*>(std::malloc(static_cast<std::size_t>(height) * sizeof(png_bytep)));
    if (!rows) return ENOMEM;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (int i = 0; i < height; ++i)
        rows[i] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(i) * stride);

    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        int error = errno;
        std::free(rows);
        return error;
    }
    // Cleared so that a library failure can be told from a stale error number.
    errno = 0;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(png ? &png : nullptr, nullptr);
        std::free(rows);
        std::fclose(file);
        return ENOMEM;
    }

    // Nothing set before this point is changed afterwards, so the locals are
    // still valid when libpng jumps back here.
    if (setjmp(png_jmpbuf(png))) {
        int error = failure_code();
        png_destroy_write_struct(&png, &info);
        std::free(rows);
        std::fclose(file);
        return error;
    }

    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);

    png_destroy_write_struct(&png, &info);
    std::free(rows);
    return close_written(file, 0);
}

std::string png_file_name(const char* chosen) {
    if (!chosen) return std::string();
    std::string name(chosen);
    if (std::strcmp(fl_filename_ext(chosen), ".png") != 0) name += ".png";
    return name;
}

int write_config_file(const char* path, const ConfigValues& values) {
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
        write_error = failure_code();
    return close_written(file, write_error);
}

int read_config_file(const char* path, ConfigValues& values) {
    if (!path) return -1;
    std::FILE* file = std::fopen(path, "r");
    if (!file) return errno;
    for (int line_number = 0; line_number < config_line_count; ++line_number) {
        char line[1024];
        values.present[line_number] = read_line(file, line);
        if (!values.present[line_number]) continue;
        switch (line_number) {
        case ConfigVoltage: values.voltage = std::atof(line); break;
        case ConfigConductivity1:
        case ConfigConductivity2:
        case ConfigConductivity3:
        case ConfigConductivity4:
            values.conductivity[line_number - ConfigConductivity1] = std::atof(line);
            break;
        case ConfigThickness: values.thickness_index = parse_int(line); break;
        case ConfigThreads: values.threads = std::atof(line); break;
        case ConfigMaxIterations: values.max_iterations = std::atof(line); break;
        case ConfigCutoff: values.cutoff = std::atof(line); break;
        case ConfigColormap: values.colormap_index = parse_int(line); break;
        case ConfigPixelX: values.pixel_x = std::atof(line); break;
        case ConfigPixelY: values.pixel_y = std::atof(line); break;
        }
    }
    std::fclose(file);
    return 0;
}

int save_log_file(const ComputationLog* log, const char* path) {
    if (!log || !path) return -1;
    std::FILE* file = std::fopen(path, "w+");
    if (!file) return errno;
    errno = 0;
    return close_written(file, write_log_lines(log, file, "\n"));
}

std::string quick_save_file_name(std::time_t now) {
    std::tm local{};
    if (!localtime_r(&now, &local)) return std::string();
    char name[256];
    std::snprintf(name, sizeof name, "veskolog_%02i%02i%02i%05i.txt", local.tm_year - 100, local.tm_mon,
                  local.tm_mday, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    return name;
}

const char* quick_save_log(ComputationLog* log, std::time_t now) {
    if (!log) return nullptr;
    const std::string name = quick_save_file_name(now);
    std::snprintf(log->quick_save_name, sizeof log->quick_save_name, "%s", name.c_str());
    if (name.empty()) return nullptr;
    std::FILE* file = std::fopen(log->quick_save_name, "w+");
    if (!file) return nullptr;
    errno = 0;
    if (close_written(file, write_log_lines(log, file, "\r\n")) != 0) return nullptr;
    return log->quick_save_name;
}
