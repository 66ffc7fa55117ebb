// The question every command asks before work could be lost (replacing a
// file, closing with unsaved results). Replaceable, so tests can answer it
// without a user.
#pragma once

// Shows question in a modal dialog titled title with two buttons; true when
// the user takes accept_label, false for cancel_label, Escape or the close
// box. The texts are shown as they are, never read as formats.
extern bool (*ask_question)(const char* title, const char* question, const char* cancel_label,
                            const char* accept_label);
