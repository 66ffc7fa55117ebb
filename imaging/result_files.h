// The files of a rendered result: the data grid of its field and the PNG of
// its picture. Plain C++ and libpng; the window's save commands and the batch
// tool both write through here.
//
// Results follow the program's convention: 0 on success, -1 when there is
// nothing to do, otherwise a C library error number (strerror gives its text).
#pragma once

#include <string>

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
