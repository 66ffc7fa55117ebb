// The legend of the last rendered result: its scale in the unit shown and the
// colours of its bar (or of the pair map's two-axis key), from the same
// colour scales as the picture. No widget here: the window's legend and the
// pictures with a legend take these.
#pragma once

#include "engine/result_figures.h"
#include "figures/legend.h"
#include "figures/legend_picture.h"
#include "imaging/rendering.h"

#include <string>
#include <vector>

struct RunResult;

// The unit a result is shown in and the factor from its field values to it:
// the current density in A/mm^2 (pixel current over dx * thickness), the X and
// Y pixel currents and the pair map in A, the voltage in V, the power density
// in W/mm^2.
struct LegendUnit {
    const char* unit;
    double factor;
};
LegendUnit legend_unit(int output_kind, const RunGeometry& geometry);

// The scale of what `d` shows (output kind, range) in its unit.
LegendScale display_legend(const DisplayImage& d, const RunGeometry& geometry);

// The choice to render output_kind with, from one whose manual ends were
// typed in the unit of typed_kind: the ends in field units; a manual range
// typed for another kind gives the full range.
RangeChoice field_range_choice(const RangeChoice& typed, int typed_kind, int output_kind,
                               const RunGeometry& geometry);

// `rows` colours (R, G, B each) of the bar from the maximum (first) to the
// minimum (last) under the render's colour scale, as the picture's cells of
// those values are coloured.
std::vector<unsigned char> legend_bar_colours(const DisplayImage& d, int rows);

// The pair map's key: size x size colours, rows top first, X growing to the
// right and Y growing upwards over the render's range.
std::vector<unsigned char> legend_pair_key(const DisplayImage& d, int size);

// What compose_legend_picture draws for the render `d` of the run `run`: its
// pixels, the title (the field and the image's file name), the scale and its
// colours, the run's key figures and, when asked for, the hotspot markers.
LegendPicture legend_picture_of_display(const DisplayImage& d, const RunResult& run,
                                        const std::string& image_path, bool with_markers);

// Writes the render `d` with its legend (compose_legend_picture of
// legend_picture_of_display) as the PNG file png_path. Returns 0; -1 when the
// picture could not be composed (*error says why); or the C library's error
// number of the failed write.
int write_legend_picture_file(const DisplayImage& d, const RunResult& run, const std::string& image_path,
                              bool with_markers, const std::string& png_path, std::string* error);

// The file name part of a path.
std::string file_name_of(const std::string& path);
