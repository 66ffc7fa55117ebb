/*
 * Copies the log view's lines to a text file, at a given path or under a name made from the local
 * time. Both savers share write_log_lines and differ in line ending. Its result passes through
 * close_written_file, whose value decides theirs.
 */
#include "io/files.h"

#include "imaging/file_output.h"
#include "io/computation_log.h"

#include <FL/Fl_Browser.H>

#include <cerrno>
#include <cstdio>

namespace {

// Writes lines 1 to line_count of the log, each followed by line_end.
int write_log_lines(const ComputationLog* log, std::FILE* file, const char* line_end) {
    Fl_Browser* view = log->view;
    int lines = log->line_count;
    // line_count can exceed what the view holds.
    if (!view) lines = 0;
    else if (lines > view->size()) lines = view->size();
    for (int i = 1; i <= lines; ++i) {
        const char* text = view->text(i);
        if (std::fprintf(file, "%s%s", text ? text : "", line_end) < 0) return file_failure_code();
    }
    return 0;
}

} // namespace

int save_log_file(const ComputationLog* log, const char* path) {
    if (!log || !path) return -1;
    std::FILE* file = std::fopen(path, "w+");
    if (!file) return errno;
    // Drops an error number left by earlier calls.
    errno = 0;
    return close_written_file(file, write_log_lines(log, file, "\n"));
}

std::string quick_save_file_name(std::time_t now) {
    std::tm local{};
    if (!localtime_r(&now, &local)) return std::string();
    char name[256];
    // 5 March 2024, 01:01:01 gives veskolog_24020503661.txt: month 02, second 3661.
    std::snprintf(name, sizeof name, "veskolog_%02i%02i%02i%05i.txt", local.tm_year - 100, local.tm_mon,
                  local.tm_mday, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    return name;
}

const char* quick_save_log(ComputationLog* log, std::time_t now) {
    if (!log) return nullptr;
    const std::string name = quick_save_file_name(now);
    // Stored before the open, so a failed save still replaces the previous name.
    std::snprintf(log->quick_save_name, sizeof log->quick_save_name, "%s", name.c_str());
    if (name.empty()) return nullptr;
    std::FILE* file = std::fopen(log->quick_save_name, "w+");
    if (!file) return nullptr;
    errno = 0;
    if (close_written_file(file, write_log_lines(log, file, "\r\n")) != 0) return nullptr;
    return log->quick_save_name;
}
