// Text in RGB pictures without a toolkit, through FreeType with the DejaVu
// Sans font of the system.
#pragma once

#include <memory>
#include <string>

struct RgbCanvas; // figures/legend_picture.h

class TextPainter {
  public:
    // Opens the font; ok() tells whether it could (error() says why not).
    TextPainter();
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    bool ok() const;
    const std::string& error() const;

    // Width in pixels of a UTF-8 text at the pixel size.
    int width(const std::string& text, int size, bool bold = false);
    // Draws a UTF-8 text with its baseline at y, starting at x, in the colour
    // 0xRRGGBB, blended over what the canvas holds; clipped to the canvas.
    void draw(RgbCanvas& canvas, const std::string& text, int x, int y, int size, unsigned colour,
              bool bold = false);

  private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
    std::string error_;
};

// The font files tried, in order: the regular and the bold face.
extern const char* const text_font_path;
extern const char* const text_bold_font_path;
