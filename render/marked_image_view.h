// Fl_Marked_Image_Display: the image view with numbered markers on chosen
// image pixels (the hotspots of the output view), drawn over the picture at
// every zoom and scroll position and switchable on and off.
#pragma once

#include "render/image_view.h"

#include <vector>

class Fl_Marked_Image_Display : public Fl_Image_Display {
  public:
    struct Marker {
        int column; // image pixel
        int row;
    };

    Fl_Marked_Image_Display(int X, int Y, int W, int H, const char* L = nullptr);

    // Markers numbered from 1 in this order; a copy is kept. Redraws.
    void markers(const std::vector<Marker>& list);
    const std::vector<Marker>& markers() const { return markers_; }
    void show_markers(bool on);
    bool markers_shown() const { return markers_shown_; }

    // Window position of the centre of image pixel (column, row) as drawn
    // now; false when the view has no image.
    bool pixel_centre(int column, int row, int* wx, int* wy) const;

    void draw() override;

  private:
    std::vector<Marker> markers_;
    bool markers_shown_ = true;
};
