#include "ui/question_dialog.h"

#include <FL/fl_ask.H>

namespace {

bool toolkit_question(const char* title, const char* question, const char* cancel_label,
                      const char* accept_label) {
    fl_message_title(title);
    // Button 0 is what Escape and the close box answer: the cancel button.
    return fl_choice("%s", cancel_label, accept_label, nullptr, question) == 1;
}

} // namespace

bool (*ask_question)(const char* title, const char* question, const char* cancel_label,
                     const char* accept_label) = toolkit_question;
