// Fl_Image_Display in a real window: zoom rule, scrolling, pointer mapping,
// event handling and the line resampler.
#include "render/image_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The last report of the mouse callback. SetUp clears the count but not the position, so mouse_x
// and mouse_y mean something only after a report in the same test.
int mouse_calls = 0;
int mouse_x = 0, mouse_y = 0;

void record_mouse(int x, int y) {
    ++mouse_calls;
    mouse_x = x;
    mouse_y = y;
}

void count_callback(Fl_Widget*, void* counter) {
    ++*static_cast<int*>(counter);
}

// Pixel bytes that identify their position: column, row, and a mix of both.
unsigned char pattern(int col, int row, int channel) {
    // The casts wrap modulo 256. Since 7 and 5 are odd, channel 0 tells 256 columns apart and
    // channel 1 tells 256 rows apart, enough for the 150 x 90 image of the sampling test. The mix
    // can repeat: column 11 of row 0 and column 0 of row 3 both give 33.
    switch (channel) {
    case 0:
        return static_cast<unsigned char>(col * 7 + 3);
    case 1:
        return static_cast<unsigned char>(row * 5 + 1);
    default:
        return static_cast<unsigned char>(col * 3 + row * 11);
    }
}

// An image that owns an exactly sized pixel buffer, so reading past it is caught by the sanitizer.
std::unique_ptr<Fl_RGB_Image> make_image(int w, int h, int d = 3) {
    auto* data = new unsigned char[static_cast<size_t>(w) * h * d];
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            for (int c = 0; c < d; ++c)
                data[(static_cast<size_t>(row) * w + col) * d + c] = pattern(col, row, d == 1 ? 2 : c);
    auto image = std::make_unique<Fl_RGB_Image>(data, w, h, d);
    // Hands the buffer to the image, which then frees it with delete[]; without this flag the
    // image would merely refer to it and the buffer would leak.
    image->alloc_array = 1;
    return image;
}

// Tests feed events to the view by setting FLTK's static event fields and calling handle()
// directly, so the outcome does not depend on a real mouse or keyboard. The usual order is
// make_view, then show or use for an image, then pointer or key.
class ImageViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fill_display_gamma(); }

    void SetUp() override {
        // These fields are global and would otherwise carry a modifier, wheel step or key from one
        // test into the next.
        mouse_calls = 0;
        Fl::e_state = 0;
        Fl::e_dy = 0;
        Fl::e_keysym = 0;
    }

    // A window holding one view whose viewport (outside fit mode) is vw x vh.
    void make_view(int vw = 600, int vh = 300) {
        // The widget must be larger than the wanted viewport by its frame and one scrollbar in
        // each direction. The assertions below confirm that the view does the same sum, since the
        // positions expected in the tests rest on it.
        const int w = vw + Fl::box_dw(FL_DOWN_BOX) + Fl_Image_Display::SCROLLBAR_SIZE;
        const int h = vh + Fl::box_dh(FL_DOWN_BOX) + Fl_Image_Display::SCROLLBAR_SIZE;
        window = std::make_unique<Fl_Double_Window>(w, h, "view test");
        view = new Fl_Image_Display(0, 0, w, h);
        window->end();
        ASSERT_EQ(view->viewport_w(), vw);
        ASSERT_EQ(view->viewport_h(), vh);
    }

    // The view only refers to its image: the old one is freed after the view has let go of it.
    void use(std::unique_ptr<Fl_RGB_Image> next) {
        view->image(next.get());
        image = std::move(next);
    }

    void show(int w, int h, float s) {
        use(make_image(w, h));
        view->scale(s);
    }

    // Places the pointer at (mx, my) relative to the inside of the view's frame.
    void pointer(int mx, int my) {
        Fl::e_x = view->x() + Fl::box_dx(view->box()) + mx;
        Fl::e_y = view->y() + Fl::box_dy(view->box()) + my;
        // As if the window stood at (500, 400) on the screen. The offset is constant, so the
        // distance between two events is the same in window and in screen coordinates.
        Fl::e_x_root = Fl::e_x + 500;
        Fl::e_y_root = Fl::e_y + 400;
    }

    // Returns what handle() returns: 1 if the view took the key, 0 if it left it to others.
    // Fl::e_text is not touched, so a test that needs the typed text sets it itself.
    int key(int keysym, int state = 0) {
        Fl::e_keysym = keysym;
        Fl::e_state = state;
        return view->handle(FL_SHORTCUT);
    }

    void draw_now() {
        window->show();
        // Marks the whole window for drawing, so that the following check and flush run the view's
        // drawing code even if nothing has changed.
        window->redraw();
        Fl::check();
        Fl::flush();
    }

    // Declared first so that it outlives the window: closing the window still sends the view events.
    std::unique_ptr<Fl_RGB_Image> image;
    std::unique_ptr<Fl_Double_Window> window;
    // Owned by the window, as it is created while the window is the current group.
    Fl_Image_Display* view = nullptr;
};

TEST_F(ImageViewTest, ConstructionAndResizePlaceTheScrollbarsAlongTheEdges) {
    make_view();
    EXPECT_EQ(view->children(), 2);
    EXPECT_FLOAT_EQ(view->scale(), 0.0f);
    EXPECT_EQ(view->box(), FL_DOWN_BOX);
    // The scrollbars are 17 pixels thick and leave the corner free: the horizontal one starts at y
    // = 20 + 200 - 17 = 203 and is 300 - 17 = 283 wide, the vertical one starts at x = 10 + 300 -
    // 17 = 293.
    view->resize(10, 20, 300, 200);
    EXPECT_EQ(view->hscrollbar->x(), 10);
    EXPECT_EQ(view->hscrollbar->y(), 203);
    EXPECT_EQ(view->hscrollbar->w(), 283);
    EXPECT_EQ(view->hscrollbar->h(), 17);
    EXPECT_EQ(view->vscrollbar->x(), 293);
    EXPECT_EQ(view->vscrollbar->y(), 20);
    EXPECT_EQ(view->vscrollbar->w(), 17);
    EXPECT_EQ(view->vscrollbar->h(), 183);
}

// Scale is capped at 8, and a side longer than 32 pixels may not shrink below 32 on the screen.
// For 1000 x 500 at 0.01 the width asks for 0.032 and the height for 0.064; the larger wins and
// gives 64 x 32. The negative request ends in fit mode, where min(600/300, 300/200) = 1.5 gives
// 450 x 300.
TEST_F(ImageViewTest, ScaleRuleCapsZoomAndKeepsAMinimumDisplayedSize) {
    struct Case {
        int w, h;
        float requested, stored;
        int displayed_w, displayed_h;
    } cases[] = {
        {100, 100, 100.0f, 8.0f, 800, 800},
        {1000, 500, 0.01f, 32.0f / 500, 64, 32}, // width bound first, then the height bound
        {20, 20, 0.1f, 0.1f, 2, 2},              // 32 pixels or less: no 32-pixel bound
        {20, 20, 0.01f, 1.0f / 20, 1, 1},        // but never below one screen pixel
        {1000, 1, 0.01f, 1.0f, 1000, 1},         // thin images keep their one-pixel axis
        {300, 200, -2.0f, 0.0f, 450, 300},       // nonsense scale falls back to fit mode
    };
    make_view(600, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.requested);
        show(c.w, c.h, c.requested);
        EXPECT_FLOAT_EQ(view->scale(), c.stored);
        EXPECT_EQ(view->displayed_w, c.displayed_w);
        EXPECT_EQ(view->displayed_h, c.displayed_h);
    }
}

TEST_F(ImageViewTest, FitModeFollowsTheWidgetSizeOnlyInFitMode) {
    make_view(600, 300);
    show(300, 100, 0);
    EXPECT_EQ(view->displayed_w, 600);
    EXPECT_EQ(view->displayed_h, 200);
    EXPECT_FALSE(view->hscrollbar->visible());
    // The viewport shrinks to 300 x 300, so the fit factor drops from 2 to 1. After scale(1.0f)
    // below, a wider widget leaves the displayed size alone.
    view->size(view->w() - 300, view->h());
    EXPECT_EQ(view->displayed_w, 300);
    EXPECT_EQ(view->displayed_h, 100);

    view->scale(1.0f);
    EXPECT_TRUE(view->hscrollbar->visible());
    view->size(view->w() + 100, view->h());
    EXPECT_EQ(view->displayed_w, 300);
}

TEST_F(ImageViewTest, ZoomingOutSmallImagesNeverReachesAnEmptyDisplay) {
    make_view(100, 80);
    const int sizes[][2] = {{20, 20}, {1, 1}, {3, 40}, {1000, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        show(size[0], size[1], 1.0f);
        // Eighty zoom steps in total, far more than it takes to reach the lower bound. The scale
        // must stay above 0 because a stored 0 means fit mode, which would make the image jump
        // back to a large size.
        for (int i = 0; i < 40; ++i) {
            key(FL_KP + '-');
            Fl::e_dy = -1;
            view->handle(FL_MOUSEWHEEL);
        }
        EXPECT_GT(view->scale(), 0.0f);
        EXPECT_GE(view->displayed_w, 1);
        EXPECT_GE(view->displayed_h, 1);
        view->mouse_callback_enabled = true;
        view->set_mouse_callback(record_mouse);
        // Pointer mapping and drawing are run at the smallest display, where a displayed size
        // rounded down to 0 would do harm.
        pointer(10, 10);
        view->handle(FL_MOVE);
        view->handle(FL_PUSH);
        view->handle(FL_RELEASE);
        draw_now();
    }
    // Fit mode in a widget too small for any viewport.
    view->scale(0);
    // Ten pixels are less than the 17 of a scrollbar, so nothing is left for the viewport and the
    // displayed size has to come from its lower bound of one pixel.
    view->size(10, 10);
    EXPECT_GE(view->displayed_w, 1);
    EXPECT_GE(view->displayed_h, 1);
    draw_now();
}

TEST_F(ImageViewTest, KeypadAndWheelZoomInAndOut) {
    make_view();
    show(100, 100, 1.0f);
    // Each step doubles the scale, and the fourth stays at the cap of 8.
    const float expected[] = {2, 4, 8, 8};
    for (float e : expected) {
        EXPECT_EQ(key(FL_KP + '+'), 1);
        EXPECT_FLOAT_EQ(view->scale(), e);
    }
    key(FL_KP + '-');
    EXPECT_FLOAT_EQ(view->scale(), 4);

    pointer(10, 10);
    Fl::e_dy = 1; // toward the user
    EXPECT_EQ(view->handle(FL_MOUSEWHEEL), 1);
    EXPECT_FLOAT_EQ(view->scale(), 8);
    Fl::e_dy = -1;
    view->handle(FL_MOUSEWHEEL);
    EXPECT_FLOAT_EQ(view->scale(), 4);
    Fl::e_dy = 0; // sideways: not a zoom
    view->handle(FL_MOUSEWHEEL);
    EXPECT_FLOAT_EQ(view->scale(), 4);
}

TEST_F(ImageViewTest, PointerImagePositionIsClampedToTheCentredImage) {
    make_view(600, 300);
    show(100, 50, 1.0f); // left offset (600 - 100) / 2 = 250
    // Pairs of pointer x and expected image x. The upper limit is the image width itself, not the
    // last column: 349 maps to 99, while 350 and beyond map to 100. The y value is (150 - (300 -
    // 50) / 2) = 25 throughout.
    const int cases[][2] = {{250, 0}, {251, 1}, {349, 99}, {350, 100}, {500, 100}, {249, 0}, {-30, 0}};
    for (const auto& c : cases) {
        pointer(c[0], 150);
        view->update_pointer_image_position();
        EXPECT_EQ(view->pointer_image_x, c[1]) << "mx = " << c[0];
        EXPECT_EQ(view->pointer_image_y, 25);
    }
    // A scrolled image: the scroll position adds to the pointer.
    show(1000, 1000, 1.0f);
    view->scroll_to(200, 0);
    pointer(10, 0);
    view->update_pointer_image_position();
    EXPECT_EQ(view->pointer_image_x, 210);
    EXPECT_EQ(view->pointer_image_y, 0);
}

TEST_F(ImageViewTest, PointerMotionReportsImageCoordinatesAndTheCursorState) {
    make_view(600, 300);
    show(100, 50, 2.0f); // displayed 200 x 100, left edge at 200, top edge at 100
    view->set_mouse_callback(record_mouse);
    view->mouse_callback_enabled = true;

    // Three pixels right of and five below the image's corner, at 2:1: 3 / 2 = 1 and 5 / 2 = 2.
    // Unlike the stored pointer position, the reported one is not clamped, as the next move shows.
    pointer(203, 105);
    EXPECT_EQ(view->handle(FL_MOVE), 1);
    EXPECT_EQ(mouse_x, 1);
    EXPECT_EQ(mouse_y, 2);
    EXPECT_TRUE(view->pointer_inside);
    EXPECT_TRUE(view->cross_cursor);

    pointer(198, 105);
    view->handle(FL_MOVE);
    EXPECT_EQ(mouse_x, -1); // beside the image: passed on unchecked
    EXPECT_FALSE(view->pointer_inside);
    EXPECT_FALSE(view->cross_cursor);
    EXPECT_EQ(mouse_calls, 2);

    view->handle(FL_PUSH);
    view->handle(FL_DRAG); // motion with a button held is no pointer report
    view->handle(FL_RELEASE);
    EXPECT_EQ(mouse_calls, 2);

    view->mouse_callback_enabled = false;
    view->handle(FL_MOVE);
    EXPECT_EQ(mouse_calls, 2);
}

TEST_F(ImageViewTest, FitModeMapsThePointerOntoTheDrawnImage) {
    make_view(600, 300);
    show(50, 25, 0); // displayed 400 x 200 (8:1), drawn centred in the scrollbar-less area
    ASSERT_EQ(view->displayed_w, 400);
    // The fit factor is worked out from the viewport without the scrollbar strips, but the image
    // is centred in the full inside of the frame, because the scrollbars are hidden. The offset is
    // thus (617 - 400) / 2 = 108 and not 100. At 8:1 the pointer lands on 17 / 8 = 2 and 25 / 8 =
    // 3.
    const int left = (view->w() - Fl::box_dw(FL_DOWN_BOX) - 400) / 2;
    const int top = (view->h() - Fl::box_dh(FL_DOWN_BOX) - 200) / 2;
    view->set_mouse_callback(record_mouse);
    view->mouse_callback_enabled = true;
    pointer(left + 17, top + 25);
    view->handle(FL_MOVE);
    EXPECT_EQ(mouse_x, 2);
    EXPECT_EQ(mouse_y, 3);
    view->update_pointer_image_position();
    EXPECT_EQ(view->pointer_image_x, 2);
    EXPECT_EQ(view->pointer_image_y, 3);
}

TEST_F(ImageViewTest, SpaceAndBackSpaceRunTheCallbackOnlyWithoutModifiers) {
    make_view();
    show(100, 100, 1.0f);
    int calls = 0;
    view->callback(count_callback, &calls);
    struct Case {
        // The field taken is both the expected return value of handle() and the number of callback
        // runs.
        int keysym, state, taken;
    } cases[] = {
        {' ', 0, 1},        {FL_BackSpace, 0, 1},      {' ', FL_CTRL, 0},
        {' ', FL_SHIFT, 0}, {FL_BackSpace, FL_ALT, 0}, {FL_BackSpace, FL_META, 0},
        {'a', 0, 0},
    };
    for (const Case& c : cases) {
        const int before = calls;
        EXPECT_EQ(key(c.keysym, c.state), c.taken) << c.keysym << " state " << c.state;
        EXPECT_EQ(calls - before, c.taken);
    }
    EXPECT_FLOAT_EQ(view->scale(), 1.0f);
}

TEST_F(ImageViewTest, WithoutAnImageClicksWheelAndKeysChangeNothing) {
    make_view();
    view->scale(1.0f);
    int calls = 0;
    view->callback(count_callback, &calls);
    view->set_mouse_callback(record_mouse);
    view->mouse_callback_enabled = true;
    // Pick mode is the one in which a release runs the callback, so a count of 0 shows that the
    // missing image is what holds it back.
    view->mouse_mode = Fl_Image_Display::MODE_PICK;
    pointer(50, 50);
    view->handle(FL_PUSH);
    view->handle(FL_DRAG);
    view->handle(FL_RELEASE);
    view->handle(FL_MOVE);
    Fl::e_dy = 1;
    view->handle(FL_MOUSEWHEEL);
    key(FL_KP + '+');
    key(FL_KP + '-');
    EXPECT_FLOAT_EQ(view->scale(), 1.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(mouse_calls, 0);
    draw_now();
}

TEST_F(ImageViewTest, ZoomKeepsTheImagePointAtTheViewportCentre) {
    make_view(600, 300);
    show(1000, 1000, 1.0f);
    view->scroll_to(123, 77);
    view->scale(1.0f); // same scale: position untouched
    EXPECT_EQ(view->scroll_x(), 123);
    EXPECT_EQ(view->scroll_y(), 77);

    // The viewport's centre, which shows image point (123 + 300, 77 + 150) = (423, 227) at 1:1.
    // The tolerance of 2 below allows for whole-pixel scroll positions and the integer mapping
    // back to the image.
    pointer(300, 150);
    view->update_pointer_image_position();
    const int cx = view->pointer_image_x, cy = view->pointer_image_y;
    for (float s : {2.0f, 4.0f, 1.5f}) {
        view->scale(s);
        view->update_pointer_image_position();
        EXPECT_NEAR(view->pointer_image_x, cx, 2) << s;
        EXPECT_NEAR(view->pointer_image_y, cy, 2) << s;
    }
}

// An image smaller than the viewport is centred; zooming it in keeps its
// centre point at the viewport's centre, and so does zooming back out, and
// the keys of the main keyboard zoom as the keypad's do.
TEST_F(ImageViewTest, ZoomingASmallImageInKeepsItsCentreAtTheViewportCentre) {
    make_view(600, 300);
    show(100, 60, 1.0f);
    const auto image_point_at_centre = [&] {
        pointer(300, 150);
        view->update_pointer_image_position();
        return std::pair<int, int>(view->pointer_image_x, view->pointer_image_y);
    };
    ASSERT_EQ(image_point_at_centre(), (std::pair<int, int>(50, 30)));
    // The scales are the expected results, in order. At 4 the image is 400 x 240 and still centred
    // in the viewport; at 8 it is 800 x 480 and has to scroll. The sequence thus crosses between
    // the two kinds of placement in both directions.
    const struct {
        int keysym, state;
        const char* text;
        float scale;
    } keys[] = {
        {FL_KP + '+', 0, "+", 2}, {'+', FL_SHIFT, "+", 4},  {'=', 0, "=", 8},
        {'-', 0, "-", 4},         {FL_KP + '-', 0, "-", 2},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.scale);
        Fl::e_text = const_cast<char*>(k.text);
        EXPECT_EQ(key(k.keysym, k.state), 1);
        EXPECT_FLOAT_EQ(view->scale(), k.scale);
        const auto [x, y] = image_point_at_centre();
        EXPECT_NEAR(x, 50, 1);
        EXPECT_NEAR(y, 30, 1);
    }
    // The text pointer is global and key() does not set it, so the last key's text is cleared
    // here.
    Fl::e_text = const_cast<char*>("");
    // With Ctrl held the keys are not the view's.
    EXPECT_EQ(key('-', FL_CTRL), 0);
}

// Fit shows the whole image, enlarged up to 8:1: a wide board across the
// view, a narrow strip filling its width.
TEST_F(ImageViewTest, FitShowsTheWholeImageAndFillsTheView) {
    make_view(600, 300);
    const struct {
        // The smaller of the two ratios decides, up to 8: 3000 x 2000 takes 300/2000 = 0.15, 100 x
        // 10 takes 600/100 = 6, and 10 x 10 would take 30 but is held at 8.
        int w, h, displayed_w, displayed_h;
    } cases[] = {{3000, 2000, 450, 300}, {100, 10, 600, 60}, {10, 10, 80, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        show(c.w, c.h, 1.0f);
        view->fit();
        EXPECT_EQ(view->scale(), 0.0f);
        EXPECT_EQ(view->displayed_w, c.displayed_w);
        EXPECT_EQ(view->displayed_h, c.displayed_h);
    }
}

TEST_F(ImageViewTest, ScrollingStaysWithinTheImage) {
    make_view(600, 300);
    show(602, 1000, 1.0f); // just 2 pixels wider than the viewport
    // The scroll range runs from 0 to the displayed size less the viewport, here 602 - 600 = 2
    // across and 1000 - 300 = 700 down. Requests outside it are clamped.
    view->scroll_to(50, -7);
    EXPECT_EQ(view->scroll_x(), 2);
    EXPECT_EQ(view->scroll_y(), 0);
    view->scroll_to(-1, 5000);
    EXPECT_EQ(view->scroll_x(), 0);
    EXPECT_EQ(view->scroll_y(), 700);

    show(100, 100, 1.0f); // smaller than the viewport: no scrolling at all
    view->scroll_to(40, 40);
    EXPECT_EQ(view->scroll_x(), 0);
    EXPECT_EQ(view->scroll_y(), 0);
    EXPECT_FALSE(view->hscrollbar->active());
}

TEST_F(ImageViewTest, DraggingInNavigateModePansWithThePointer) {
    make_view(600, 300);
    show(1000, 1000, 1.0f); // starts centred: (400 / 2, 700 / 2)
    ASSERT_EQ(view->scroll_x(), 200);
    ASSERT_EQ(view->scroll_y(), 350);
    pointer(100, 100);
    EXPECT_EQ(view->handle(FL_PUSH), 1);
    // The image follows the pointer, so the scroll position moves the opposite way: 10 pixels left
    // and 5 up turn (200, 350) into (210, 355). The later drag far outside the view stops at the
    // ends of the range, 1000 - 600 = 400 and 0.
    pointer(90, 95);
    EXPECT_EQ(view->handle(FL_DRAG), 1);
    EXPECT_EQ(view->scroll_x(), 210);
    EXPECT_EQ(view->scroll_y(), 355);
    EXPECT_TRUE(view->damage() & FL_DAMAGE_SCROLL);
    pointer(-2000, 2000);
    view->handle(FL_DRAG);
    EXPECT_EQ(view->scroll_x(), 400);
    EXPECT_EQ(view->scroll_y(), 0);
}

TEST_F(ImageViewTest, ReleaseRunsTheCallbackOnlyInPickMode) {
    make_view(600, 300);
    show(100, 50, 1.0f);
    window->show();
    Fl::check();
    int calls = 0;
    view->callback(count_callback, &calls);
    for (int mode : {Fl_Image_Display::MODE_NAVIGATE, Fl_Image_Display::MODE_PICK}) {
        view->mouse_mode = mode;
        // The image's corner lies at (250, 125), so the press falls on image point (10, 5) and the
        // release at (280, 140) on (30, 15). Both modes get the same gesture, and the single call
        // counted afterwards comes from pick mode.
        pointer(260, 130);
        view->handle(FL_PUSH);
        pointer(280, 140);
        view->handle(FL_DRAG);
        view->handle(FL_RELEASE);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view->press_image_x, 10);
    EXPECT_EQ(view->press_image_y, 5);
    EXPECT_EQ(view->pointer_image_x, 30);
    EXPECT_EQ(view->pointer_image_y, 15);
}

TEST_F(ImageViewTest, LinesMatchNearestNeighbourSamplingAtEveryScrollPosition) {
    // The viewport is smaller than the image at 1:1 and larger than it at 0.3 and 0.5, so the
    // scales cover both scrolled and unscrolled lines.
    make_view(99, 79);
    for (int depth : {3, 1}) {
        use(make_image(150, 90, depth));
        for (float s : {0.3f, 0.5f, 1.0f, 1.7f, 2.0f, 8.0f}) {
            view->scale(s);
            const int dw = view->displayed_w, dh = view->displayed_h;
            const int vw = view->viewport_w(), vh = view->viewport_h();
            const int shown_w = std::min(dw, vw), shown_h = std::min(dh, vh);
            // The last position lies beyond the range and is clamped, which tests the far right
            // and bottom edges.
            const int positions[][2] = {{0, 0}, {dw / 3, dh / 2}, {dw, dh}};
            for (const auto& p : positions) {
                view->scroll_to(p[0], p[1]);
                const int sx = dw > vw ? view->scroll_x() : 0, sy = dh > vh ? view->scroll_y() : 0;
                for (int x0 : {0, 7}) {
                    if (x0 >= shown_w) continue;
                    const int n = shown_w - x0;
                    // Sized to exactly the requested pixels, so writing past the end of a line
                    // shows up under a memory checker.
                    std::vector<unsigned char> line(static_cast<size_t>(n) * depth);
                    for (int y = 0; y < shown_h; ++y) {
                        Fl_Image_Display::draw_image_line(view, x0, y, n, line.data());
                        // Nearest-neighbour sampling in integers, rounding down: at scale 2 the 90
                        // rows are shown as 180, and displayed row 101 comes from 101 * 90 / 180 =
                        // 50. The column below is found the same way, with x0 added so that a line
                        // may start partway in.
                        const int row = (y + sy) * 90 / dh;
                        for (int k = 0; k < n; ++k) {
                            const int col = (x0 + k + sx) * 150 / dw;
                            for (int c = 0; c < depth; ++c) {
                                const unsigned char want =
                                    display_gamma[pattern(col, row, depth == 1 ? 2 : c)];
                                ASSERT_EQ(line[static_cast<size_t>(k) * depth + c], want)
                                    << "depth " << depth << " scale " << s << " scroll " << sx << "," << sy
                                    << " x0 " << x0 << " y " << y << " k " << k;
                            }
                        }
                    }
                }
            }
        }
    }
    draw_now();
}

// With an identity table the drawn bytes equal the image's own. Filling it again after the suite's
// set-up must give the same table.
TEST_F(ImageViewTest, ChannelTableIsTheIdentity) {
    fill_display_gamma();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(display_gamma[i], i);
}

} // namespace
