#include "render/color_legend.h"

// fl_draw.H brings in the X headers, whose Colormap type would clash with the
// renderer's Colormap enumeration; the X one is renamed while they are read.
#define Colormap XColormap
#include <FL/fl_draw.H>
#undef Colormap

#include <algorithm>
#include <string>

namespace {

constexpr int margin = 4;
constexpr int title_height = 20; // the unit above the bar
constexpr int bar_width = 16;
constexpr int label_size = 11;

} // namespace

Fl_Color_Legend::Fl_Color_Legend(int X, int Y, int W, int H, const char* L) : Fl_Widget(X, Y, W, H, L) {
    box(FL_FLAT_BOX);
}

void Fl_Color_Legend::set(const LegendScale& scale, const std::vector<unsigned char>& colours, int key_size) {
    scale_ = scale;
    colours_ = colours;
    key_size_ = key_size;
    shown_ = true;
    redraw();
}

void Fl_Color_Legend::clear() {
    shown_ = false;
    scale_ = LegendScale{};
    colours_.clear();
    redraw();
}

int Fl_Color_Legend::bar_rows() const {
    return std::max(h() - title_height - 2 * margin - label_size, 2);
}

void Fl_Color_Legend::draw() {
    draw_box();
    if (!shown_) return;
    fl_push_clip(x(), y(), w(), h());
    fl_font(FL_HELVETICA, label_size);
    fl_color(FL_BLACK);
    const int left = x() + margin;
    const int top = y() + margin + title_height;
    fl_draw(scale_.unit.c_str(), left, y() + margin + label_size);

    if (scale_.pair) {
        // X grows to the right (green), Y upwards (red), over one range.
        const int n = key_size_;
        if (n > 0 && colours_.size() == static_cast<std::size_t>(n) * n * 3)
            fl_draw_image(colours_.data(), left, top, n, n, 3, 0);
        fl_color(FL_BLACK);
        fl_rect(left - 1, top - 1, n + 2, n + 2);
        const std::string low = legend_label(scale_.minimum, scale_.ticks);
        const std::string high = legend_label(scale_.maximum, scale_.ticks);
        fl_draw(("X " + low + " .. " + high).c_str(), left, top + n + label_size + 2);
        fl_draw("Y", left + n + 4, top + label_size);
        fl_draw(high.c_str(), left + n + 4, top + 2 * label_size + 2);
        fl_draw(low.c_str(), left + n + 4, top + n);
        fl_pop_clip();
        return;
    }

    // The bar fills the height the widget has now: the colours given are
    // stretched (nearest) when the window has grown or shrunk since.
    const int rows = bar_rows();
    const int count = static_cast<int>(colours_.size() / 3);
    if (count > 0) {
        std::vector<unsigned char> block(static_cast<std::size_t>(rows) * bar_width * 3);
        for (int r = 0; r < rows; ++r) {
            const int from =
                rows > 1 ? static_cast<int>(static_cast<long long>(r) * (count - 1) / (rows - 1)) : 0;
            for (int c = 0; c < bar_width; ++c)
                std::copy_n(&colours_[static_cast<std::size_t>(from) * 3], 3,
                            &block[(static_cast<std::size_t>(r) * bar_width + c) * 3]);
        }
        fl_draw_image(block.data(), left, top, bar_width, rows, 3, 0);
    }
    fl_color(FL_BLACK);
    fl_rect(left - 1, top - 1, bar_width + 2, rows + 2);

    // Ticks from the maximum at the top to the minimum at the bottom; a zero
    // range has its one value in the middle.
    // An inner tick's text that would touch a neighbour's is left out; the
    // ends always have theirs.
    const double range = scale_.maximum - scale_.minimum;
    auto row_of = [&](double value) {
        const double t = range > 0 ? (value - scale_.minimum) / range : 0.5;
        return top + static_cast<int>((1 - t) * (rows - 1) + 0.5);
    };
    const int top_label = row_of(scale_.maximum);
    int last_label = 1 << 30;
    for (std::size_t i = 0; i < scale_.ticks.size(); ++i) {
        const double value = scale_.ticks[i];
        const int yy = row_of(value);
        fl_line(left + bar_width, yy, left + bar_width + 4, yy);
        const bool end = i == 0 || i + 1 == scale_.ticks.size();
        const bool room = last_label - yy >= label_size && yy - top_label >= label_size;
        if (!end && !room) continue;
        fl_draw(legend_label(value, scale_.ticks).c_str(), left + bar_width + 7, yy + label_size / 2 - 1);
        last_label = yy;
    }
    fl_pop_clip();
}
