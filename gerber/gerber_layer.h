// What the analysis needs from an RS-274X (extended Gerber) copper layer: its
// apertures, the pads it flashes and the extent of everything it draws, in
// millimetres. The files come from outside: the reader is bounded in size
// and count, refuses what it cannot read with a message, and never trusts a
// number it reads.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The standard aperture shapes. A macro aperture's shape is not read.
enum class ApertureShape { Circle, Rectangle, Obround, Polygon, Macro };

struct GerberAperture {
    ApertureShape shape = ApertureShape::Circle;
    double width_mm = 0;  // circle and polygon: outer diameter
    double height_mm = 0; // circle and polygon: the same as the width
};

struct GerberFlash {
    double x_mm = 0;
    double y_mm = 0;
    int aperture = 0; // D code
};

struct GerberLayer {
    bool negative = false; // %IPNEG: the image is inverted over its frame
    std::map<int, GerberAperture> apertures;
    std::vector<GerberFlash> flashes; // dark flashes only, in file order
    bool has_extent = false;
    double min_x_mm = 0, min_y_mm = 0, max_x_mm = 0, max_y_mm = 0;
};

// The largest file read, and the most flashes kept.
constexpr std::size_t gerber_size_limit = 256u << 20;
constexpr std::size_t gerber_flash_limit = 4u << 20;

// Reads the layer from the file's bytes. Returns true, or false with the
// reason in error.
bool read_gerber(const char* data, std::size_t size, GerberLayer& layer, std::string& error);
// The same from a file; the error names the file.
bool read_gerber_file(const std::string& path, GerberLayer& layer, std::string& error);

// True when the point lies inside the flash's aperture shape. A polygon
// counts by its circumscribed circle; a macro aperture contains nothing.
bool flash_contains(const GerberLayer& layer, const GerberFlash& flash, double x_mm, double y_mm);

// Index of the last flash (the one drawn on top) whose shape contains the
// point, or -1 when the point lies on no pad.
int flash_at(const GerberLayer& layer, double x_mm, double y_mm);
