// Shared by the writers of every kind of file: an error number that is never
// 0 for a failure, and a close that reports a write that failed earlier.
#pragma once

#include <cstdio>

// The error number to report for a failure: errno if the C library set one,
// otherwise EIO, so a failure is never mistaken for success.
int file_failure_code();

// Closes a stream that was written to. Returns 0, or the error number of the
// first failed write (write_error) or of the close, which flushes the buffer.
int close_written_file(std::FILE* file, int write_error);
