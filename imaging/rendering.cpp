/*
 * Turns one result array into packed RGB bytes in a block that DisplayImage owns.
 * allocate_display_pixels must run first, because rendering refuses to work without a block of
 * exactly the grid interior's size. render_display_pixels then picks the field and its full range,
 * lets resolve_value_range narrow that range, records what is in use and hands over to a loop
 * specialised for the colour scale. The pair map leaves this path early with a range of its own.
 * Fields are only borrowed: source_field points into the record or the figures, so it is valid no
 * longer than they are.
 */
#include "imaging/rendering.h"

#include "engine/result_figures.h"
#include "engine/simulation_state.h"

#include <cstddef>
#include <new>

// Indexed by OutputKind, so the order must follow the enum.
const char* const output_kind_names[output_kind_count] = {
    "Current density", "Current density X", "Current density Y", "Current X vs Y", "Voltage", "Power density",
};

// Indexed by Colormap from 0; ColormapPair is -1 and must not be used as an index here.
const char* const colormap_names[colormap_count] = {"Default", "Gray", "Jet", "Hot", "Cold"};

namespace {

// The pixel pointer must be null or come from new[]; DisplayImage gives its members no initial
// values, so the owner has to clear it before first use. Repeated calls are harmless, as deleting
// null does nothing.
void forget_picture(DisplayImage& d) {
    delete[] d.pixels;
    d.pixels = nullptr;
    d.width = 0;
    d.height = 0;
    d.source_field = nullptr;
}

// One pass over the grid interior, rows shared statically among the threads;
// pixel (c - 1, r - 1) of the picture gets the colour of cell (c, r).
template <void (*scale)(double, const ColourRange&, unsigned char*)>
void render_field(const double* field, const ColourRange& shared_range, unsigned char* pixels, int grid_w,
                  int grid_h) {
    // The grid has a border of one cell that is not drawn. With grid_w = 102 a picture row is 300
    // bytes, and grid row 2 starts at cell 204 but at byte 300 of the picture. Each row writes
    // only its own bytes, so the threads need no lock.
    const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(grid_w - 2) * 3;
#pragma omp parallel for schedule(static)
    for (int r = 1; r < grid_h - 1; ++r) {
        // A copy of the thread's own: the byte stores could otherwise alias the
        // shared range and force it to be reloaded for every pixel.
        const ColourRange range = shared_range;
        const double* cells = field + static_cast<std::ptrdiff_t>(r) * grid_w;
        unsigned char* out = pixels + (r - 1) * row_bytes;
        for (int c = 1; c < grid_w - 1; ++c, out += 3)
            scale(cells[c], range, out);
    }
}

// The same pass over a narrowed range: each value held within it (and in
// decades its logarithm) before it is coloured.
template <void (*scale)(double, const ColourRange&, unsigned char*)>
void render_transformed_field(const double* field, const ValueTransform& shared_transform,
                              unsigned char* pixels, int grid_w, int grid_h) {
    const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(grid_w - 2) * 3;
    // The ends pass through the same transform as the cells, so both are on one scale. In decades,
    // 0.01 to 100 becomes -2 to 2, and a value of 1 becomes 0, the middle of the colours.
    const ColourRange shared_range = transformed_colour_range(shared_transform);
#pragma omp parallel for schedule(static)
    for (int r = 1; r < grid_h - 1; ++r) {
        const ColourRange range = shared_range;
        const ValueTransform transform = shared_transform;
        const double* cells = field + static_cast<std::ptrdiff_t>(r) * grid_w;
        unsigned char* out = pixels + (r - 1) * row_bytes;
        for (int c = 1; c < grid_w - 1; ++c, out += 3)
            scale(transform(cells[c]), range, out);
    }
}

// The full range takes the plain loop, which spares each cell the clamp and does not look at
// in_use.log; a narrowed or decade range takes the transforming one.
template <void (*scale)(double, const ColourRange&, unsigned char*)>
void render_in_range(const double* field, const ValueRange& in_use, unsigned char* pixels, int grid_w,
                     int grid_h) {
    if (in_use.full)
        render_field<scale>(field, make_colour_range(in_use.minimum, in_use.maximum), pixels, grid_w, grid_h);
    else
        render_transformed_field<scale>(field, {in_use.minimum, in_use.maximum, in_use.log}, pixels, grid_w,
                                        grid_h);
}

// Both components share one range, so equal values give equal strength in red and green. The range
// choice and decades play no part here.
void render_pair(const double* x_field, const double* y_field, const ColourRange& shared_range,
                 unsigned char* pixels, int grid_w, int grid_h) {
    const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(grid_w - 2) * 3;
#pragma omp parallel for schedule(static)
    for (int r = 1; r < grid_h - 1; ++r) {
        const ColourRange range = shared_range;
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(r) * grid_w;
        const double* xs = x_field + row;
        const double* ys = y_field + row;
        unsigned char* out = pixels + (r - 1) * row_bytes;
        for (int c = 1; c < grid_w - 1; ++c, out += 3)
            pair_colour(xs[c], ys[c], range, out);
    }
}

} // namespace

bool output_kind_allows_log(int output_kind) {
    return output_kind == OutputCurrentDensity || output_kind == OutputPowerDensity;
}

void release_display_pixels(DisplayImage& d) {
    forget_picture(d);
}

int allocate_display_pixels(DisplayImage& d, const SimulationState& s) {
    // 64-bit, so that the byte count below cannot wrap at 32 bits: 40000 x 20000 pixels already
    // need 2,400,000,000 bytes.
    const std::int64_t w = s.grid.image_width;
    const std::int64_t h = s.grid.image_height;
    if (d.pixels && w > 0 && h > 0 && d.width == w && d.height == h) {
        // Same size: the block is kept, so a refresh costs no allocation of
        // width * height * 3 bytes; only the record of the last render goes.
        d.source_field = nullptr;
        return 0;
    }
    // Freed before the new block is requested, so the two never coexist, and a failed allocation
    // leaves a consistent empty picture.
    forget_picture(d);
    if (w <= 0 || h <= 0) return 0; // no image: nothing to hold
    d.pixels = new (std::nothrow) unsigned char[static_cast<std::size_t>(w * h * 3)];
    if (!d.pixels) return -1;
    d.width = static_cast<std::int32_t>(w);
    d.height = static_cast<std::int32_t>(h);
    return 0;
}

int render_display_pixels(DisplayImage& d, const SimulationState& s, const ResultFigures& f) {
    const int grid_w = s.grid.grid_width;
    const int grid_h = s.grid.grid_height;
    // The power density exists only after a run that succeeded, for its grid.
    const bool power = f.valid && f.power_density.size() == static_cast<std::size_t>(s.grid.cell_count);
    // All four arrays are required whichever one is shown.
    const bool results = s.current_magnitude && s.current_x && s.current_y && s.voltage &&
                         (d.output_kind != OutputPowerDensity || power);
    if (!results || !d.pixels || d.width <= 0 || d.height <= 0 || grid_w - 2 != d.width ||
        grid_h - 2 != d.height) {
        // Dropping the block keeps an outdated picture from being taken for the current result.
        // The next attempt has to call allocate_display_pixels again.
        forget_picture(d);
        return -1;
    }

    // The colormap stays ColormapPair afterwards, and the test further down looks at the colormap
    // alone. A caller that switches to another output kind must therefore set the colormap again,
    // or it gets the pair map once more.
    if (d.output_kind == OutputCurrentXvsY) d.colormap = ColormapPair;
    switch (d.output_kind) {
    case OutputCurrentDensityX:
        d.source_field = s.current_x;
        // In min_current and max_current, index 0 belongs to the magnitude, 1 to X and 2 to Y.
        d.minimum = s.min_current[1];
        d.maximum = s.max_current[1];
        break;
    case OutputCurrentDensityY:
        d.source_field = s.current_y;
        d.minimum = s.min_current[2];
        d.maximum = s.max_current[2];
        break;
    case OutputVoltage:
        d.source_field = s.voltage;
        // The voltage range comes from the two initial voltages, not from extremes measured in the
        // field.
        d.minimum = s.initial_voltage[Sink];
        d.maximum = s.initial_voltage[Source];
        break;
    case OutputPowerDensity:
        d.source_field = f.power_density.data();
        d.minimum = f.min_power_density;
        d.maximum = f.max_power_density;
        break;
    default: // current density, the pair map (recorded only) and unknown kinds
        d.source_field = s.current_magnitude;
        d.minimum = s.min_current[0];
        d.maximum = s.max_current[0];
        break;
    }

    // Cleared before the pair map returns early, which would otherwise keep the flags of the
    // previous render.
    d.log = d.clipped_low = d.clipped_high = false;
    const double* field = d.source_field;
    if (d.colormap == ColormapPair) {
        // The union of both ranges: X from -3 to 5 and Y from -1 to 8 give -3 to 8. It goes into
        // pair_minimum and pair_maximum, while minimum and maximum keep those of the field chosen
        // above.
        const double lo = s.min_current[1] < s.min_current[2] ? s.min_current[1] : s.min_current[2];
        const double hi = s.max_current[1] > s.max_current[2] ? s.max_current[1] : s.max_current[2];
        d.pair_minimum = lo;
        d.pair_maximum = hi;
        render_pair(s.current_x, s.current_y, make_colour_range(lo, hi), d.pixels, grid_w, grid_h);
        return 0;
    }

    // d.minimum and d.maximum go in as the field's full range and are then overwritten with the
    // range in use, so they must be set afresh by the switch above on each render.
    const ValueRange in_use = resolve_value_range(d.range_choice, d.minimum, d.maximum, field, s.cell_class,
                                                  s.grid.cell_count, output_kind_allows_log(d.output_kind));
    d.minimum = in_use.minimum;
    d.maximum = in_use.maximum;
    d.log = in_use.log;
    d.clipped_low = in_use.clipped_low;
    d.clipped_high = in_use.clipped_high;
    // The scale is chosen once per render rather than once per cell; as a template argument the
    // colour function can be inlined into the loop.
    switch (d.colormap) {
    case ColormapGray:
        render_in_range<gray_colour>(field, in_use, d.pixels, grid_w, grid_h);
        break;
    case ColormapJet:
        render_in_range<jet_colour>(field, in_use, d.pixels, grid_w, grid_h);
        break;
    case ColormapHot:
        render_in_range<hot_colour>(field, in_use, d.pixels, grid_w, grid_h);
        break;
    case ColormapCold:
        render_in_range<cold_colour>(field, in_use, d.pixels, grid_w, grid_h);
        break;
    default:
        render_in_range<default_colour>(field, in_use, d.pixels, grid_w, grid_h);
        break;
    }

    return 0;
}

int render_result_pixels(DisplayImage& d, const SimulationState& s, const ResultFigures& figures,
                         int output_kind, int colormap) {
    // Setting both also replaces a ColormapPair left by an earlier pair map. range_choice is not
    // touched, so the caller's setting applies.
    d.output_kind = output_kind;
    d.colormap = colormap;
    if (allocate_display_pixels(d, s) != 0) return -1;
    return render_display_pixels(d, s, figures);
}

int read_display_pixel(const DisplayImage& d, int x, int y, unsigned char* r, unsigned char* g,
                       unsigned char* b) {
    if (!d.pixels || x < 0 || x >= d.width || y < 0 || y >= d.height) return -1;
    // Rows are packed without padding: in a picture 100 wide, pixel (2, 1) starts at byte (1 * 100
    // + 2) * 3 = 306.
    const unsigned char* p =
        d.pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) + x) * 3;
    *r = p[0];
    *g = p[1];
    *b = p[2];
    return 0;
}
