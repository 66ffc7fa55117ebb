// Marking the source and sink pads of a rendered Gerber layer: the pixels of
// the flash under a board point, in the flash's own aperture shape (not the
// whole net it belongs to), take the source or sink colour.
#pragma once

#include "gerber/gerber_layer.h"
#include "gerber/gerbv_render.h"
#include "imaging/image_file.h"

#include <cstdint>
#include <string>

// Paints with `colour` every pixel whose centre lies inside the flash's shape
// and that has the copper colour (a drill hole stays as it is). Returns the
// number of pixels painted.
long long paint_flash(RgbImage& image, const BoardFrame& frame, const GerberLayer& layer,
                      const GerberFlash& flash, std::uint32_t copper, std::uint32_t colour);

// True when a path of 4-neighbouring pixels of the copper, `from` or `to`
// colours joins a pixel of colour `from` to one of colour `to`: the analysis's
// links, so this is whether current can flow between them.
bool colours_joined(const RgbImage& image, std::uint32_t from, std::uint32_t to, std::uint32_t copper);

struct PadRequest {
    double x_mm = 0, y_mm = 0;
    const char* option = ""; // for the messages: "--source-at"
};

// Marks the source and the sink pad under the two points. Returns true, or
// false with an "Error! ..." message: a point on no pad, on a pad whose shape
// is not read (a macro aperture), both points on one pad, a pad with no copper
// pixel left, or pads that no copper joins (different nets).
bool mark_pads(RgbImage& image, const BoardFrame& frame, const GerberLayer& layer, const PadRequest& source,
               const PadRequest& sink, std::uint32_t copper, std::uint32_t source_colour,
               std::uint32_t sink_colour, std::string& error);
