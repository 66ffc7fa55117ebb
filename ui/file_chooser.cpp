#include "ui/file_chooser.h"

#include <FL/Fl_File_Chooser.H>

namespace {

const char* toolkit_file_chooser(const char* title, const char* filter, const char* preset) {
    return fl_file_chooser(title, filter, preset, 0); // 0: absolute path
}

} // namespace

const char* (*choose_file)(const char* title, const char* filter, const char* preset) = toolkit_file_chooser;
