/*
 * Keeps one flag for results not yet written to a file and combines it with the engine's running
 * state to decide whether closing needs the user's consent.
 */
#include "ui/close_guard.h"

#include "engine/worker.h"
#include "ui/question_dialog.h"

#include <FL/Fl.H>

namespace {

bool unsaved = false;

} // namespace

void note_new_results() {
    unsaved = true;
}

void note_results_saved() {
    unsaved = false;
}

bool results_unsaved() {
    return unsaved;
}

bool main_window_may_close() {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return false;
    // Tested before the flag, so closing during a run asks one question, even if earlier results
    // are also unsaved.
    if (handshake.analysis_running.load() == 1)
        return ask_question("Close Tavelin", "An analysis is running. Stop it and close Tavelin?",
                            "Keep running", "Close");
    if (unsaved)
        return ask_question("Close Tavelin",
                            "The results of the last analysis have not been saved (Save image or Save data). "
                            "Close Tavelin and lose them?",
                            "Cancel", "Close");
    return true;
}
