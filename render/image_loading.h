// Loading the input image: the part of opening an image that every front end
// shares (the window's open command and the batch tool). Decodes the file with
// the toolkit's shared image loader (BMP, PNG and the toolkit's other
// formats), accepts only three bytes per pixel, and records the image and its
// size in the simulation state.
#pragma once

#include <FL/Fl_Shared_Image.H>

// Results of load_input_image.
enum ImageLoadResult {
    ImageLoaded = 0,            // accepted
    ImageCannotOpen = -1,       // the file cannot be opened for reading; nothing changed
    ImageNotDecoded = -2,       // no decoder accepted the file, or it decoded to an empty image
    ImageUnsupportedDepth = -3, // decoded, but not three bytes per pixel
    ImageTooLarge = -4,         // decoded, but too many pixels for the analysis grid
};

// The held image: set by every successful decode, released by the next load
// that gets past the readability check. After ImageUnsupportedDepth it holds
// the refused image, which nothing may read as pixel data; after
// ImageNotDecoded and ImageTooLarge it is null.
extern Fl_Shared_Image* input_image;

// Opens the image at path. Logs "Reading image:", the path and, when accepted,
// "Image pixel dimensions: %i wide x %i high"; every failure is reported with
// log_error. On acceptance sets image_width, image_height, image_depth and
// simulation.input_pixels. Once past the readability check the previous image
// is released: simulation.input_pixels is null unless the new image is accepted
// (image_width and image_height then keep the previous image's values), and any
// view still showing the previous image must be given input_image (on success)
// or no image before it draws again. The grid is not touched; the next Check
// sizes it for the new image.
int load_input_image(const char* path);

// The three bytes of input image pixel (x, y), row 0 at the top. Returns 0, or
// -1 (outputs untouched) when no image is accepted or (x, y) lies outside
// image_width x image_height.
int read_input_pixel(int x, int y, unsigned char* r, unsigned char* g, unsigned char* b);
