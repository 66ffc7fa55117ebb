/*
 * Turns printf-style calls into finished lines and hands them to the installed sink. The log
 * functions first build the whole text with format_message, then pass it to one of the three
 * callbacks in current_sink, which start out as the stdout and stderr writers. The sink is shared
 * state without a lock here, so install it before other threads log.
 */
#include "messages.h"

#include <omp.h>

#include <cstdio>
#include <ctime>
#include <vector>

const char* const log_separator = "-----------------------------------";
// The project's one version number, from the build.
const char* const program_version = TAVELIN_VERSION;

namespace {

void default_message(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void default_error(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Every member starts non-null and set_message_sink keeps it so, which lets the log functions call
// them without a test.
MessageSink current_sink = {default_message, default_error, default_message};

} // namespace

void set_message_sink(const MessageSink& sink) {
    current_sink.message = sink.message ? sink.message : default_message;
    current_sink.error = sink.error ? sink.error : default_error;
    current_sink.message_locked = sink.message_locked ? sink.message_locked : default_message;
}

const MessageSink& message_sink() { return current_sink; }

std::string format_message(const char* format, std::va_list args) {
    // Formatting uses up a va_list, so the measuring pass runs on a copy and args stays fresh for
    // the second pass.
    std::va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 1) {
        // The measured length leaves out the terminating null: "abc" measures 3 and needs 4 bytes.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    // Empty text, or the formatter failed: a fixed buffer with truncation.
    char buffer[1024];
    buffer[0] = '\0';
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = '\0';
    return std::string(buffer);
}

std::string format_message(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = format_message(format, args);
    va_end(args);
    return text;
}

void log_message(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = format_message(format, args);
    va_end(args);
    current_sink.message(text.c_str());
}

void log_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = format_message(format, args);
    va_end(args);
    current_sink.error(text.c_str());
}

void log_message_locked(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = format_message(format, args);
    va_end(args);
    current_sink.message_locked(text.c_str());
}

void log_time() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    asctime_r(&local, text);
    // For a four-digit year asctime_r gives 24 characters and a newline; the precision cuts the
    // newline, since the default sink ends the line itself.
    log_message("Time: %.24s", text);
}

int log_banner() {
    log_message("%s", log_separator);
    log_message("Tavelin Program");
    log_message("Version %s", program_version);
    log_time();
    log_message("%s", log_separator);
    log_message("Number of processors: %d", omp_get_num_procs());
    int max_threads = omp_get_max_threads();
    log_message("Max number of OMP threads: %d", max_threads);
    log_message("%s", log_separator);
    return max_threads;
}
