// The saved and quick-saved log, read from the log view. The files of a
// result (imaging/result_files.h) and the configuration file
// (settings/configuration.h) are written by the toolkit-free layers.
//
// Results follow the program's convention: 0 on success, -1 when there is
// nothing to do, otherwise a C library error number (strerror gives its text).
#pragma once

#include "imaging/result_files.h"

#include <ctime>
#include <string>

class ComputationLog;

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
