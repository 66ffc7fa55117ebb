// What closing the main window or quitting would lose: an active run, or
// results that were never written to a file. The main window's close handler
// and the Quit command ask before either is lost.
#pragma once

// A run has produced results that no Save image or Save data has written yet.
void note_new_results();
// The shown results have been written to a file.
void note_results_saved();
bool results_unsaved();

// Whether the main window may close now. Escape never closes it (the toolkit
// sends an unused Escape to the window's callback). While a run is active or
// unsaved results exist, the user is asked first (ask_question).
bool main_window_may_close();
