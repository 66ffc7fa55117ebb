#include "io/computation_log.h"

#include "engine/messages.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/fl_ask.H>

ComputationLog* computation_log = nullptr;

namespace {

void alert_box(const char* text) { fl_alert("%s", text); }

void log_line(const char* text) {
    if (computation_log) computation_log->append(text);
}

void log_error_line(const char* text) {
    log_line(text);
    show_alert(text);
}

void log_line_locked(const char* text) {
    Fl::lock();
    log_line(text);
    Fl::awake(static_cast<void*>(computation_log ? computation_log->view : nullptr));
    Fl::unlock();
}

} // namespace

void (*show_alert)(const char* text) = alert_box;

ComputationLog::ComputationLog(Fl_Browser* view_) : view(view_), line_count(0), max_lines(10000) {
    quick_save_name[0] = '\0';
    // Lines are shown as written: a leading "@" (a path, say) is no formatting
    // code. (A format character of 0 would make the view read past empty lines.)
    view->format_char('\x01');
    view->clear();
}

void ComputationLog::append(const char* text) {
    if (line_count < max_lines) {
        view->add(text);
        ++line_count;
    } else {
        view->remove(1);
        view->add(text);
    }
    view->bottomline(max_lines);
}

ComputationLog* install_computation_log(Fl_Browser* view) {
    computation_log = new ComputationLog(view);
    set_message_sink({log_line, log_error_line, log_line_locked});
    return computation_log;
}
