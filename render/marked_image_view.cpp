#include "render/marked_image_view.h"

// fl_draw.H brings in the X headers, whose Colormap type would clash with the
// renderer's Colormap enumeration; the X one is renamed while they are read.
#define Colormap XColormap
#include <FL/fl_draw.H>
#undef Colormap

#include <FL/Fl.H>

#include <cstdio>

namespace {

constexpr int marker_radius = 8;

} // namespace

Fl_Marked_Image_Display::Fl_Marked_Image_Display(int X, int Y, int W, int H, const char* L)
    : Fl_Image_Display(X, Y, W, H, L) {}

void Fl_Marked_Image_Display::markers(const std::vector<Marker>& list) {
    markers_ = list;
    redraw();
}

void Fl_Marked_Image_Display::show_markers(bool on) {
    markers_shown_ = on;
    redraw();
}

bool Fl_Marked_Image_Display::pixel_centre(int column, int row, int* wx, int* wy) const {
    const Fl_Image* img = image();
    if (!img || img->w() <= 0 || img->h() <= 0 || displayed_w <= 0 || displayed_h <= 0) return false;
    // The image area as draw() lays it out: inside the box, beside the
    // scrollbars unless the image is fitted, centred when it is smaller.
    const Fl_Boxtype b = box();
    const bool fit = scale() == 0;
    const int W = w() - Fl::box_dw(b) - (fit ? 0 : SCROLLBAR_SIZE);
    const int H = h() - Fl::box_dh(b) - (fit ? 0 : SCROLLBAR_SIZE);
    const int left = displayed_w <= W ? (W - displayed_w) / 2 : 0;
    const int top = displayed_h <= H ? (H - displayed_h) / 2 : 0;
    const int sx = displayed_w > viewport_w() ? scroll_x() : 0;
    const int sy = displayed_h > viewport_h() ? scroll_y() : 0;
    *wx = x() + Fl::box_dx(b) + left - sx +
          static_cast<int>((column + 0.5) * displayed_w / static_cast<double>(img->w()));
    *wy = y() + Fl::box_dy(b) + top - sy +
          static_cast<int>((row + 0.5) * displayed_h / static_cast<double>(img->h()));
    return true;
}

void Fl_Marked_Image_Display::draw() {
    Fl_Image_Display::draw();
    if (!markers_shown_ || markers_.empty() || !image()) return;
    const Fl_Boxtype b = box();
    const bool fit = scale() == 0;
    fl_push_clip(x() + Fl::box_dx(b), y() + Fl::box_dy(b), w() - Fl::box_dw(b) - (fit ? 0 : SCROLLBAR_SIZE),
                 h() - Fl::box_dh(b) - (fit ? 0 : SCROLLBAR_SIZE));
    fl_font(FL_HELVETICA_BOLD, 11);
    // Drawn from the last to the first, so spot 1 lies on top.
    for (int k = static_cast<int>(markers_.size()) - 1; k >= 0; --k) {
        int cx = 0, cy = 0;
        if (!pixel_centre(markers_[k].column, markers_[k].row, &cx, &cy)) break;
        // A ring in white and black shows on every colour scale.
        fl_color(FL_BLACK);
        fl_line_style(FL_SOLID, 3);
        fl_arc(cx - marker_radius, cy - marker_radius, 2 * marker_radius, 2 * marker_radius, 0, 360);
        fl_color(FL_WHITE);
        fl_line_style(FL_SOLID, 1);
        fl_arc(cx - marker_radius, cy - marker_radius, 2 * marker_radius, 2 * marker_radius, 0, 360);
        char number[16];
        std::snprintf(number, sizeof number, "%d", k + 1);
        const int tx = cx + marker_radius + 1, ty = cy - marker_radius + 2;
        const int tw = static_cast<int>(fl_width(number)) + 4;
        fl_color(FL_BLACK);
        fl_rectf(tx, ty - 11, tw, 13);
        fl_color(FL_WHITE);
        fl_draw(number, tx + 2, ty);
    }
    fl_line_style(0);
    fl_pop_clip();
}
