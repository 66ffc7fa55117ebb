#include "render/image_loading.h"

#include "engine/messages.h"
#include "engine/simulation_state.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

Fl_Shared_Image* input_image = nullptr;

namespace {

// The toolkit decodes only the formats whose readers have been registered.
void register_image_readers() {
    static const bool registered = (fl_register_images(), true);
    (void)registered;
}

void drop_input_image() {
    if (input_image) input_image->release();
    input_image = nullptr;
}

const unsigned char* pixel_data(Fl_Shared_Image* image) {
    if (image->count() < 1 || !image->data()) return nullptr;
    return reinterpret_cast<const unsigned char*>(image->data()[0]);
}

} // namespace

int load_input_image(const char* path) {
    if (!path) path = "";
    std::FILE* probe = std::fopen(path, "rb");
    if (!probe) {
        const int error = errno;
        log_error("Error! Open %s failed: %s", path, std::strerror(error));
        return ImageCannotOpen;
    }
    std::fclose(probe);

    // From here on the previous image is gone; nothing may read its pixels.
    drop_input_image();
    simulation.input_pixels = nullptr;

    log_message("Reading image:");
    log_message("%s", path);
    register_image_readers();
    input_image = Fl_Shared_Image::get(path, 0, 0);
    if (!input_image) {
        log_error("Error loading image");
        return ImageNotDecoded;
    }
    const int width = input_image->w();
    const int height = input_image->h();
    const unsigned char* pixels = pixel_data(input_image);
    if (width <= 0 || height <= 0 || !pixels) {
        drop_input_image();
        log_error("Error loading image");
        return ImageNotDecoded;
    }

    simulation.grid.image_depth = input_image->d();
    if (input_image->d() != 3) {
        log_error("Error! Unsupported color depth. Only 24-bit images.");
        return ImageUnsupportedDepth;
    }
    if (!grid_size_fits(width, height)) {
        drop_input_image();
        log_error("Error! Image of %i x %i pixels is too large to analyse.", width, height);
        return ImageTooLarge;
    }

    simulation.grid.image_width = width;
    simulation.grid.image_height = height;
    simulation.input_pixels = pixels;
    log_message("Image pixel dimensions: %i wide x %i high", width, height);
    return ImageLoaded;
}

int read_input_pixel(int x, int y, unsigned char* r, unsigned char* g, unsigned char* b) {
    const unsigned char* pixels = simulation.input_pixels;
    const AnalysisGrid& grid = simulation.grid;
    if (!input_image || !pixels || x < 0 || x >= grid.image_width || y < 0 || y >= grid.image_height) return -1;
    const unsigned char* p = pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.image_width) + x) * 3;
    *r = p[0];
    *g = p[1];
    *b = p[2];
    return 0;
}
