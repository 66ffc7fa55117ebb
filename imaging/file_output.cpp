/*
 * Turns stream failures into nonzero error numbers, clearing errno before the close so no stale
 * value is reported.
 */
#include "imaging/file_output.h"

#include <cerrno>

int file_failure_code() {
    return errno != 0 ? errno : EIO;
}

int close_written_file(std::FILE* file, int write_error) {
    if (write_error == 0 && std::ferror(file)) write_error = EIO;
    errno = 0;
    if (std::fclose(file) != 0 && write_error == 0) write_error = file_failure_code();
    return write_error;
}
