/*
 * Routes error text by process: the one that writes prints at once, the others store lines in two
 * file-level variables. step_agreed prints from that store on the lowest failing rank and then
 * empties it, so a line must be held before the agreement on its step. agreed_status builds on it
 * to share one exit status.
 */
#include "batch/job_output.h"

#include "batch/batch_options.h"
#include "engine/job.h"
#include "engine/run.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// The error lines of this rank since the last agreement, and its last log line.
std::vector<std::string> held_lines;
std::string last_log_line;

// A failing rank's error line as it prints it: "Error! Rank 2: ...".
std::string rank_error_line(int rank, const std::string& line) {
    const std::string prefix = "Error! ";
    // An existing prefix is cut first, so "Error! No file" on rank 2 becomes "Error! Rank 2: No
    // file".
    const std::string text = line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
    return prefix + "Rank " + std::to_string(rank) + ": " + text;
}

} // namespace

// The process that holds the run's results writes them.
bool writes_output() {
    return run_holds_results();
}

void hold_error(const std::string& line) {
    held_lines.push_back(line);
}

void hold_log_line(const std::string& line) {
    last_log_line = line;
}

void tool_error(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // The measuring pass uses up the first list; the second pass needs its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte is for the terminating null; without it the last character would be lost.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    if (writes_output()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    } else {
        hold_error(text);
    }
}

bool step_agreed(bool ok, int* failing_rank) {
    int lowest = 0;
    const bool all = job_agrees(ok, &lowest);
    if (!all && lowest != 0 && lowest == job_rank()) {
        if (held_lines.empty())
            held_lines.push_back(last_log_line.empty() ? "failed without a message" : last_log_line);
        for (const std::string& line : held_lines)
            std::fprintf(stderr, "%s\n", rank_error_line(lowest, line).c_str());
        std::fflush(stderr);
    }
    // Emptied after success too, or a later failure would print an earlier step's lines.
    held_lines.clear();
    last_log_line.clear();
    if (failing_rank) *failing_rank = lowest;
    return all;
}

int agreed_status(int status) {
    int failing = 0;
    if (step_agreed(status == ExitSuccess, &failing)) return ExitSuccess;
    // If ranks 1 and 3 fail with 4 and 5, every rank returns 4.
    return static_cast<int>(value_from_rank(failing, status));
}
