// "Mark source pad" and "Mark sink pad" on the Input page, driven through the
// real input view: the preview, its replacement, Apply and Undo.
#include "window_setup.h"

#include "imaging/image_file.h"
#include "render/image_loading.h"
#include "render/image_view.h"
#include "support/capture_log.h"
#include "support/test_images.h"
#include "ui/commands.h"
#include "ui/windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using test_images::Rgb;

class PadMarking : public ::testing::Test {
  protected:
    static constexpr int width = 24, height = 10, zoom = 8;

    // A red 5 x 5 pad (columns 1-5, rows 2-6) and a red trace on row 4 from
    // it to column 22, on black.
    static Rgb layer(int x, int y) {
        const bool red = (x >= 1 && x <= 5 && y >= 2 && y <= 6) || (y == 4 && x >= 6 && x <= 22);
        return red ? test_images::copper_rgb : test_images::fr4_rgb;
    }

    void SetUp() override {
        build_complete_user_interface();
        forget_pad_marks();
        char dir_template[] = "/tmp/tavelin-pads-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        path_ = dir_ + "/layer.bmp";
        test_images::write_bmp(path_, width, height, layer);
        CaptureLog capture;
        ASSERT_EQ(load_input_image(path_.c_str(), input_image, window_state), ImageLoaded);
        input_view->image(make_input_picture(input_image));
        input_view->scale(zoom);
        input_view->set_mouse_callback(record_pointer_color);
        input_view->mouse_callback_enabled = true;
        // As after an image was opened and checked.
        check_button->activate();
        analyze_button->activate();
        mark_radius_input->value(3);
    }

    void TearDown() override {
        forget_pad_marks();
        input_view->image(nullptr);
        input_view->mouse_callback_enabled = false;
        input_view->mouse_mode = Fl_Image_Display::MODE_NAVIGATE;
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }

    static void click_pixel(int x, int y) {
        const int left = (input_view->viewport_w() - input_view->displayed_w) / 2;
        const int top = (input_view->viewport_h() - input_view->displayed_h) / 2;
        Fl::e_x = Fl::e_x_root = input_view->x() + Fl::box_dx(input_view->box()) + left + x * zoom + zoom / 2;
        Fl::e_y = Fl::e_y_root = input_view->y() + Fl::box_dy(input_view->box()) + top + y * zoom + zoom / 2;
        Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
        input_view->handle(FL_PUSH);
        input_view->handle(FL_RELEASE);
    }

    static Rgb at(int x, int y) {
        const unsigned char* p = &input_image.pixels[3 * (static_cast<std::size_t>(y) * width + x)];
        return Rgb{p[0], p[1], p[2]};
    }

    static int count(Rgb colour) {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += at(x, y) == colour;
        return n;
    }

    std::string dir_, path_;
};

TEST_F(PadMarking, AClickPreviewsThePadWithinTheRadiusAndApplyKeepsIt) {
    ASSERT_EQ(input_view->displayed_w, width * zoom);
    mark_source_button->do_callback();
    EXPECT_EQ(mark_source_button->value(), 1);
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_PICK);
    EXPECT_FALSE(mark_apply_button->active());

    // The pad's 25 pixels (corners at 2.83 pixels) and the one trace pixel at 3.
    click_pixel(3, 4);
    EXPECT_EQ(count(test_images::source_rgb), 26);
    EXPECT_EQ(at(6, 4), test_images::source_rgb);
    EXPECT_EQ(at(7, 4), test_images::copper_rgb);
    EXPECT_EQ(at(1, 2), test_images::source_rgb);
    // A preview is not checked: Check waits for Apply or Undo.
    EXPECT_FALSE(check_button->active());
    EXPECT_TRUE(mark_apply_button->active());

    // Another click replaces the preview.
    click_pixel(20, 4);
    EXPECT_EQ(at(3, 4), test_images::copper_rgb);
    EXPECT_EQ(count(test_images::source_rgb), 6); // columns 17 to 22 of the trace
    // Undo takes the preview back.
    mark_undo_button->do_callback();
    EXPECT_EQ(count(test_images::source_rgb), 0);
    EXPECT_TRUE(check_button->active());

    click_pixel(3, 4);
    mark_apply_button->do_callback();
    EXPECT_EQ(count(test_images::source_rgb), 26);
    EXPECT_TRUE(check_button->active());
    EXPECT_FALSE(analyze_button->active()); // the earlier check no longer matches the image
    EXPECT_FALSE(mark_apply_button->active());
    EXPECT_TRUE(mark_undo_button->active());

    // The sink mode ends the source mode and marks in the sink colour.
    mark_sink_button->do_callback();
    EXPECT_EQ(mark_source_button->value(), 0);
    click_pixel(21, 4);
    mark_apply_button->do_callback();
    EXPECT_EQ(count(test_images::sink_rgb), 5); // columns 18 to 22
    EXPECT_EQ(count(test_images::source_rgb), 26);

    // Undo takes back the markings, last first.
    mark_undo_button->do_callback();
    EXPECT_EQ(count(test_images::sink_rgb), 0);
    EXPECT_EQ(count(test_images::source_rgb), 26);
    mark_undo_button->do_callback();
    EXPECT_EQ(count(test_images::source_rgb), 0);
    EXPECT_EQ(count(test_images::copper_rgb), 25 + 17);
    EXPECT_FALSE(mark_undo_button->active());
}

TEST_F(PadMarking, LeavingTheModeTakesBackThePreviewAndAPickStillTakesAColour) {
    mark_sink_button->do_callback();
    click_pixel(3, 4);
    EXPECT_EQ(count(test_images::sink_rgb), 26);
    mark_sink_button->do_callback(); // off again
    EXPECT_EQ(mark_sink_button->value(), 0);
    EXPECT_EQ(count(test_images::sink_rgb), 0);
    EXPECT_TRUE(check_button->active());
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_NAVIGATE);

    // A Pick button pressed during a marking mode takes its colour and leaves the mode on.
    mark_source_button->do_callback();
    pick_toggles[SlotSubstrate]->do_callback();
    click_pixel(3, 4);
    EXPECT_EQ(slot_swatch(SlotSubstrate)->color(), fl_rgb_color(255, 0, 0));
    EXPECT_EQ(count(test_images::source_rgb), 0);
    EXPECT_EQ(mark_source_button->value(), 1);
    click_pixel(3, 4);
    EXPECT_EQ(count(test_images::source_rgb), 26);
    // Put the substrate colour back for the other tests.
    slot_swatch(SlotSubstrate)->color(FL_BLACK);
}

} // namespace
