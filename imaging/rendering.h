// Result rendering: turns one result field of a record into a 24-bit RGB
// picture of the input image's size with one of five colour scales, or the
// X-versus-Y pair map, and reads single pixels back. Used by the window's
// output view (render/rendering.h wraps the picture for the toolkit), the
// exports and the batch tool; plain C++, no toolkit.
#pragma once

#include "imaging/value_range.h"

struct ResultFigures;
struct SimulationState;

#include <cmath>
#include <cstdint>

// What is rendered; the order of the "Show" chooser's items.
enum OutputKind {
    OutputCurrentDensity = 0,  // current_magnitude
    OutputCurrentDensityX = 1, // current_x
    OutputCurrentDensityY = 2, // current_y
    OutputCurrentXvsY = 3,     // pair map of current_x and current_y
    OutputVoltage = 4,         // voltage
    OutputPowerDensity = 5,    // dissipated power per area (the run's ResultFigures)
};
constexpr int output_kind_count = 6;
// "Current density", "Current density X", "Current density Y", "Current X vs Y", "Voltage",
// "Power density".
extern const char* const output_kind_names[output_kind_count];

// Colour scale; the order of the "Colormap" chooser's items. ColormapPair is
// not a chooser item: output kind 3 selects it.
enum Colormap {
    ColormapPair = -1,
    ColormapDefault = 0,
    ColormapGray = 1,
    ColormapJet = 2,
    ColormapHot = 3,
    ColormapCold = 4,
};
constexpr int colormap_count = 5;
// "Default", "Gray", "Jet", "Hot", "Cold".
extern const char* const colormap_names[colormap_count];

// The rendered picture and what it was rendered from. Its owner (the window,
// or one run of the batch tool) uses it from one thread at a time and frees
// the block with release_display_pixels.
struct DisplayImage {
    std::int32_t width;         // pixels, image_width at the last allocation
    std::int32_t height;        // pixels, image_height at the last allocation
    unsigned char* pixels;      // width * height * 3 bytes, R G B, rows packed top to bottom
    const double* source_field; // result array of the last render; null when there is none
    double minimum;             // value range of the last render (the range in use)
    double maximum;
    std::int32_t colormap;    // Colormap to render; ColormapPair after a render of output kind 3
    std::int32_t output_kind; // OutputKind to render
    RangeChoice range_choice; // the range to render with (the pair map always has its full one)
    bool log;                 // the last render ran in decades from minimum to maximum
    bool clipped_low;         // the last render drew values below minimum in the bottom colour
    bool clipped_high;        // ... and values above maximum in the top colour
    double pair_minimum;      // range of the last pair map: the smaller minimum of X and Y
    double pair_maximum;      // ... to the larger maximum
};

// Frees the pixel block: nothing rendered, width and height 0.
void release_display_pixels(DisplayImage& d);

// Sets width and height from the image size of `s`, frees the pixel block and
// allocates a new one (not cleared). A block that already has exactly that
// size is kept as it is (its old pixels stay until the next render). Returns 0; -1 when the block cannot be
// allocated (no block, width and height 0). Whatever still shows the old
// pixels must be given the next ones (or none) before it draws again.
int allocate_display_pixels(DisplayImage& d, const SimulationState& s);

// Whether a field can be shown in decades: the current density and the
// power density, never negative.
bool output_kind_allows_log(int output_kind);

// Renders the field d.output_kind of the record `s` (the power density: of
// its run's `figures`) with d.colormap into the pixel block (output kind 3 sets the colormap to ColormapPair
// first; an unknown output kind renders as 0, an unknown colormap as ColormapDefault) over the range
// d.range_choice gives (value_range.h), and records source field, range in use, decades and clipped ends.
// Returns 0.
//
// Refuses, returning -1, when the result arrays do not exist (for the power
// density: when the last run left no figures for this grid), when there is
// no pixel block, or when the grid interior (grid_width - 2) x (grid_height - 2)
// of the last Check is not exactly width x height (an image of another size was
// opened and not checked yet). A refused render leaves nothing rendered: no
// pixel block, no source field, width and height 0.
//
// The full linear range renders the values as they are. Any other range
// first holds each value within it, so a value above the maximum takes the
// scale's top colour and one below the minimum (or 0 in decades) its bottom
// colour; in decades the colours are those of log10(value) over
// log10(minimum) to log10(maximum).
//
// Colours of cells that have no value to show are black: a cell whose value is
// not finite (in the pair map: that cell's channel), and every cell when the
// range is empty (maximum == minimum), so narrow that its reciprocal overflows,
// or not a number. A channel whose formula leaves the 32-bit integer range (a
// value far outside the full range) is 0.
int render_display_pixels(DisplayImage& d, const SimulationState& s, const ResultFigures& figures);

// The whole render for a front end without a view: output kind and colormap
// := the given ones, allocate_display_pixels, render_display_pixels. Returns 0,
// or -1 when nothing was rendered.
int render_result_pixels(DisplayImage& d, const SimulationState& s, const ResultFigures& figures,
                         int output_kind, int colormap);

// The three bytes of picture pixel (x, y). Returns 0, or -1 (outputs untouched)
// when there is no picture or (x, y) lies outside it.
int read_display_pixel(const DisplayImage& d, int x, int y, unsigned char* r, unsigned char* g,
                       unsigned char* b);

// ---------------------------------------------------------------------------
// Per-pixel colour computation, shared by the render loops and the tests.

// The range of one render and the values every scale derives from it once.
struct ColourRange {
    double min, max;
    double range; // max - min
    double inv;   // 1 / range
    double mid;   // (min + max) / 2
    double q1;    // (min + mid) / 2
    double q3;    // (max + mid) / 2
    bool usable;  // false for an empty or undefined range: everything renders black
};

inline ColourRange make_colour_range(double min, double max) {
    ColourRange c;
    c.min = min;
    c.max = max;
    c.range = max - min;
    c.inv = 1 / c.range;
    c.mid = (min + max) * 0.5;
    c.q1 = (min + c.mid) * 0.5;
    c.q3 = (max + c.mid) * 0.5;
    c.usable = std::isfinite(c.inv);
    return c;
}

// The value a cell is coloured by: held within the range in use and, in
// decades, its logarithm. A value that is not a number stays one.
struct ValueTransform {
    double low, high;
    bool log;
    double operator()(double v) const {
        const double held = v < low ? low : v > high ? high : v;
        return log ? std::log10(held) : held;
    }
};

// The colour range of a transformed render: the transformed ends.
inline ColourRange transformed_colour_range(const ValueTransform& t) {
    return make_colour_range(t(t.low), t(t.high));
}

// A channel value truncated toward zero to a 32-bit integer, low 8 bits kept.
// Values that are not numbers or do not fit the integer give 0 (the values
// between -2^31 - 1 and -2^31 that would fit truncate to -2^31, whose low
// byte is 0 as well).
inline unsigned char colour_channel(double x) {
    return std::fabs(x) < 2147483648.0 ? static_cast<unsigned char>(static_cast<std::int32_t>(x) & 0xFF) : 0;
}

inline void set_colour(unsigned char* rgb, double r, double g, double b) {
    rgb[0] = colour_channel(r);
    rgb[1] = colour_channel(g);
    rgb[2] = colour_channel(b);
}

inline bool colour_defined(double v, const ColourRange& c) {
    return c.usable && std::isfinite(v);
}

// Black, then blue (191 at a quarter), red at the middle, yellow, white at the top.
inline void default_colour(double v, const ColourRange& c, unsigned char* rgb) {
    if (!colour_defined(v, c)) return set_colour(rgb, 0, 0, 0);
    const double t = (v - c.min) * c.inv;
    if (t > 0.75)
        set_colour(rgb, 255, 255, (t - 0.75) * 1023);
    else if (t > 0.5)
        set_colour(rgb, 255, (t - 0.5) * 1023, 0);
    else if (t > 0.25)
        set_colour(rgb, std::sqrt(t * 4 - 1) * 255, 0, (1 - t * 2) * 383);
    else if (t > 0)
        set_colour(rgb, 0, 0, t * 767);
    else
        set_colour(rgb, 0, 0, 0);
}

inline void gray_colour(double v, const ColourRange& c, unsigned char* rgb) {
    if (colour_defined(v, c) && v >= c.min) {
        const double level = (v - c.min) * 255 * c.inv;
        set_colour(rgb, level, level, level);
    } else {
        set_colour(rgb, 0, 0, 0);
    }
}

// Blue, cyan, green, yellow, red; a cell at the minimum is black.
inline void jet_colour(double v, const ColourRange& c, unsigned char* rgb) {
    if (!colour_defined(v, c)) return set_colour(rgb, 0, 0, 0);
    const double t = (v - c.min) * c.inv;
    if (t > 0.75)
        set_colour(rgb, 255, (c.max - v) * 1023 * c.inv, 0);
    else if (t > 0.5)
        set_colour(rgb, (v - c.mid) * 1023 * c.inv, 255, 0);
    else if (t > 0.25)
        set_colour(rgb, 0, 255, (c.mid - v) * 1023 * c.inv);
    else if (v > c.min)
        set_colour(rgb, 0, (v - c.min) * 1023 * c.inv, 255);
    else
        set_colour(rgb, 0, 0, 0);
}

// Black, red, orange and yellow, white.
inline void hot_colour(double v, const ColourRange& c, unsigned char* rgb) {
    if (!colour_defined(v, c) || v < c.min) return set_colour(rgb, 0, 0, 0);
    const double r = v > c.mid ? 255 : (v - c.min) * 511 / c.range;
    const double g = v < c.q1 ? 0 : v > c.q3 ? 255 : (v - c.q1) * 511 / c.range;
    const double b = v > c.mid ? (v - c.mid) * 511 / c.range : 0;
    set_colour(rgb, r, g, b);
}

// Dark blue, green, yellow.
inline void cold_colour(double v, const ColourRange& c, unsigned char* rgb) {
    if (!colour_defined(v, c) || v <= c.min) return set_colour(rgb, 0, 0, 0);
    const double r = v > c.mid ? (v - c.mid) * 511 / c.range : 0;
    const double g = v > c.mid ? 255 : (v - c.min) * 511 / c.range;
    const double b = (c.max - v) * 128 / c.range;
    set_colour(rgb, r, g, b);
}

// One channel of the pair map: sqrt((value - lo) / range) * 255 above lo, else 0.
inline double pair_channel(double value, const ColourRange& c) {
    if (!colour_defined(value, c) || !(value > c.min)) return 0;
    return std::sqrt((value - c.min) / c.range) * 255;
}

// Red for vertical flow (y), green for horizontal flow (x), yellow for both.
// The range runs from the smaller minimum to the larger maximum of X and Y.
inline void pair_colour(double x, double y, const ColourRange& c, unsigned char* rgb) {
    set_colour(rgb, pair_channel(y, c), pair_channel(x, c), 0);
}
