// Writes the application icon from its drawing table (ui/app_icon_drawing.h):
//   make_icons svg FILE        the scalable icon
//   make_icons png SIZE FILE   an 8-bit RGB PNG of SIZE x SIZE pixels (a
//                              multiple of 32)
// Exit status 0, or 1 with a message on standard error.
#include "ui/app_icon_drawing.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string hex(app_icon::Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// One rectangle per fill, in grid units, with edges kept sharp so every size
// shows the same cells as the window's icon.
std::string svg_text() {
    const std::string size = std::to_string(app_icon::grid);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                       size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + " " + size +
                       "\" shape-rendering=\"crispEdges\">\n";
    for (const app_icon::Fill& f : app_icon::fills)
        text += "  <rect x=\"" + std::to_string(f.x0) + "\" y=\"" + std::to_string(f.y0) + "\" width=\"" +
                std::to_string(f.x1 - f.x0 + 1) + "\" height=\"" + std::to_string(f.y1 - f.y0 + 1) +
                "\" fill=\"" + hex(f.colour) + "\"/>\n";
    return text + "</svg>\n";
}

bool write_svg(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const std::string text = svg_text();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

bool write_png(int size, const char* path) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(size) * size * 3);
    app_icon::paint(rgb.data(), size);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path, 0, rgb.data(), size * 3, nullptr) != 0;
}

} // namespace

int main(int argc, char** argv) {
    bool ok = false;
    if (argc == 3 && std::strcmp(argv[1], "svg") == 0) {
        ok = write_svg(argv[2]);
    } else if (argc == 4 && std::strcmp(argv[1], "png") == 0) {
        const int size = std::atoi(argv[2]);
        if (size < app_icon::grid || size % app_icon::grid != 0 || size > 1024) {
            std::fprintf(stderr, "make_icons: the size must be a multiple of %d up to 1024: %s\n",
                         app_icon::grid, argv[2]);
            return 1;
        }
        ok = write_png(size, argv[3]);
    } else {
        std::fputs("Usage: make_icons svg FILE | make_icons png SIZE FILE\n", stderr);
        return 1;
    }
    if (!ok) std::fprintf(stderr, "make_icons: cannot write %s\n", argv[argc - 1]);
    return ok ? 0 : 1;
}
