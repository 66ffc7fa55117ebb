/*
 * Encodes pixels as PNG through libpng, with a write callback that appends to a vector, so no file
 * is involved. A failure comes back as an empty vector, whether it happens during setup or in the
 * middle of writing. The base64 step is independent of this and takes any bytes.
 */
#include "figures/png_memory.h"

#include <png.h>

#include <csetjmp>

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// With a null flush callback libpng would use its default one, which treats the io pointer as a
// FILE; here it is a vector.
void no_flush(png_structp) {}

} // namespace

std::vector<unsigned char> encode_png(const unsigned char* pixels, int width, int height) {
    std::vector<unsigned char> out;
    if (!pixels || width <= 0 || height <= 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // libpng reports errors by jumping back here. rows is created before this point, so the jump
    // skips no construction and the return still frees it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * width * 3);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string base64(const std::vector<unsigned char>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += alphabet[v >> 18];
        text += alphabet[(v >> 12) & 63];
        text += alphabet[(v >> 6) & 63];
        text += alphabet[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        // Missing bytes count as zero and their characters become padding: the bytes 77, 97 give
        // "TWE=", the single byte 77 gives "TQ==".
        const unsigned v = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
        text += alphabet[v >> 18];
        text += alphabet[(v >> 12) & 63];
        text += two ? alphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}
