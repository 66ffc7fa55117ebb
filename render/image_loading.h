// The input image as the window shows it: the toolkit's picture over the
// pixels that the shared decoder (imaging/image_file.h) holds. Decoding,
// holding and reading the input image are toolkit-free and live there.
#pragma once

#include "imaging/image_file.h"

#include <FL/Fl_Image.H>

// Makes an Fl_RGB_Image over the pixels of `image` (not a copy); null while
// it holds none. The picture made by the call before is deleted, so a view
// that showed it must be given the new one (or none) before it draws again; a
// picture stays valid until `image` is replaced.
Fl_RGB_Image* make_input_picture(const RgbImage& image);
