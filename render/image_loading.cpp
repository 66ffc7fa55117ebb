#include "render/image_loading.h"

Fl_RGB_Image* make_input_picture() {
    static Fl_RGB_Image* picture = nullptr;
    delete picture;
    picture = input_image.pixels.empty()
                  ? nullptr
                  : new Fl_RGB_Image(input_image.pixels.data(), input_image.width, input_image.height, 3);
    return picture;
}
