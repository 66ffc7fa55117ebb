#include "ui/file_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>

namespace {

// One dialog for the life of the program, as the toolkit's own file chooser
// function keeps it, but with its preview switched off: the preview decodes
// the selected file with the toolkit's image readers (and reads the start of
// any other file), so merely selecting a hostile or blocking file could crash
// or hang the window. Files are decoded only when they are opened.
const char* toolkit_file_chooser(const char* title, const char* filter, const char* preset) {
    static Fl_File_Chooser* dialog = nullptr;
    if (!dialog) {
        dialog = new Fl_File_Chooser(preset && *preset ? preset : ".", filter, Fl_File_Chooser::CREATE, title);
    } else {
        dialog->type(Fl_File_Chooser::CREATE);
        dialog->filter(filter);
        dialog->label(title);
        // Without a preset the dialog stays in the folder it showed last.
        if (preset && *preset) dialog->value(preset);
    }
    dialog->preview(0);
    dialog->show();
    while (dialog->shown())
        Fl::wait();
    return dialog->value(); // an absolute path, or null when cancelled
}

} // namespace

const char* (*choose_file)(const char* title, const char* filter, const char* preset) = toolkit_file_chooser;
