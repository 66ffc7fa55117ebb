// The material definition windows, typed colours, the Pick buttons, picking a
// colour from the input image, and the conductor presets and tooltips.
#include "window_setup.h"

#include "render/image_loading.h"
#include "render/image_view.h"
#include "support/capture_log.h"
#include "support/test_images.h"
#include "ui/commands.h"
#include "ui/material_windows.h"
#include "ui/presets.h"
#include "ui/windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Fixture for the tests that work on the shared, global widgets. SetUp itself resets just the Pick
// toggles and the mouse mode, so a test that changes a swatch or a chooser has to put it back at
// its end, as later expectations count on the starting values (the source, for one, is expected to
// be 0, 255, 0).
class MaterialWindows : public ::testing::Test {
protected:
    void SetUp() override {
        build_complete_user_interface();
        reset_pick_toggles();
        input_view->mouse_mode = Fl_Image_Display::MODE_NAVIGATE;
    }
};

// Types text into a value input the way its inner text field reports a keystroke.
void type_into(Fl_Value_Input* input, const char* typed) {
    // Setting the inner field's text runs no callback, so the second call is what makes FLTK parse
    // the text, store the number and run the value input's own callback. FLTK skips that callback
    // when the parsed number equals the stored one, so typing the value already there would test
    // nothing.
    input->input.value(typed);
    input->input.do_callback();
}

// Checks that the swatch colour and its three displays agree: the number held by each input, the
// text drawn in it, and the hex readout. The number and the text are compared separately because
// the text can go stale while the number is right. Components must be 0 to 255, which gives hex
// text such as 0x0c.
void expect_swatch(MaterialSlot slot, int r, int g, int b) {
    SCOPED_TRACE(slot);
    int rgb[3];
    swatch_rgb(slot_swatch(slot)->color(), rgb);
    EXPECT_EQ(rgb[0], r);
    EXPECT_EQ(rgb[1], g);
    EXPECT_EQ(rgb[2], b);
    const int wanted[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", wanted[c]);
        EXPECT_EQ(color_inputs[slot][c]->value(), wanted[c]);
        EXPECT_STREQ(color_inputs[slot][c]->input.value(), std::to_string(wanted[c]).c_str());
        EXPECT_STREQ(color_readouts[slot][c]->value(), hex);
    }
}

// Gives a slot a known colour without typing or picking. Colouring the swatch does not touch the
// inputs and readouts, hence the refresh, without which expect_swatch would compare old numbers.
void set_swatch(MaterialSlot slot, int r, int g, int b) {
    slot_swatch(slot)->color(swatch_color(r, g, b));
    refresh_color_readouts();
}

int pick_toggles_on() {
    int on = 0;
    // The comparison adds 0 or 1 per button, so the sum is a count whatever nonzero value a toggle
    // reports.
    for (Fl_Button* toggle : pick_toggles) on += toggle->value() != 0;
    return on;
}

// Looks through direct children only, not nested groups, and returns the first match, or null if
// there is none. Widgets without a label are passed over before strcmp, which must not be given
// null.
Fl_Widget* child_labelled(Fl_Group* group, const char* label) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* w = group->child(i);
        if (w->label() && std::strcmp(w->label(), label) == 0) return w;
    }
    return nullptr;
}

// A real click: press and release with the pointer over the widget.
void click(Fl_Widget* widget) {
    // The handlers read the pointer from FLTK's global event state, so it must be set before any
    // event is sent. An FLTK button changes on a push only if the pointer is inside it, and a
    // toggle settles its new value on the release, so both events are needed.
    Fl::e_x = Fl::e_x_root = widget->x() + widget->w() / 2;
    Fl::e_y = Fl::e_y_root = widget->y() + widget->h() / 2;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    widget->handle(FL_PUSH);
    widget->handle(FL_RELEASE);
}

TEST_F(MaterialWindows, WindowsHaveTheirTitlesSizesAndWidgets) {
    // Pins the layout of the five windows. Rows with fewer than four texts are filled up with null
    // pointers, which the loop below skips.
    const struct {
        Fl_Double_Window* window;
        const char* title;
        int w, h;
        const char* texts[4]; // headings, frames and unit boxes
    } windows[] = {
        {source_window, "Source Color", 209, 185, {"Current Source Definition"}},
        {sink_window, "Sink Color", 209, 208, {"Current Sink Definition"}},
        {substrate_window, "Substrate Color", 209, 221, {"Substrate Definition"}},
        {material1_window, "Material 1 Definition", 209, 202, {"Material 1 Definition", "MS/m"}},
        {materials_window,
         "Additional Materials",
         213,
         605,
         {"Conductivity in MS/m", "Material 2 Definition", "Material 3 Definition", "Material 4 Definition"}},
    };
    for (const auto& row : windows) {
        SCOPED_TRACE(row.title);
        EXPECT_STREQ(row.window->label(), row.title);
        EXPECT_EQ(row.window->w(), row.w);
        EXPECT_EQ(row.window->h(), row.h);
        for (const char* text : row.texts) {
            if (!text) continue;
            EXPECT_NE(child_labelled(row.window, text), nullptr) << text;
        }
        EXPECT_NE(child_labelled(row.window, "Dec"), nullptr);
        EXPECT_NE(child_labelled(row.window, "Hex"), nullptr);
    }

    // One row per material slot, with the expected positions of its inputs and hex readouts in
    // red, green, blue order. Materials 2 to 4 share one window, so their rows differ by height on
    // it.
    const struct {
        MaterialSlot slot;
        Fl_Double_Window* window;
        int input_x[3], input_y, readout_x[3], readout_y;
    } rows[] = {
        {SlotSource, source_window, {45, 90, 135}, 81, {45, 90, 135}, 111},
        {SlotSink, sink_window, {50, 95, 140}, 86, {50, 95, 140}, 116},
        {SlotSubstrate, substrate_window, {56, 101, 146}, 81, {56, 101, 146}, 111},
        {SlotMaterial1, material1_window, {50, 100, 150}, 71, {50, 100, 150}, 101},
        {SlotMaterial2, materials_window, {50, 100, 150}, 78, {51, 101, 149}, 106},
        {SlotMaterial3, materials_window, {51, 101, 149}, 268, {51, 101, 149}, 298},
        {SlotMaterial4, materials_window, {51, 100, 149}, 440, {51, 100, 149}, 470},
    };
    const char* const labels[3] = {"RED", "GREEN", "BLUE"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slot);
        for (int c = 0; c < 3; ++c) {
            Fl_Value_Input* input = color_inputs[row.slot][c];
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->window(), row.window);
            EXPECT_STREQ(input->label(), labels[c]);
            EXPECT_EQ(input->labelsize(), 12);
            EXPECT_EQ(input->x(), row.input_x[c]);
            EXPECT_EQ(input->y(), row.input_y);
            EXPECT_EQ(input->w(), 40);
            EXPECT_EQ(input->h(), 24);
            EXPECT_EQ(input->minimum(), 0);
            EXPECT_EQ(input->maximum(), 255);
            EXPECT_EQ(input->step(), 1);
            EXPECT_EQ(input->when(), FL_WHEN_CHANGED);

            Fl_Output* readout = color_readouts[row.slot][c];
            ASSERT_NE(readout, nullptr);
            EXPECT_EQ(readout->window(), row.window);
            EXPECT_EQ(readout->x(), row.readout_x[c]);
            EXPECT_EQ(readout->y(), row.readout_y);
            EXPECT_EQ(readout->w(), 40);
            // The red readout of material 2 is the one exception to the common height of 24.
            EXPECT_EQ(readout->h(), row.slot == SlotMaterial2 && c == 0 ? 26 : 24);
            EXPECT_TRUE(readout->readonly());
        }
    }

    // Material 1's row has no chooser, so its checks end at the conductivity input. The other
    // three also check the chooser above the input.
    const struct {
        Fl_Value_Input* input;
        Fl_Double_Window* window;
        int x, y, w, h;
        Fl_Choice* chooser;
        int chooser_x, chooser_y;
    } conductors[] = {
        {material1_conductivity, material1_window, 105, 146, 70, 24, nullptr, 0, 0},
        {material2_conductivity, materials_window, 115, 179, 70, 25, material2_choice, 20, 155},
        {material3_conductivity, materials_window, 110, 364, 70, 25, material3_choice, 15, 340},
        {material4_conductivity, materials_window, 100, 535, 70, 22, material4_choice, 15, 510},
    };
    for (const auto& row : conductors) {
        SCOPED_TRACE(row.y);
        EXPECT_EQ(row.input->window(), row.window);
        EXPECT_STREQ(row.input->label(), "Conductivity");
        EXPECT_EQ(row.input->x(), row.x);
        EXPECT_EQ(row.input->y(), row.y);
        EXPECT_EQ(row.input->w(), row.w);
        EXPECT_EQ(row.input->h(), row.h);
        EXPECT_EQ(row.input->when(), FL_WHEN_CHANGED);
        if (!row.chooser) continue;
        EXPECT_EQ(row.chooser->window(), materials_window);
        EXPECT_STREQ(row.chooser->label(), "Material");
        EXPECT_EQ(row.chooser->x(), row.chooser_x);
        EXPECT_EQ(row.chooser->y(), row.chooser_y);
        EXPECT_EQ(row.chooser->w(), 175);
        EXPECT_EQ(row.chooser->h(), 20);
        // Compares addresses: the three choosers must use the very same menu array, so that an
        // item number means the same material in each.
        EXPECT_EQ(row.chooser->menu(), preset_menu);
    }
}

TEST_F(MaterialWindows, WindowsAreNonModalAndTheCloseButtonHidesTheMaterials) {
    Fl_Widget* close = child_labelled(materials_window, "Close");
    // Stops the test here if the label changes, rather than calling through a null pointer further
    // down.
    ASSERT_NE(close, nullptr);
    materials_window->show();
    Fl::check();
    EXPECT_TRUE(materials_window->shown());
    close->do_callback();
    Fl::check();
    EXPECT_FALSE(materials_window->shown());
}

// Only red is typed, yet all three components are checked, so the test counts on the substrate's
// green and blue being 0 at the start. It leaves the substrate black again.
TEST_F(MaterialWindows, TypedComponentsChangeTheSwatchAndEveryReadout) {
    Fl_Value_Input* red = color_inputs[SlotSubstrate][0];
    type_into(red, "255");
    EXPECT_EQ(substrate_swatch->color(), fl_rgb_color(255, 0, 0));
    expect_swatch(SlotSubstrate, 255, 0, 0);

    type_into(red, "0");
    // FLTK's fl_rgb_color returns the palette index FL_BLACK for 0, 0, 0 rather than a packed
    // colour, so black is compared with that constant.
    EXPECT_EQ(substrate_swatch->color(), FL_BLACK);
    expect_swatch(SlotSubstrate, 0, 0, 0);
}

TEST_F(MaterialWindows, TypedComponentsKeepTheirLowEightBits) {
    set_swatch(SlotMaterial1, 255, 0, 0);
    const struct {
        const char* typed;
        int stored;
    } typed[] = {{"300", 44}, {"-1", 255}, {"256", 0}, {"511", 255}, {"7", 7}};
    // FLTK does not clamp typed text to the input's 0 to 255 range, so the callback sees the full
    // number. 300 is 256 + 44 and leaves 44, 511 is 256 + 255 and leaves 255, and -1 wraps to 255.
    for (const auto& row : typed) {
        SCOPED_TRACE(row.typed);
        type_into(color_inputs[SlotMaterial1][0], row.typed);
        expect_swatch(SlotMaterial1, row.stored, 0, 0);
    }

    // Values no keystroke produces must not overflow the conversion either.
    const double extremes[] = {1e300, -1e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    // These go into green through value(), bypassing the text field, and each is expected to end
    // as 0. Red stays at 7 from the last typed row, which shows that the other components are left
    // alone.
    for (double value : extremes) {
        color_inputs[SlotMaterial1][1]->value(value);
        color_inputs[SlotMaterial1][1]->do_callback();
        expect_swatch(SlotMaterial1, 7, 0, 0);
    }
    set_swatch(SlotMaterial1, 255, 0, 0);
}

TEST_F(MaterialWindows, PickButtonsKeepAtMostOneOn) {
    click(pick_toggles[SlotSink]);
    EXPECT_EQ(pick_toggles[SlotSink]->value(), 1);
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_PICK);

    click(pick_toggles[SlotMaterial3]);
    EXPECT_EQ(pick_toggles[SlotMaterial3]->value(), 1);
    // The count proves that turning on material 3 also turned off the sink's button, which the
    // check of the new button alone would not show.
    EXPECT_EQ(pick_toggles_on(), 1);
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_PICK);

    // A second click on the button that is on turns it off, and with no pick left the view returns
    // to navigation.
    click(pick_toggles[SlotMaterial3]);
    EXPECT_EQ(pick_toggles_on(), 0);
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_NAVIGATE);
}

// A small image loaded as the open command does it, shown 8:1 in input_view.
class PickFromImage : public MaterialWindows {
protected:
    static constexpr int width = 4, height = 3, zoom = 8;

    void SetUp() override {
        // The base SetUp is not run by itself once it is overridden, and the lines below need the
        // widgets it builds.
        MaterialWindows::SetUp();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir_template[] = "/tmp/tavelin-pick-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        path_ = dir_ + "/layer.bmp";
        test_images::write_bmp(path_, width, height, [](int x, int y) {
            unsigned char rgb[3];
            pixel(x, y, rgb);
            return test_images::Rgb{rgb[0], rgb[1], rgb[2]};
        });
        CaptureLog capture;
        ASSERT_EQ(load_input_image(path_.c_str(), input_image, window_state), ImageLoaded)
            << (capture.errors().empty() ? "" : capture.errors()[0]);
        input_view->image(make_input_picture(input_image));
        input_view->scale(zoom);
        input_view->set_mouse_callback(record_pointer_color);
        input_view->mouse_callback_enabled = true;
    }

    // The picture is taken off the shared view before the next test starts. The file goes before
    // its directory, as rmdir removes only an empty one.
    void TearDown() override {
        input_view->image(nullptr);
        input_view->mouse_callback_enabled = false;
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }

    // Every pixel differs; pixel (2, 1) is 12, 34, 56.
    static void pixel(int x, int y, unsigned char rgb[3]) {
        if (x == 2 && y == 1) {
            rgb[0] = 12, rgb[1] = 34, rgb[2] = 56;
            return;
        }
        // Red depends on the column and green on the row, which tells neighbours apart: pixel (1,
        // 2) is 130, 120, 7. Over the 4 x 3 image red reaches at most 190 and green at least 120,
        // so the casts lose nothing.
        rgb[0] = static_cast<unsigned char>(100 + x * 30);
        rgb[1] = static_cast<unsigned char>(200 - y * 40);
        rgb[2] = 7;
    }

    // Puts the event position over the middle of image pixel (x, y).
    static void pointer_at_pixel(int x, int y) {
        // The picture is centred in the viewport, so half the unused space on each side comes
        // before its first pixel, after the box border. With 8 screen pixels per image pixel, (2,
        // 1) lies 20 across and 12 down from the picture's corner. A negative column such as -3
        // gives a point 20 to the left of it. Only the event position changes here; no event is
        // sent.
        const int left = (input_view->viewport_w() - input_view->displayed_w) / 2;
        const int top = (input_view->viewport_h() - input_view->displayed_h) / 2;
        Fl::e_x = Fl::e_x_root = input_view->x() + Fl::box_dx(input_view->box()) + left + x * zoom + zoom / 2;
        Fl::e_y = Fl::e_y_root = input_view->y() + Fl::box_dy(input_view->box()) + top + y * zoom + zoom / 2;
    }

    // Unlike pointer_at_pixel, this also delivers the motion event, through which the view reports
    // the pixel to record_pointer_color.
    static void move_to_pixel(int x, int y) {
        pointer_at_pixel(x, y);
        input_view->handle(FL_MOVE);
    }

    // Clicks wherever the event position was last put, so the caller has to place the pointer
    // first.
    static void press_and_release() {
        Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
        input_view->handle(FL_PUSH);
        input_view->handle(FL_RELEASE);
    }

    std::string dir_, path_;
};

TEST_F(PickFromImage, SinkTakesThePixelUnderThePress) {
    // pointer_at_pixel computes from the displayed size, so a view that has not yet taken up the
    // zoom would send every later event to the wrong place.
    ASSERT_EQ(input_view->displayed_w, width * zoom);
    click(pick_toggles[SlotSink]);
    ASSERT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_PICK);

    // The last motion was over another pixel; the pointer jumps and clicks.
    move_to_pixel(0, 0);
    // No motion event is sent for this jump, so a pick that relied on the last motion would take
    // 100, 200, 7 from pixel (0, 0).
    pointer_at_pixel(2, 1);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    input_view->handle(FL_PUSH);
    // Dragging to another pixel does not change the colour taken.
    pointer_at_pixel(3, 2);
    input_view->handle(FL_DRAG);
    input_view->handle(FL_RELEASE);

    EXPECT_EQ(sink_swatch->color(), fl_rgb_color(12, 34, 56));
    expect_swatch(SlotSink, 12, 34, 56);
    // Literal strings check the lower case and the leading zero independently of the formatting
    // done in expect_swatch.
    EXPECT_STREQ(color_readouts[SlotSink][0]->value(), "0x0c");
    EXPECT_STREQ(color_readouts[SlotSink][1]->value(), "0x22");
    EXPECT_STREQ(color_readouts[SlotSink][2]->value(), "0x38");
    EXPECT_EQ(pick_toggles_on(), 0);
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_NAVIGATE);
    // The other materials keep their colours.
    expect_swatch(SlotSource, 0, 255, 0);

    // One press of Pick allows one pick: the next release takes nothing.
    move_to_pixel(0, 0);
    press_and_release();
    expect_swatch(SlotSink, 12, 34, 56);
    set_swatch(SlotSink, 0, 0, 255);
}

// A click beside the image takes no colour and leaves the pick armed.
TEST_F(PickFromImage, APressBesideTheImagePicksNothing) {
    set_swatch(SlotSink, 0, 0, 255);
    click(pick_toggles[SlotSink]);
    // This motion records 12, 34, 56 as the last colour seen. A press beside the image that fell
    // back on it would turn the sink that colour, and the check below would catch it.
    move_to_pixel(2, 1);
    pointer_at_pixel(-3, 1);
    press_and_release();
    expect_swatch(SlotSink, 0, 0, 255);
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_PICK);

    // The same pick, still armed, now works without another click on the button.
    pointer_at_pixel(2, 1);
    press_and_release();
    expect_swatch(SlotSink, 12, 34, 56);
    set_swatch(SlotSink, 0, 0, 255);
}

TEST_F(PickFromImage, MotionBesideTheImageKeepsTheLastPixel) {
    // The four calls that follow lie one step outside each edge of the 4 x 3 image, where column 4
    // and row 3 are already out of range. The recorded colour must stay that of pixel (1, 2).
    move_to_pixel(1, 2);
    record_pointer_color(-1, 0);
    record_pointer_color(width, 0);
    record_pointer_color(0, height);
    record_pointer_color(0, -1);
    unsigned char rgb[3];
    pixel(1, 2, rgb);
    EXPECT_EQ(picked_color[0], rgb[0]);
    EXPECT_EQ(picked_color[1], rgb[1]);
    EXPECT_EQ(picked_color[2], rgb[2]);

    // The press over that pixel takes it.
    click(pick_toggles[SlotMaterial4]);
    pointer_at_pixel(1, 2);
    press_and_release();
    expect_swatch(SlotMaterial4, rgb[0], rgb[1], rgb[2]);
    set_swatch(SlotMaterial4, 128, 128, 128);
}

TEST_F(PickFromImage, WithNoPickOnTheViewChangesNoColour) {
    set_swatch(SlotSink, 0, 0, 255);
    move_to_pixel(2, 1);
    press_and_release(); // navigation: a release runs no callback
    expect_swatch(SlotSink, 0, 0, 255);

    // Space runs the pick, which finds no Pick button on and only refreshes.
    color_readouts[SlotSink][2]->value("stale");
    // The view reads the key and the modifiers from the global event state, so the modifiers are
    // cleared for a plain space. The return value 1 means that the view used the key.
    Fl::e_keysym = ' ';
    Fl::e_state = 0;
    EXPECT_EQ(input_view->handle(FL_SHORTCUT), 1);
    // Also proves the refresh: the blue readout must have gone from the stale text back to 0xff.
    expect_swatch(SlotSink, 0, 0, 255);
    expect_swatch(SlotSource, 0, 255, 0);
    EXPECT_EQ(input_view->mouse_mode, Fl_Image_Display::MODE_NAVIGATE);
}

TEST_F(MaterialWindows, WithoutAnImageThePointerRecordsNothing) {
    RgbImage held = std::move(input_image); // the pixels keep their place
    // A moved-from object may still hold its old numbers, so a fresh value makes the image truly
    // empty. The colour set next is a marker that has to survive the call.
    input_image = RgbImage{};
    picked_color[0] = 1, picked_color[1] = 2, picked_color[2] = 3;
    record_pointer_color(0, 0);
    // The image goes back before the checks, so that the shared state is whole again whatever they
    // report.
    input_image = std::move(held);
    EXPECT_EQ(picked_color[0], 1);
    EXPECT_EQ(picked_color[1], 2);
    EXPECT_EQ(picked_color[2], 3);
}

TEST_F(MaterialWindows, ChoosersSetConductivityAndTooltipAndFollowTypedValues) {
    // Setting the item runs no callback by itself; the call after it does what a user's choice
    // would.
    material2_choice->value(15); // Tin (Sn)
    material2_choice->do_callback();
    EXPECT_EQ(material2_conductivity->value(), 100 / 12.6);
    EXPECT_STREQ(material2_swatch->tooltip(), "Tin (Sn)");

    // The preset's value is about 7.9365. Typing 7.94, some 0.0035 away, still counts as tin,
    // while 7.95, some 0.0135 away, matches no preset.
    type_into(material2_conductivity, "7.94");
    EXPECT_EQ(material2_choice->value(), 15);
    type_into(material2_conductivity, "7.95");
    EXPECT_EQ(material2_choice->value(), unmatched_preset);
    EXPECT_EQ(material2_conductivity->value(), 7.95);
    // Typing moves the chooser but not the tooltip, which changes only when the chooser's callback
    // runs.
    EXPECT_STREQ(material2_swatch->tooltip(), "Tin (Sn)");

    // The blank item keeps the value and shows an empty tooltip.
    material2_choice->do_callback();
    EXPECT_EQ(material2_conductivity->value(), 7.95);
    EXPECT_STREQ(material2_swatch->tooltip(), "");

    // Each conductivity input moves its own material's chooser only.
    type_into(material3_conductivity, "58");
    EXPECT_EQ(material3_choice->value(), 5);
    // These two are the items the choosers held before the typing, so the test relies on materials
    // 1 and 4 starting at 5 and 15.
    EXPECT_EQ(material1_choice->value(), 5);
    EXPECT_EQ(material4_choice->value(), 15);
    type_into(material1_conductivity, "61.35");
    EXPECT_EQ(material1_choice->value(), 14);

    // Material 1's chooser sets the value and leaves the swatch without a tooltip.
    material1_choice->value(7); // Gold (Au)
    material1_choice->do_callback();
    EXPECT_EQ(material1_conductivity->value(), 100 / 2.2);
    EXPECT_EQ(material1_swatch->tooltip(), nullptr);

    // Puts back the presets changed above, running each callback so that conductivity and tooltip
    // follow. Material 4 was never changed and needs no row.
    const struct {
        Fl_Choice* chooser;
        int item;
    } defaults[] = {{material1_choice, 5}, {material2_choice, 14}, {material3_choice, 6}};
    for (const auto& row : defaults) {
        row.chooser->value(row.item);
        row.chooser->do_callback();
    }
    EXPECT_STREQ(material2_swatch->tooltip(), "Silver (Ag)");
    EXPECT_STREQ(material3_swatch->tooltip(), "Copper Pure (Cu)");
}

} // namespace
