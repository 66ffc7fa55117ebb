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
    enum MouseMode { MODE_NAVIGATE = 0, MODE_PICK = 1 };

    Fl_Image_Display(int X, int Y, int W, int H, const char* L = nullptr);
    ~Fl_Image_Display() override;

    void draw() override;
    int handle(int event) override;
    void resize(int X, int Y, int W, int H) override;

    // Sets the shown image (a plain reference; the caller keeps it alive).
    void image(Fl_Image* img);
    Fl_Image* image() const { return image_; }

    // Sets the scale (0 = fit the viewport), recomputes the displayed size and scrollbars.
    void scale(float s);
    float scale() const { return scale_; }

    void set_mouse_callback(void (*fn)(int x, int y)) { mouse_callback = fn; }
    void scroll_to(int px, int py);
    void update_scrollbars();
    void update_pointer_image_position();

    static void draw_image_line(void* view, int x, int y, int n, unsigned char* buf);
    static void scrollbar_cb(Fl_Widget* scrollbar, void* view);

    Fl_Image* image_;
    int mouse_mode;
    bool mouse_callback_enabled;
    bool cross_cursor;
    Fl_Scrollbar* hscrollbar;
    Fl_Scrollbar* vscrollbar;
    float scale_;
    int displayed_w;
    int step_x;
    int step_x_remainder;
    int displayed_h;
    int press_x, press_y;
    int press_image_x, press_image_y;
    int pointer_image_x, pointer_image_y;
    int drag_root_x, drag_root_y;
    void (*mouse_callback)(int x, int y);
};
