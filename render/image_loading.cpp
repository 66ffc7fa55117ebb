/*
 * Holds one picture; each call deletes the one returned before.
 */
#include "render/image_loading.h"

Fl_RGB_Image* make_input_picture(const RgbImage& image) {
    static Fl_RGB_Image* picture = nullptr;
    delete picture;
    // Fl_RGB_Image borrows these pixels, so they must outlive the picture.
    picture =
        image.pixels.empty() ? nullptr : new Fl_RGB_Image(image.pixels.data(), image.width, image.height, 3);
    return picture;
}
