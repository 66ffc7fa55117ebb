// Reading the input image: the one decoder of every front end (the window and
// the batch tool), and the image they hold for the analysis.
//
// Only the two formats Tavelin accepts are decoded, recognised by their first
// bytes whatever the file's name: uncompressed 24-bit BMP by our own reader and
// 8-bit RGB PNG through libpng. Every header is checked before a pixel is read
// and every size before anything is allocated, so a broken, truncated or
// hostile file is refused with a message; nothing is padded, nothing blocks,
// and a failure never ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct SimulationState;

// Results of decoding and of load_input_image.
enum ImageLoadResult {
    ImageLoaded = 0,            // accepted
    ImageCannotOpen = -1,       // missing, unreadable, or not a regular file; nothing was read
    ImageNotDecoded = -2,       // not a BMP or PNG, or broken or truncated
    ImageUnsupportedDepth = -3, // a well-formed image of another depth than 24 bits
    ImageTooLarge = -4,         // too many pixels for the analysis grid
    ImageOutOfMemory = -5,      // its pixels do not fit into memory
};

// An image of three bytes per pixel (R, G, B), rows top first, no padding.
struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<unsigned char> pixels; // width * height * 3 bytes
};

// An image file opened for decoding. Only a regular file is opened, and the
// opening never waits: a folder, a FIFO or a device is refused before
// anything reads from it.
class ImageFile {
  public:
    ImageFile() = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile();

    // ImageLoaded, or ImageCannotOpen with "Error! Open <path> failed:
    // <reason>" in error.
    int open(const char* path, std::string& error);

    // Decodes the opened file. On success image holds the picture; on
    // failure image is unchanged and error holds the message to report.
    int decode(RgbImage& image, std::string& error);

  private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

// Opens and decodes the file at path (see ImageFile).
int decode_image_file(const char* path, RgbImage& image, std::string& error);

// Decodes an image held in memory, with the rules of decode_image_file.
int decode_image(const unsigned char* data, std::size_t size, RgbImage& image, std::string& error);

// Opens the image at path. Logs "Reading image:", the path and, when accepted,
// "Image pixel dimensions: %i wide x %i high"; every failure is reported with
// log_error (a file that cannot be opened before the two reading lines). The
// file is decoded into a temporary: only when it is accepted do `image`,
// s.input_pixels (which then points into image's pixels), image_width,
// image_height and image_depth change. After any failure everything is as it
// was, so the previous image can still be shown, checked and analysed. The
// grid is not touched; the next Check sizes it for the new image. `image` must
// outlive the record's use of its pixels. Returns an ImageLoadResult.
int load_input_image(const char* path, RgbImage& image, SimulationState& s);

// The three bytes of input image pixel (x, y), row 0 at the top. Returns 0, or
// -1 (outputs untouched) when `image` holds nothing or (x, y) lies outside
// the image_width x image_height of `s`.
int read_input_pixel(const RgbImage& image, const SimulationState& s, int x, int y, unsigned char* r,
                     unsigned char* g, unsigned char* b);
