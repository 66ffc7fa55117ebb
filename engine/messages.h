// Text output of the whole program. The engine and every front end report
// through these three operations; the front end decides where the lines go by
// installing a MessageSink (the window's computation log, standard output of
// the batch tool, a test's capture).
#pragma once

#include <cstdarg>
#include <string>

#define TAVELIN_PRINTF(f, a) __attribute__((format(printf, f, a)))

// The separator line between sections of the log.
extern const char* const log_separator;
// Version text shown in the banner and the about window.
extern const char* const program_version;

struct MessageSink {
    // One finished line of information (GUI thread only in the window).
    void (*message)(const char* text);
    // One finished line of an error; the window also shows it in an alert box.
    void (*error)(const char* text);
    // One finished line from any thread (the window takes the toolkit lock).
    void (*message_locked)(const char* text);
};

// Installs the sink; a null member falls back to the default (standard
// output for messages, standard error for errors).
void set_message_sink(const MessageSink& sink);
const MessageSink& message_sink();

// Formats a printf-style message into a string. An empty text or a failed
// format gives a text of at most 1023 characters (empty on failure).
std::string format_message(const char* format, std::va_list args);
std::string format_message(const char* format, ...) TAVELIN_PRINTF(1, 2);

void log_message(const char* format, ...) TAVELIN_PRINTF(1, 2);
void log_error(const char* format, ...) TAVELIN_PRINTF(1, 2);
void log_message_locked(const char* format, ...) TAVELIN_PRINTF(1, 2);

// "Time: " and the C library's asctime text of the current local time, without
// its newline.
void log_time();

// Writes the eight banner lines and returns the OpenMP maximum thread count
// that the banner reports (the window puts it into the threads spinner).
int log_banner();
