// Collects the program's messages in memory for a test.
#pragma once

#include "engine/messages.h"

#include <mutex>
#include <string>
#include <vector>

// Keeps the program's messages in one process-wide log that a test can read back. The sink holds
// plain function pointers without an object, so the log and its mutex are function-local statics
// instead of members of CaptureLog. Constructing a CaptureLog empties the log and installs the
// sink; destroying it puts the earlier sink back, so nested captures must end in reverse order.
struct CapturedLog {
    std::vector<std::string> messages; // every line, errors included, in order
    std::vector<std::string> errors;   // the error lines alone
};

inline CapturedLog& captured_log() {
    static CapturedLog log;
    return log;
}

inline std::mutex& captured_log_mutex() {
    static std::mutex m;
    return m;
}

// Routes all messages into captured_log() until destroyed.
class CaptureLog {
public:
    // The earlier sink is read in the initialiser, before set_message_sink replaces it.
    CaptureLog() : previous_(message_sink()) {
        clear();
        set_message_sink({&CaptureLog::message, &CaptureLog::error, &CaptureLog::message});
    }
    ~CaptureLog() { set_message_sink(previous_); }
    static void clear() {
        std::lock_guard<std::mutex> lock(captured_log_mutex());
        captured_log().messages.clear();
        captured_log().errors.clear();
    }
    // A reference to the live log, not a snapshot: clear() or another CaptureLog empties it.
    const std::vector<std::string>& lines() const { return captured_log().messages; }
    const std::vector<std::string>& errors() const { return captured_log().errors; }
    bool contains(const std::string& line) const {
        for (const auto& l : captured_log().messages)
            if (l == line) return true;
        return false;
    }

private:
    static void message(const char* text) {
        std::lock_guard<std::mutex> lock(captured_log_mutex());
        captured_log().messages.push_back(text);
    }
    static void error(const char* text) {
        std::lock_guard<std::mutex> lock(captured_log_mutex());
        captured_log().messages.push_back(text);
        captured_log().errors.push_back(text);
    }
    MessageSink previous_;
};
