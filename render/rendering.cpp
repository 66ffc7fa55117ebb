/*
 * Keeps at most one toolkit picture over one shared pixel block, dropping the picture before the
 * block is allocated or rendered again.
 */
#include "render/rendering.h"

DisplayImage display_image = {};
Fl_RGB_Image* display_toolkit_image = nullptr;

namespace {

void delete_toolkit_image() {
    delete display_toolkit_image;
    display_toolkit_image = nullptr;
}

} // namespace

int allocate_display_image(const SimulationState& s) {
    // Goes first because the old picture points into the pixel block that the next call works on.
    delete_toolkit_image();
    return allocate_display_pixels(display_image, s);
}

Fl_RGB_Image* render_display_image(const SimulationState& s, const ResultFigures& figures) {
    // A second render without allocation must not leak the first image.
    delete_toolkit_image();
    if (render_display_pixels(display_image, s, figures) != 0) return nullptr;
    const DisplayImage& d = display_image;
    // Line length 0 means rows packed without padding: at depth 3, a width of 100 gives 300 bytes
    // per row.
    display_toolkit_image = new Fl_RGB_Image(d.pixels, d.width, d.height, 3, 0);
    return display_toolkit_image;
}

Fl_RGB_Image* render_result(const SimulationState& s, const ResultFigures& figures, int output_kind,
                            int colormap) {
    display_image.output_kind = output_kind;
    display_image.colormap = colormap;
    if (allocate_display_image(s) != 0) return nullptr;
    return render_display_image(s, figures);
}
