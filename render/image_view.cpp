// Placeholder implementation; replaced by the full widget.
#include "render/image_view.h"

unsigned char display_gamma[256];

void fill_display_gamma() {
    for (int i = 0; i < 256; ++i) display_gamma[i] = static_cast<unsigned char>(i);
}

Fl_Image_Display::Fl_Image_Display(int X, int Y, int W, int H, const char* L)
    : Fl_Group(X, Y, W, H, L), image_(nullptr), mouse_mode(MODE_NAVIGATE), mouse_callback_enabled(false),
      cross_cursor(false), hscrollbar(nullptr), vscrollbar(nullptr), scale_(0), displayed_w(0), step_x(0),
      step_x_remainder(0), displayed_h(0), press_x(0), press_y(0), press_image_x(0), press_image_y(0),
      pointer_image_x(0), pointer_image_y(0), drag_root_x(0), drag_root_y(0), mouse_callback(nullptr) {
    end();
    box(FL_DOWN_BOX);
}
Fl_Image_Display::~Fl_Image_Display() {}
void Fl_Image_Display::draw() { Fl_Group::draw(); }
int Fl_Image_Display::handle(int event) { return Fl_Group::handle(event); }
void Fl_Image_Display::resize(int X, int Y, int W, int H) { Fl_Widget::resize(X, Y, W, H); }
void Fl_Image_Display::image(Fl_Image* img) { image_ = img; }
void Fl_Image_Display::scale(float s) { scale_ = s; }
void Fl_Image_Display::scroll_to(int, int) {}
void Fl_Image_Display::update_scrollbars() {}
void Fl_Image_Display::update_pointer_image_position() {}
void Fl_Image_Display::draw_image_line(void*, int, int, int, unsigned char*) {}
void Fl_Image_Display::scrollbar_cb(Fl_Widget*, void*) {}
