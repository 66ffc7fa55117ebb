/*
 * Writes results to disk, as text numbers or as an 8-bit RGB PNG, and completes the file name for
 * the latter. Both writers return -1 for unusable arguments and otherwise an error code, and
 * finish a file through close_written_file, so that its result is reported too. The caller keeps
 * ownership of the data.
 */
#include "imaging/result_files.h"

#include "imaging/file_output.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

int write_data_file(const char* path, const double* field, int grid_width, int grid_height) {
    if (!path || !field || grid_width <= 0 || grid_height <= 0) return -1;
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return errno;
    errno = 0;
    int write_error = 0;
    const std::size_t width = static_cast<std::size_t>(grid_width);
    // Border cells are left out: a 4 x 3 grid gives one line of two values. The loop ends at the
    // first failed write, whose code is kept.
    for (int r = 1; r <= grid_height - 2 && write_error == 0; ++r) {
        const double* row = field + static_cast<std::size_t>(r) * width;
        for (int c = 1; c <= grid_width - 2; ++c) {
            if (std::fprintf(file, c < grid_width - 2 ? "%f " : "%f", row[c]) < 0) {
                write_error = file_failure_code();
                break;
            }
        }
        if (write_error == 0 && std::fputc('\n', file) == EOF) write_error = file_failure_code();
    }
    return close_written_file(file, write_error);
}

int write_png_file(const char* path, const unsigned char* pixels, int width, int height) {
    if (!path || !pixels || width <= 0 || height <= 0) return -1;

    // Row pointers into the caller's block; the picture itself is not copied.
    png_bytep* rows =
        static_cast<png_bytep*>(std::malloc(static_cast<std::size_t>(height) * sizeof(png_bytep)));
    if (!rows) return ENOMEM;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    // libpng's row type is not const, but writing with the identity transform only reads the
    // pixels.
    for (int i = 0; i < height; ++i)
        rows[i] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(i) * stride);

    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        // Saved before free, which may change errno.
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
        // Fetched before the cleanup, whose calls may change errno.
        int error = file_failure_code();
        png_destroy_write_struct(&png, &info);
        std::free(rows);
        std::fclose(file);
        return error;
    }

    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Only the pointer is handed over: rows must live until png_write_png returns and is freed
    // here, not by libpng.
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);

    png_destroy_write_struct(&png, &info);
    std::free(rows);
    return close_written_file(file, 0);
}

std::string png_file_name(const char* chosen) {
    if (!chosen) return std::string();
    std::string name(chosen);
    // The extension is what follows the last dot of the last path component.
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot in a folder name does not count, so "v1.2/plot" becomes "v1.2/plot.png".
    const bool has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    // The comparison is case-sensitive and another extension is kept: "a.dat" becomes "a.dat.png"
    // and "a.PNG" becomes "a.PNG.png".
    if (!has_dot || name.compare(dot, std::string::npos, ".png") != 0) name += ".png";
    return name;
}
