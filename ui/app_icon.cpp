// The application icon of the windows, drawn in code from the table that the
// installed icons are made from, so the executable needs no resource files.
#include "ui/app_icon_drawing.h"
#include "ui/startup.h"

#include <FL/Fl_RGB_Image.H>

namespace {

unsigned char pixels[app_icon::grid * app_icon::grid * 3];

} // namespace

const Fl_RGB_Image* application_icon() {
    static Fl_RGB_Image* icon = nullptr;
    if (!icon) {
        app_icon::paint(pixels, app_icon::grid);
        icon = new Fl_RGB_Image(pixels, app_icon::grid, app_icon::grid, 3);
    }
    return icon;
}
