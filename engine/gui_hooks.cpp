/*
 * Each progress call runs its hook through with_gui and tests the pointer under the lock, so an
 * unset hook is simply skipped.
 */
#include "gui_hooks.h"

GuiHooks gui_hooks = {};

void show_progress_start(double maximum) {
    with_gui([maximum] {
        if (gui_hooks.progress_start) gui_hooks.progress_start(maximum);
    });
}

void show_progress(double value) {
    with_gui([value] {
        if (gui_hooks.progress_value) gui_hooks.progress_value(value);
    });
}

void reset_progress() {
    with_gui([] {
        if (gui_hooks.progress_reset) gui_hooks.progress_reset();
    });
}
