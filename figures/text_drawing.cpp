/*
 * Measures UTF-8 text and blends it into an RGB canvas with FreeType. The constructor opens the
 * library and the faces; width and draw then pick a face, set its size and walk the text with the
 * same decoder, so both add up the same kind of advances. Without the regular face, width returns
 * 0 and draw does nothing. Both methods change the size and glyph slot of the shared faces, so one
 * painter must not be used from two threads at once.
 */
#include "figures/text_drawing.h"

#include "figures/legend_picture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

// A const at namespace scope is local to its source file unless declared extern first, so these
// two rely on the header being included above.
const char* const text_font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const text_bold_font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The faces go before the library because FT_Done_FreeType destroys the faces still open, and
// releasing them afterwards would free them twice.
struct TextPainter::Faces {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;
    ~Faces() {
        if (regular) FT_Done_Face(regular);
        if (bold) FT_Done_Face(bold);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// The next code point of a UTF-8 text; a malformed byte stands for itself.
unsigned next_code_point(const std::string& text, std::size_t& i) {
    // At least one byte is consumed per call, so the callers' loops end; i must be below
    // text.size() on entry. The bytes E2 80 94 give 2, then 128, then 8212, which is U+2014.
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned code = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    for (; extra > 0 && i < text.size(); --extra) {
        const unsigned char next = static_cast<unsigned char>(text[i]);
        // A byte that does not continue the sequence is left unread, so the next call starts with
        // it.
        if ((next & 0xC0) != 0x80) break;
        code = (code << 6) | (next & 0x3F);
        ++i;
    }
    return code;
}

} // namespace

TextPainter::TextPainter() : faces_(new Faces) {
    // Handles are set back to null after a failure, since the destructor releases whatever is not
    // null.
    if (FT_Init_FreeType(&faces_->library) != 0) {
        faces_->library = nullptr;
        error_ = "the font library cannot be started";
        return;
    }
    if (FT_New_Face(faces_->library, text_font_path, 0, &faces_->regular) != 0) {
        faces_->regular = nullptr;
        error_ = std::string("font ") + text_font_path + " cannot be read";
        return;
    }
    // The bold face is optional: without it no error is set and bold text is drawn with the
    // regular face.
    if (FT_New_Face(faces_->library, text_bold_font_path, 0, &faces_->bold) != 0) faces_->bold = nullptr;
}

// Defaulted here, where Faces is a complete type, as unique_ptr needs to delete it.
TextPainter::~TextPainter() = default;

bool TextPainter::ok() const {
    return faces_ && faces_->regular;
}
const std::string& TextPainter::error() const {
    return error_;
}

int TextPainter::width(const std::string& text, int size, bool bold) {
    if (!ok()) return 0;
    FT_Face face = bold && faces_->bold ? faces_->bold : faces_->regular;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    long advance = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (FT_Load_Char(face, next_code_point(text, i), FT_LOAD_DEFAULT) == 0)
            advance += face->glyph->advance.x;
    }
    // Advances are in 1/64 pixel and the sum is rounded up: 130 units give 3 pixels.
    return static_cast<int>((advance + 63) / 64);
}

void TextPainter::draw(RgbCanvas& canvas, const std::string& text, int x, int y, int size, unsigned colour,
                       bool bold) {
    if (!ok()) return;
    FT_Face face = bold && faces_->bold ? faces_->bold : faces_->regular;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    const unsigned char rgb[3] = {static_cast<unsigned char>(colour >> 16),
                                  static_cast<unsigned char>(colour >> 8),
                                  static_cast<unsigned char>(colour)};
    // The pen keeps 1/64 pixel units so that fractions of advances add up instead of being lost at
    // each glyph.
    long pen = static_cast<long>(x) * 64;
    for (std::size_t i = 0; i < text.size();) {
        if (FT_Load_Char(face, next_code_point(text, i), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bitmap = g->bitmap;
        const int left = static_cast<int>(pen / 64) + g->bitmap_left;
        // bitmap_top counts upwards from the baseline while canvas rows count downwards: a
        // baseline at 20 with bitmap_top 12 starts at row 8.
        const int top = y - g->bitmap_top;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const int py = top + static_cast<int>(r);
            if (py < 0 || py >= canvas.height) continue;
            for (unsigned c = 0; c < bitmap.width; ++c) {
                const int px = left + static_cast<int>(c);
                if (px < 0 || px >= canvas.width) continue;
                // FT_LOAD_RENDER gives one coverage byte per pixel, and rows are pitch bytes
                // apart, which can exceed the width.
                const unsigned alpha = bitmap.buffer[r * static_cast<unsigned>(bitmap.pitch) + c];
                unsigned char* p = canvas.at(px, py);
                // Coverage weighs the text colour against the canvas: 200 over 100 at coverage 128
                // gives (25600 + 12700) / 255 = 150.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<unsigned char>((rgb[k] * alpha + p[k] * (255 - alpha)) / 255);
            }
        }
        pen += g->advance.x;
    }
}
