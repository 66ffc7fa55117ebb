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

bool Fl_Color_Legend::horizontal() const { return w() > h(); }

int Fl_Color_Legend::bar_length() const {
    if (horizontal()) return std::max(w() - 2 * margin - 2 * label_size, 2);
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

    if (scale_.pair) {
        // X grows to the right (green), Y upwards (red), over one range.
        const int n = key_size_;
        const std::string low = legend_label(scale_.minimum, scale_.ticks);
        const std::string high = legend_label(scale_.maximum, scale_.ticks);
        if (horizontal()) {
            // The key at the left, its unit and both axes' ranges beside it.
            const int key_top = y() + margin;
            if (n > 0 && colours_.size() == static_cast<std::size_t>(n) * n * 3)
                fl_draw_image(colours_.data(), left, key_top, n, n, 3, 0);
            fl_color(FL_BLACK);
            fl_rect(left - 1, key_top - 1, n + 2, n + 2);
            const int text_left = left + n + 8;
            fl_draw(scale_.unit.c_str(), text_left, key_top + label_size);
            fl_draw(("X (right) " + low + " .. " + high).c_str(), text_left, key_top + 2 * label_size + 2);
            fl_draw(("Y (up) " + low + " .. " + high).c_str(), text_left, key_top + 3 * label_size + 4);
            fl_pop_clip();
            return;
        }
        fl_draw(scale_.unit.c_str(), left, y() + margin + label_size);
        if (n > 0 && colours_.size() == static_cast<std::size_t>(n) * n * 3)
            fl_draw_image(colours_.data(), left, top, n, n, 3, 0);
        fl_color(FL_BLACK);
        fl_rect(left - 1, top - 1, n + 2, n + 2);
        fl_draw(("X " + low + " .. " + high).c_str(), left, top + n + label_size + 2);
        fl_draw("Y", left + n + 4, top + label_size);
        fl_draw(high.c_str(), left + n + 4, top + 2 * label_size + 2);
        fl_draw(low.c_str(), left + n + 4, top + n);
        fl_pop_clip();
        return;
    }
    fl_draw(scale_.unit.c_str(), left, y() + margin + label_size);

    // The bar fills the length the widget has now: the colours given are
    // stretched (nearest) when the window has grown or shrunk since. They run
    // from the maximum to the minimum: top to bottom in a standing bar, right
    // to left in a lying one.
    const bool across = horizontal();
    const int length = bar_length();
    const int count = static_cast<int>(colours_.size() / 3);
    const int bar_left = across ? left + label_size : left;
    const int bar_top = across ? y() + 2 * margin + label_size : top;
    const int bw = across ? length : bar_width;
    const int bh = across ? bar_width : length;
    if (count > 0) {
        std::vector<unsigned char> block(static_cast<std::size_t>(length) * bar_width * 3);
        for (int i = 0; i < length; ++i) {
            const int from =
                length > 1 ? static_cast<int>(static_cast<long long>(i) * (count - 1) / (length - 1)) : 0;
            for (int c = 0; c < bar_width; ++c) {
                // Standing: row i, column c; lying: column length - 1 - i, row c.
                const std::size_t at = across ? static_cast<std::size_t>(c) * length + (length - 1 - i)
                                              : static_cast<std::size_t>(i) * bar_width + c;
                std::copy_n(&colours_[static_cast<std::size_t>(from) * 3], 3, &block[at * 3]);
            }
        }
        fl_draw_image(block.data(), bar_left, bar_top, bw, bh, 3, 0);
    }
    fl_color(FL_BLACK);
    fl_rect(bar_left - 1, bar_top - 1, bw + 2, bh + 2);

    // Ticks from the minimum to the maximum; a zero range has its one value in
    // the middle. An inner tick's text that would touch a neighbour's is left
    // out; the ends always have theirs.
    auto place_of = [&](double value) { // 0 at the minimum, length - 1 at the maximum
        return static_cast<int>(legend_fraction(scale_, value) * (length - 1) + 0.5);
    };
    if (across) {
        // Where the maximum's text begins: a marked end ("≥ ...") is wider.
        const int right_end =
            bar_left + place_of(scale_.maximum) -
            static_cast<int>(fl_width(legend_tick_text(scale_, scale_.ticks.size() - 1).c_str())) / 2;
        int last_end = -(1 << 30);
        for (std::size_t i = 0; i < scale_.ticks.size(); ++i) {
            const double value = scale_.ticks[i];
            const int xx = bar_left + place_of(value);
            fl_line(xx, bar_top + bar_width, xx, bar_top + bar_width + 4);
            const std::string text = legend_tick_text(scale_, i);
            const int tw = static_cast<int>(fl_width(text.c_str()));
            const int tx = xx - tw / 2;
            const bool end = i == 0 || i + 1 == scale_.ticks.size();
            const bool room = tx - last_end >= label_size / 2 && right_end - (tx + tw) >= label_size / 2;
            if (!end && !room) continue;
            fl_draw(text.c_str(), tx, bar_top + bar_width + 5 + label_size);
            last_end = tx + tw;
        }
    } else {
        const int top_label = top + (length - 1) - place_of(scale_.maximum);
        int last_label = 1 << 30;
        for (std::size_t i = 0; i < scale_.ticks.size(); ++i) {
            const double value = scale_.ticks[i];
            const int yy = top + (length - 1) - place_of(value);
            fl_line(left + bar_width, yy, left + bar_width + 4, yy);
            const bool end = i == 0 || i + 1 == scale_.ticks.size();
            const bool room = last_label - yy >= label_size && yy - top_label >= label_size;
            if (!end && !room) continue;
            fl_draw(legend_tick_text(scale_, i).c_str(), left + bar_width + 7, yy + label_size / 2 - 1);
            last_label = yy;
        }
    }
    fl_pop_clip();
}
