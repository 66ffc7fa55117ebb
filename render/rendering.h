// The rendered result as the toolkit shows it: a toolkit image over the
// pixel block of imaging/rendering.h, renewed with every render.
#pragma once

#include "imaging/rendering.h"

#include <FL/Fl_Image.H>

// The window's picture of a result (GUI thread only).
extern DisplayImage display_image;

// Wraps display_image.pixels (depth 3, line length 0) without owning them;
// null when nothing is rendered.
extern Fl_RGB_Image* display_toolkit_image;

// Deletes the toolkit image, then allocate_display_pixels of display_image
// for the image of `s`. Any widget still showing the old toolkit image must
// be given the next one (or none) before it draws again.
int allocate_display_image(const SimulationState& s);

// render_display_pixels of display_image from the record `s` and its run's
// `figures`, then wraps the block in a new toolkit image and returns it; null
// (and no toolkit image) when the render was refused.
Fl_RGB_Image* render_display_image(const SimulationState& s, const ResultFigures& figures);

// The whole render for a front end: output kind and colormap := the given
// ones, allocate_display_image, render_display_image.
Fl_RGB_Image* render_result(const SimulationState& s, const ResultFigures& figures, int output_kind,
                            int colormap);
