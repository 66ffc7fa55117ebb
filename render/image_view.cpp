#include "render/image_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstddef>

unsigned char display_gamma[256];

namespace {

const int bar = Fl_Image_Display::SCROLLBAR_SIZE;

// Exponent of the channel table; 1.0 leaves every byte unchanged.
const float display_gamma_exponent = 1.0f;
const float channel_unit = 0.003921569f; // 1/255

// Largest useful scroll position is displayed - viewport; never below 0.
int clamp_position(int pos, int displayed, int viewport) {
    if (pos > displayed - viewport) pos = displayed - viewport;
    if (pos < 0) pos = 0;
    return pos;
}

// Position along one axis, in displayed pixels of the old size, of the image
// point at the viewport centre: the scrolled offset plus half the viewport, or,
// while the image is centred in a larger viewport, half the image.
double centre_point(int pos, int old_displayed, int viewport) {
    if (old_displayed <= viewport) return old_displayed / 2.0;
    return pos + viewport / 2;
}

// Scroll position after a zoom that keeps the image point at the viewport
// centre in place (point in old displayed pixels, old and new displayed
// sizes), or centres the image when the old scale was the fit mode (no point).
int zoomed_position(double point, int old_displayed, int displayed, int viewport, bool from_fit) {
    if (displayed <= viewport) return 0;
    if (from_fit || old_displayed <= 0) return (displayed - viewport) / 2;
    const double moved = point * displayed / old_displayed;
    return static_cast<int>(std::floor(moved)) - viewport / 2;
}

void set_scrollbar(Fl_Scrollbar* sb, int pos, int viewport, int displayed) {
    sb->value(pos, viewport, 0, displayed);
    if (displayed > viewport)
        sb->activate();
    else
        sb->deactivate();
}

// Image coordinate (0 .. size inclusive) under viewport offset m along one axis.
int image_coordinate(int m, int displayed, int viewport, int scroll, int size) {
    if (displayed <= 0) return 0;
    long long c;
    if (displayed < viewport) {
        const int u = m - (viewport - displayed) / 2;
        if (u < 0)
            c = 0;
        else if (u >= displayed)
            c = size;
        else
            c = static_cast<long long>(size) * u / displayed;
    } else {
        c = static_cast<long long>(scroll + m) * size / displayed;
    }
    return static_cast<int>(std::clamp<long long>(c, 0, size));
}

// Nearest-neighbour resampling of one output line: column c of the source
// advances by q per output pixel plus one more each time the accumulator a
// passes dw (q = iw div dw, rem = iw mod dw).
template <int D>
void resample_line(const unsigned char* row, int c, int a, int q, int rem, int dw, int count,
                   unsigned char* out) {
    const unsigned char* g = display_gamma;
    std::ptrdiff_t src = static_cast<std::ptrdiff_t>(c) * D;
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(q) * D;
    for (int k = 0; k < count; ++k) {
        for (int b = 0; b < D; ++b)
            out[b] = g[row[src + b]];
        out += D;
        src += step;
        a += rem;
        if (a >= dw) {
            a -= dw;
            src += D;
        }
    }
}

} // namespace

void fill_display_gamma() {
    for (int i = 0; i < 256; ++i) {
        const float level = static_cast<float>(i) * channel_unit;
        const float curved = static_cast<float>(
            std::pow(static_cast<double>(level), static_cast<double>(display_gamma_exponent)));
        const int entry = static_cast<int>(255.0f * curved + 0.5f);
        display_gamma[i] = static_cast<unsigned char>(std::clamp(entry, 0, 255));
    }
}

Fl_Image_Display::Fl_Image_Display(int X, int Y, int W, int H, const char* L)
    : Fl_Group(X, Y, W, H, L), mouse_mode(MODE_NAVIGATE), mouse_callback_enabled(false), cross_cursor(false),
      pointer_inside(false), image_(nullptr), hscrollbar(nullptr), vscrollbar(nullptr), scale_(0),
      displayed_w(0), step_x(0), step_x_remainder(0), displayed_h(0), press_x(0), press_y(0),
      press_image_x(0), press_image_y(0), press_inside(false), pointer_image_x(0), pointer_image_y(0),
      drag_root_x(0), drag_root_y(0), mouse_callback(nullptr) {
    hscrollbar = new Fl_Scrollbar(X, Y + H - bar, W - bar, bar);
    hscrollbar->type(FL_HORIZONTAL);
    vscrollbar = new Fl_Scrollbar(X + W - bar, Y, bar, H - bar);
    vscrollbar->type(FL_VERTICAL);
    end();
    box(FL_DOWN_BOX);
    hscrollbar->callback(scrollbar_cb, this);
    vscrollbar->callback(scrollbar_cb, this);
    show_scrollbars(false); // starts in fit mode
    resize(X, Y, W, H);
}

Fl_Image_Display::~Fl_Image_Display() {
    // Taken out of the group first so that the group's destructor does not delete them again.
    remove(vscrollbar);
    delete vscrollbar;
    vscrollbar = nullptr;
    remove(hscrollbar);
    delete hscrollbar;
    hscrollbar = nullptr;
}

int Fl_Image_Display::viewport_w() const {
    return w() - Fl::box_dw(box()) - bar;
}
int Fl_Image_Display::viewport_h() const {
    return h() - Fl::box_dh(box()) - bar;
}

int Fl_Image_Display::shown_viewport_w() const {
    return fit_mode() ? viewport_w() + bar : viewport_w();
}
int Fl_Image_Display::shown_viewport_h() const {
    return fit_mode() ? viewport_h() + bar : viewport_h();
}

bool Fl_Image_Display::has_image() const {
    return image_ && image_->w() > 0 && image_->h() > 0;
}

float Fl_Image_Display::effective_scale() const {
    if (fit_mode()) return static_cast<float>(displayed_w) / static_cast<float>(image_->w());
    return scale_;
}

void Fl_Image_Display::image(Fl_Image* img) {
    image_ = img;
    update_steps();
}

void Fl_Image_Display::show_scrollbars(bool on) {
    if (on) {
        hscrollbar->show();
        vscrollbar->show();
    } else {
        hscrollbar->hide();
        vscrollbar->hide();
    }
}

void Fl_Image_Display::update_steps() {
    if (has_image() && displayed_w > 0) {
        step_x = image_->w() / displayed_w;
        step_x_remainder = image_->w() % displayed_w;
    } else {
        step_x = 0;
        step_x_remainder = 0;
    }
}

void Fl_Image_Display::fit_to_viewport() {
    const long long iw = image_->w(), ih = image_->h();
    const long long vw = viewport_w(), vh = viewport_h();
    // Enlarged up to the view's largest scale, so a narrow strip fills the width.
    long long dw = std::min(vw, 8 * iw);
    long long dh = dw * ih / iw;
    if (dh > vh) {
        dh = std::min(vh, 8 * ih);
        dw = iw * dh / ih;
    }
    // A thin image or a tiny widget must still show at least one pixel each way.
    displayed_w = static_cast<int>(std::max(1LL, dw));
    displayed_h = static_cast<int>(std::max(1LL, dh));
}

void Fl_Image_Display::scale(float s) {
    if (!(s > 0)) s = 0; // negative or NaN: fit mode
    if (s > 8.0f) s = 8.0f;
    const bool img = has_image();
    if (img && s > 0) {
        const int iw = image_->w(), ih = image_->h();
        if (static_cast<float>(iw) * s < 32 && iw > 32) s = 32.0f / static_cast<float>(iw);
        if (s > 0 && static_cast<float>(ih) * s < 32 && ih > 32) s = 32.0f / static_cast<float>(ih);
        // Images of 32 pixels or less along an axis get no bound from the
        // rule above; never let such an axis shrink below one screen pixel.
        const float one_pixel = 1.0f / static_cast<float>(std::min(iw, ih));
        if (s < one_pixel) s = one_pixel;
    }
    const bool from_fit = scale_ == 0;
    const int sx = scroll_x(), sy = scroll_y();
    const int old_w = displayed_w, old_h = displayed_h;
    // The viewport the old position was taken in (the fit mode shows no scrollbars).
    const int old_vw = shown_viewport_w(), old_vh = shown_viewport_h();
    const bool same = s == scale_;
    scale_ = s;
    show_scrollbars(s != 0);
    redraw();
    if (!img) return;

    const int vw = viewport_w(), vh = viewport_h();
    int nx = 0, ny = 0;
    if (s == 0) {
        fit_to_viewport();
    } else {
        displayed_w = std::max(1, static_cast<int>(static_cast<float>(image_->w()) * s));
        displayed_h = std::max(1, static_cast<int>(static_cast<float>(image_->h()) * s));
        if (same) {
            // The same scale again (a refresh): the position stays as it is.
            nx = sx;
            ny = sy;
        } else {
            nx = zoomed_position(centre_point(sx, old_w, old_vw), old_w, displayed_w, vw, from_fit);
            ny = zoomed_position(centre_point(sy, old_h, old_vh), old_h, displayed_h, vh, from_fit);
        }
    }
    update_steps();
    set_scrollbar(hscrollbar, clamp_position(nx, displayed_w, vw), vw, displayed_w);
    set_scrollbar(vscrollbar, clamp_position(ny, displayed_h, vh), vh, displayed_h);
}

void Fl_Image_Display::resize(int X, int Y, int W, int H) {
    Fl_Widget::resize(X, Y, W, H);
    hscrollbar->resize(X, Y + H - bar, W - bar, bar);
    vscrollbar->resize(X + W - bar, Y, bar, H - bar);
    if (fit_mode() && has_image()) {
        fit_to_viewport();
        update_steps();
    }
    update_scrollbars();
    redraw();
}

void Fl_Image_Display::update_scrollbars() {
    if (!has_image()) {
        hscrollbar->value(0, 1, 0, 1);
        vscrollbar->value(0, 1, 0, 1);
        return;
    }
    const int vw = viewport_w(), vh = viewport_h();
    set_scrollbar(hscrollbar, clamp_position(scroll_x(), displayed_w, vw), vw, displayed_w);
    set_scrollbar(vscrollbar, clamp_position(scroll_y(), displayed_h, vh), vh, displayed_h);
}

void Fl_Image_Display::scroll_to(int px, int py) {
    // The same viewport as everywhere else, so that a drag can neither stop
    // short of the image's edge nor produce a negative position.
    const int vw = viewport_w(), vh = viewport_h();
    hscrollbar->value(clamp_position(px, displayed_w, vw), vw, 0, displayed_w);
    vscrollbar->value(clamp_position(py, displayed_h, vh), vh, 0, displayed_h);
    damage(FL_DAMAGE_SCROLL);
}

void Fl_Image_Display::scrollbar_cb(Fl_Widget*, void* view) {
    static_cast<Fl_Image_Display*>(view)->damage(FL_DAMAGE_SCROLL);
}

void Fl_Image_Display::update_pointer_image_position() {
    if (!has_image()) return;
    const int mx = Fl::event_x() - x() - Fl::box_dx(box());
    const int my = Fl::event_y() - y() - Fl::box_dy(box());
    pointer_image_x = image_coordinate(mx, displayed_w, shown_viewport_w(), scroll_x(), image_->w());
    pointer_image_y = image_coordinate(my, displayed_h, shown_viewport_h(), scroll_y(), image_->h());
}

void Fl_Image_Display::draw() {
    const Fl_Boxtype b = box();
    const int X = x() + Fl::box_dx(b), Y = y() + Fl::box_dy(b);
    int W = w() - Fl::box_dw(b), H = h() - Fl::box_dh(b);
    const bool fit = fit_mode();
    show_scrollbars(!fit);
    if (!fit) {
        W -= bar;
        H -= bar;
    }
    // Only the image moved: repaint inside the viewport, leave frame and corner alone.
    const bool scroll_only = (damage() & FL_DAMAGE_SCROLL) && !(damage() & FL_DAMAGE_ALL);

    if (scroll_only) fl_push_clip(X, Y, W, H);
    if (fit)
        draw_box();
    else
        draw_box(b, x(), y(), w() - bar, h() - bar, color());
    if (scroll_only) {
        fl_pop_clip();
    } else if (!fit) {
        fl_color(FL_GRAY);
        fl_rectf(x() + w() - bar, y() + h() - bar, bar, bar);
    }

    const int depth = has_image() ? image_->d() : 0;
    if ((depth == 1 || depth == 3) && displayed_w > 0 && displayed_h > 0 && image_->count() > 0 &&
        image_->data() && image_->data()[0]) {
        fl_push_clip(X, Y, W, H);
        const int left = displayed_w <= W ? (W - displayed_w) / 2 : 0;
        const int top = displayed_h <= H ? (H - displayed_h) / 2 : 0;
        update_steps();
        fl_draw_image(draw_image_line, this, X + left, Y + top, std::min(displayed_w, W),
                      std::min(displayed_h, H), depth);
        fl_pop_clip();
    }

    draw_label(X, Y, W, H - 2 * labelsize());

    if (!fit) {
        if (scroll_only) {
            update_child(*hscrollbar);
            update_child(*vscrollbar);
        } else {
            draw_child(*hscrollbar);
            draw_child(*vscrollbar);
        }
    }
}

void Fl_Image_Display::draw_image_line(void* v, int x, int y, int n, unsigned char* buf) {
    const Fl_Image_Display* view = static_cast<const Fl_Image_Display*>(v);
    const Fl_Image* img = view->image_;
    if (n <= 0 || !view->has_image() || img->count() < 1 || !img->data() || !img->data()[0]) return;
    const int d = img->d();
    if (d != 1 && d != 3) return;
    const int iw = img->w(), ih = img->h();
    const int dw = view->displayed_w, dh = view->displayed_h;
    if (dw <= 0 || dh <= 0) return;

    // Output column and row in the whole displayed image.
    long long col = x, row = y;
    if (dw > view->viewport_w()) col += view->scroll_x();
    if (dh > view->viewport_h()) row += view->scroll_y();
    col = std::clamp<long long>(col, 0, dw - 1);
    row = std::clamp<long long>(row, 0, dh - 1);

    int q = view->step_x, rem = view->step_x_remainder;
    if (rem < 0 || rem >= dw || static_cast<long long>(q) * dw + rem != iw) {
        q = iw / dw; // stale steps (image or size changed since the last draw)
        rem = iw % dw;
    }
    const long long r = row * ih / dh;
    const int c0 = static_cast<int>(col * iw / dw);
    const int a0 = static_cast<int>(col * rem % dw);
    const std::ptrdiff_t line = img->ld() > 0 ? img->ld() : static_cast<std::ptrdiff_t>(iw) * d;
    const unsigned char* src = reinterpret_cast<const unsigned char*>(img->data()[0]) + r * line;

    // Never step past the displayed width (and so past the source row).
    const int count = static_cast<int>(std::min<long long>(n, dw - col));
    if (d == 3)
        resample_line<3>(src, c0, a0, q, rem, dw, count, buf);
    else
        resample_line<1>(src, c0, a0, q, rem, dw, count, buf);
    for (int k = count; k < n; ++k)
        for (int b = 0; b < d; ++b)
            buf[k * d + b] = buf[(count - 1) * d + b];
}

void Fl_Image_Display::zoom(float factor) {
    if (!has_image()) return;
    scale(effective_scale() * factor);
}

void Fl_Image_Display::fit() {
    if (!has_image()) return;
    scale(0);
}

bool Fl_Image_Display::event_image_position(int* image_x, int* image_y) const {
    const int mx = Fl::event_x() - x() - Fl::box_dx(box());
    const int my = Fl::event_y() - y() - Fl::box_dy(box());
    const int vw = shown_viewport_w(), vh = shown_viewport_h();
    const int sx = scroll_x(), sy = scroll_y();
    int u, v;
    bool inside_x, inside_y;
    if (vw > displayed_w) {
        const int ox = (vw - displayed_w) / 2;
        u = mx - ox;
        inside_x = ox <= mx && mx < ox + displayed_w;
    } else {
        u = mx + sx;
        inside_x = sx <= u && u < sx + vw;
    }
    if (vh > displayed_h) {
        const int oy = (vh - displayed_h) / 2;
        v = my - oy;
        inside_y = oy <= my && my < oy + displayed_h;
    } else {
        v = my + sy;
        inside_y = sy <= v && v < sy + vh;
    }
    const float s = effective_scale();
    const float inverse = s > 0 ? 1.0f / s : 0.0f;
    *image_x = static_cast<int>(static_cast<float>(u) * inverse);
    *image_y = static_cast<int>(static_cast<float>(v) * inverse);
    return inside_x && inside_y;
}

void Fl_Image_Display::pointer_motion() {
    int image_x = 0, image_y = 0;
    pointer_inside = event_image_position(&image_x, &image_y);

    if (!cross_cursor && pointer_inside) {
        cross_cursor = true;
        fl_cursor(FL_CURSOR_CROSS, FL_BLACK, FL_WHITE);
    } else if (cross_cursor && !pointer_inside) {
        cross_cursor = false;
        fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
    }

    if (mouse_callback_enabled && mouse_callback && effective_scale() > 0) mouse_callback(image_x, image_y);
}

int Fl_Image_Display::handle(int event) {
    if (!has_image()) return Fl_Group::handle(event);
    switch (event) {
    case FL_PUSH:
        // The scrollbar strips belong to the scrollbars, also while they are
        // hidden or inactive, so a drag starting there never pans.
        if (Fl::event_x() >= x() + w() - bar || Fl::event_y() >= y() + h() - bar)
            return Fl_Group::handle(event);
        update_pointer_image_position();
        press_image_x = pointer_image_x;
        press_image_y = pointer_image_y;
        drag_root_x = Fl::event_x_root();
        drag_root_y = Fl::event_y_root();
        press_x = Fl::event_x();
        press_y = Fl::event_y();
        {
            // The receiver hears of the pixel under the press itself, so what a
            // click takes is what lies under it, however the pointer got there.
            int image_x = 0, image_y = 0;
            press_inside = event_image_position(&image_x, &image_y);
            if (press_inside && mouse_callback_enabled && mouse_callback && effective_scale() > 0)
                mouse_callback(image_x, image_y);
        }
        return 1;
    case FL_DRAG:
        if (mouse_mode == MODE_PICK) {
            if (window() && window()->shown()) {
                window()->make_current();
                fl_overlay_rect(press_x, press_y, Fl::event_x() - press_x, Fl::event_y() - press_y);
            }
        } else {
            scroll_to(scroll_x() + drag_root_x - Fl::event_x_root(),
                      scroll_y() + drag_root_y - Fl::event_y_root());
        }
        drag_root_x = Fl::event_x_root();
        drag_root_y = Fl::event_y_root();
        update_pointer_image_position();
        return 1;
    case FL_RELEASE:
        update_pointer_image_position();
        if (mouse_mode == MODE_PICK) {
            if (window() && window()->shown()) {
                window()->make_current();
                fl_overlay_clear();
            }
            // A press beside the image picks nothing; the pick stays armed.
            if (press_inside) do_callback();
        }
        return 1;
    case FL_MOVE:
        pointer_motion();
        return 1;
    case FL_LEAVE:
        fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
        cross_cursor = false;
        pointer_inside = false;
        return 1;
    case FL_MOUSEWHEEL:
        // A sideways wheel (dy 0) is not a zoom; the scrollbars may take it.
        if (Fl::event_dy() == 0) return Fl_Group::handle(event);
        scale(Fl::event_dy() > 0 ? effective_scale() * 2 : effective_scale() / 2);
        return 1;
    case FL_SHORTCUT: {
        const int key = Fl::event_key();
        // "+" and "-" of the keypad and of the main keyboard, where "+" may
        // need Shift ("=" then counts as "+" as well); not with Ctrl or Alt.
        const bool plain = !Fl::event_state(FL_CTRL | FL_ALT | FL_META);
        const char* typed = Fl::event_text();
        const bool typed_plus = typed && typed[0] == '+' && typed[1] == 0;
        if (key == FL_KP + '+' || (plain && (key == '=' || key == '+' || typed_plus))) {
            scale(effective_scale() * 2);
            return 1;
        }
        if (key == FL_KP + '-' || (plain && key == '-')) {
            scale(effective_scale() * 0.5f);
            return 1;
        }
        if ((key == ' ' || key == FL_BackSpace) && !Fl::event_state(FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) {
            do_callback();
            return 1;
        }
        return Fl_Group::handle(event);
    }
    default:
        return Fl_Group::handle(event);
    }
}
