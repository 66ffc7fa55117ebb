// Fl_Image_Display: shows one image in a framed, scrollable viewport at any
// scale between a 32-pixel minimum and 8:1, and reports the image pixel under
// the mouse. The image is resampled line by line into the visible area; no
// scaled copy is ever kept.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Scrollbar.H>

// Channel table through which every drawn byte passes; filled by fill_display_gamma.
extern unsigned char display_gamma[256];
void fill_display_gamma();

class Fl_Image_Display : public Fl_Group {
  public:
    enum MouseMode { MODE_NAVIGATE = 0, MODE_PICK = 3 };
    // Thickness of both scrollbars, in pixels.
    static const int SCROLLBAR_SIZE = 17;

    Fl_Image_Display(int X, int Y, int W, int H, const char* L = nullptr);
    ~Fl_Image_Display() override;

    void draw() override;
    int handle(int event) override;
    void resize(int X, int Y, int W, int H) override;

    // Sets the shown image (a plain reference; the caller keeps it alive).
    // Callers follow it with scale(), which recomputes the displayed size.
    void image(Fl_Image* img);
    Fl_Image* image() const { return image_; }

    // Sets the scale (0 = fit the viewport), recomputes the displayed size and
    // both scrollbars and requests a redraw. Capped at 8:1; the displayed image
    // is kept at least 32 pixels (or the whole image, if smaller) along each
    // axis and never below one screen pixel.
    void scale(float s);
    float scale() const { return scale_; }

    // Zooms by factor around the viewport centre (the wheel and the + and -
    // keys use 2 and 1/2); fit() puts the view into fit mode. Both do nothing
    // without an image.
    void zoom(float factor);
    void fit();

    void set_mouse_callback(void (*fn)(int x, int y)) { mouse_callback = fn; }
    // Scrolls to (px, py), kept within range, and marks the image area damaged.
    void scroll_to(int px, int py);
    // Puts the scroll position back into range and updates both scrollbars.
    void update_scrollbars();
    // Computes pointer_image_x/y (clamped to 0..image size) from the event position.
    void update_pointer_image_position();

    // Line generator for fl_draw_image: x, y relative to the drawn rectangle.
    static void draw_image_line(void* view, int x, int y, int n, unsigned char* buf);
    static void scrollbar_cb(Fl_Widget* scrollbar, void* view);

    // Viewport (image area) size: inside the box, less the scrollbars.
    int viewport_w() const;
    int viewport_h() const;
    int scroll_x() const { return hscrollbar->value(); }
    int scroll_y() const { return vscrollbar->value(); }

    int mouse_mode;
    bool mouse_callback_enabled;
    bool cross_cursor;
    bool pointer_inside;
    Fl_Image* image_;
    Fl_Scrollbar* hscrollbar;
    Fl_Scrollbar* vscrollbar;
    float scale_;
    int displayed_w;
    int step_x;
    int step_x_remainder;
    int displayed_h;
    int press_x, press_y;
    int press_image_x, press_image_y;
    bool press_inside; // the last press was over the visible image
    int pointer_image_x, pointer_image_y;
    int drag_root_x, drag_root_y;
    void (*mouse_callback)(int x, int y);

  private:
    bool has_image() const;
    bool fit_mode() const { return scale_ == 0; }
    // Viewport used for centring and pointer mapping: the whole inner area in
    // fit mode (no scrollbars shown), else the area beside the scrollbars.
    int shown_viewport_w() const;
    int shown_viewport_h() const;
    float effective_scale() const;
    void fit_to_viewport();
    void update_steps();
    void show_scrollbars(bool on);
    void pointer_motion();
    // Image coordinates under the event position (possibly outside the image,
    // truncated as the mouse callback gets them); true when over the visible image.
    bool event_image_position(int* image_x, int* image_y) const;
};
