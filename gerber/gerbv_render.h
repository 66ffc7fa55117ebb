// Rendering a Gerber copper layer into a picture with gerbv, started as a
// program with an argument vector, in a fixed frame of board coordinates so
// that layers rendered with the same frame align pixel for pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A rectangle of the board in whole pixels of 25.4 / dpi mm: its lower left
// corner and its size.
struct BoardFrame {
    double min_x_mm = 0;
    double min_y_mm = 0;
    int width_px = 0;
    int height_px = 0;
    double dpi = 0;

    double pixel_mm() const { return 25.4 / dpi; }
    double max_x_mm() const { return min_x_mm + width_px * pixel_mm(); }
    double max_y_mm() const { return min_y_mm + height_px * pixel_mm(); }
};

// The largest frame side in pixels.
constexpr int frame_side_limit = 65536;

// The frame that covers the rectangle (min_x, min_y)-(max_x, max_y) in mm at
// dpi, its lower left corner moved down to whole micrometres. Returns false with the reason when it would be
// empty or larger than frame_side_limit pixels on a side.
bool frame_covering(double min_x, double min_y, double max_x, double max_y, double dpi, BoardFrame* frame,
                    std::string& error);

// The frame as --frame takes it, "X0,Y0,X1,Y1mm", in the C locale.
std::string frame_option_text(const BoardFrame& frame);

// The board point at the centre of a pixel.
void pixel_centre(const BoardFrame& frame, int column, int row, double* x_mm, double* y_mm);

struct GerbvRequest {
    std::string program = "gerbv";
    std::string layer_path;
    std::string drill_path; // empty: none
    std::string png_path;   // where gerbv writes the picture
    std::string log_path;   // gerbv's standard output and error
    BoardFrame frame;
    std::uint32_t copper_colour = 0;     // 0xRRGGBB00
    std::uint32_t background_colour = 0; // substrate, and the drill holes
};

// gerbv's arguments: PNG export without antialiasing, no border, the frame's
// origin (mm) and size (pixels) at its dpi, the background colour, the
// drill file first (gerbv draws the first file on top) in the background
// colour, then the copper layer in the copper colour. Numbers are written in
// the C locale whatever the process's locale.
std::vector<std::string> gerbv_arguments(const GerbvRequest& request);

// Runs gerbv and waits for it. Returns true when it ended with status 0 and
// reported no file it could not read; otherwise false with the reason.
bool run_gerbv(const GerbvRequest& request, std::string& error);
