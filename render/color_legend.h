// Fl_Color_Legend: the colour bar of the shown result with its minimum, its
// maximum, round ticks between and the unit; for the pair map a two-axis key.
// It draws what it was given last and nothing before that.
#pragma once

#include "figures/legend.h"

#include <FL/Fl_Widget.H>

#include <vector>

class Fl_Color_Legend : public Fl_Widget {
  public:
    Fl_Color_Legend(int X, int Y, int W, int H, const char* L = nullptr);

    // The scale and its colours: for a bar, colours from the maximum down to
    // the minimum (best one per pixel of bar_length(); others are stretched); for
    // the pair map, a square key of key_size x key_size colours, rows top
    // first. Redraws.
    void set(const LegendScale& scale, const std::vector<unsigned char>& colours, int key_size = 0);
    // Nothing to show (no result rendered). Redraws.
    void clear();

    const LegendScale& scale() const { return scale_; }
    bool shown() const { return shown_; }
    // A legend wider than high lies: its bar runs from the minimum at the left
    // to the maximum at the right, with the tick values below it.
    bool horizontal() const;
    // Length of the bar in pixels as drawn now: the colours it wants.
    int bar_length() const;

    void draw() override;

  private:
    LegendScale scale_;
    std::vector<unsigned char> colours_;
    int key_size_ = 0;
    bool shown_ = false;
};
