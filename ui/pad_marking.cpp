// "Mark source pad" and "Mark sink pad" on the Input page: a click on the
// input image previews the pad region (the connected pixels of the clicked
// colour within the radius) in the source or sink colour; "Apply" keeps it,
// another click replaces it, "Undo" takes back the preview or the last
// applied marking. A preview is never checked or analysed: Check waits until
// it is applied or taken back, and an applied marking asks for a new Check.
#include "imaging/image_file.h"
#include "imaging/pad_region.h"
#include "render/image_view.h"
#include "ui/commands.h"
#include "ui/material_windows.h"
#include "ui/windows.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Value_Input.H>

#include <algorithm>
#include <cstdio>
#include <vector>

// Marks pads by overwriting pixels of input_image in place and recording the colours they had. A
// click goes through on_input_view_click either to the colour picker or, with a mode on, to
// preview_pad, which fills the preview record in the shared marking state. Apply moves that record
// onto a stack, and Undo writes back the preview or else the top of the stack. forget_pad_marks
// drops the records and leaves the pixels alone. The widget pointers are null until
// make_pad_marking_row runs, so the handlers test them.
Fl_Button* mark_source_button = nullptr;
Fl_Button* mark_sink_button = nullptr;
Fl_Value_Input* mark_radius_input = nullptr;
Fl_Button* mark_apply_button = nullptr;
Fl_Button* mark_undo_button = nullptr;
Fl_Box* mark_status_box = nullptr;

namespace {

// Pixels a marking changed and their colours before it.
struct PixelChange {
    // Pixel indices, not byte offsets: index 5 covers bytes 15 to 17 of the image. Entry k pairs
    // with bytes 3k to 3k+2 of before.
    std::vector<std::int32_t> pixels;
    std::vector<unsigned char> before; // 3 bytes per pixel
};

struct MarkingState {
    bool previewing = false;
    // Whether Check was active when the preview began, so that ending the preview does not enable
    // a button that was already off.
    bool check_was_active = false;
    PixelChange preview;
    std::vector<PixelChange> applied; // oldest first
    // The label keeps a pointer to this buffer rather than a copy, so the text has to outlive
    // set_status. Longer texts are cut to 127 characters.
    char status[128] = "";
};
MarkingState marking;

void set_status(const char* text) {
    std::snprintf(marking.status, sizeof marking.status, "%s", text);
    if (mark_status_box) {
        mark_status_box->label(marking.status);
        mark_status_box->redraw();
    }
}

void show_changed_image() {
    if (!input_view) return;
    // The toolkit may hold a drawn copy of the picture; without dropping it, a redraw would still
    // show the old pixels.
    if (Fl_Image* picture = input_view->image()) picture->uncache();
    input_view->redraw();
}

// Writes the recorded colours back. The indices must belong to the image now loaded; with no
// pixels loaded it does nothing.
void restore(const PixelChange& change) {
    if (input_image.pixels.empty()) return;
    for (std::size_t k = 0; k < change.pixels.size(); ++k)
        std::copy_n(&change.before[3 * k], 3,
                    &input_image.pixels[3 * static_cast<std::size_t>(change.pixels[k])]);
    show_changed_image();
}

void refresh_buttons() {
    if (mark_apply_button)
        marking.previewing ? mark_apply_button->activate() : mark_apply_button->deactivate();
    if (mark_undo_button)
        marking.previewing || !marking.applied.empty() ? mark_undo_button->activate()
                                                       : mark_undo_button->deactivate();
}

// Ends a preview: Check is available again as it was before.
void end_preview() {
    // Without this test a call with no preview would enable Check from a stale check_was_active.
    if (!marking.previewing) return;
    marking.previewing = false;
    marking.preview = PixelChange{};
    if (marking.check_was_active && check_button) check_button->activate();
}

void cancel_preview() {
    if (!marking.previewing) return;
    // Must come before end_preview, which empties the record.
    restore(marking.preview);
    end_preview();
}

Fl_Button* active_mode() {
    if (mark_source_button && mark_source_button->value()) return mark_source_button;
    if (mark_sink_button && mark_sink_button->value()) return mark_sink_button;
    return nullptr;
}

void preview_pad(int x, int y) {
    Fl_Button* mode = active_mode();
    if (!mode || input_image.pixels.empty()) return;
    // The old preview goes first, for two reasons: the new region and its saved colours must come
    // from the image without it, and Check must have its earlier state back before
    // check_was_active is read again below.
    cancel_preview();
    const bool source = mode == mark_source_button;
    int rgb[3];
    swatch_rgb(slot_swatch(source ? SlotSource : SlotSink)->color(), rgb);
    const double radius = mark_radius_input ? mark_radius_input->value() : 0;
    PixelChange change;
    change.pixels = pad_region(input_image, x, y, radius);
    if (change.pixels.empty()) return;
    change.before.resize(3 * change.pixels.size());
    for (std::size_t k = 0; k < change.pixels.size(); ++k) {
        unsigned char* p = &input_image.pixels[3 * static_cast<std::size_t>(change.pixels[k])];
        // The old colour is saved before the loop below overwrites it.
        std::copy_n(p, 3, &change.before[3 * k]);
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>(rgb[c]);
    }
    marking.preview = std::move(change);
    marking.previewing = true;
    marking.check_was_active = check_button && check_button->active();
    if (check_button) check_button->deactivate();
    char text[128];
    std::snprintf(text, sizeof text, "%s pad: %zu pixels shown. Apply keeps them.",
                  source ? "Source" : "Sink", marking.preview.pixels.size());
    set_status(text);
    show_changed_image();
    refresh_buttons();
}

} // namespace

void forget_pad_marks() {
    // Not cancel_preview: the saved colours are discarded, not written into the image.
    end_preview();
    marking.applied.clear();
    // Has to run before the two buttons are cleared, since active_mode reads their values.
    if (active_mode() && input_view) input_view->mouse_mode = Fl_Image_Display::MODE_NAVIGATE;
    if (mark_source_button) mark_source_button->value(0);
    if (mark_sink_button) mark_sink_button->value(0);
    set_status("");
    refresh_buttons();
}

void on_mark_mode(Fl_Widget* widget, void*) {
    Fl_Button* button = static_cast<Fl_Button*>(widget);
    // Read before both buttons are cleared. These are plain buttons, not toggles, so this callback
    // sets their value itself: clicking the lit button turns marking off, and clicking the other
    // one switches mode.
    const bool was_on = button->value() != 0;
    cancel_preview();
    if (mark_source_button) mark_source_button->value(0);
    if (mark_sink_button) mark_sink_button->value(0);
    // A pick toggle left on would take the next click, because on_input_view_click tests those
    // first.
    for (Fl_Button* toggle : pick_toggles)
        if (toggle) toggle->value(0);
    if (!was_on) button->value(1);
    if (input_view)
        input_view->mouse_mode = was_on ? Fl_Image_Display::MODE_NAVIGATE : Fl_Image_Display::MODE_PICK;
    set_status(was_on ? "" : "Click the pad in the image.");
    refresh_buttons();
}

void apply_pad_mark(Fl_Widget*, void*) {
    if (!marking.previewing) return;
    // The record moves to the stack with the colours from before the preview; the pixels already
    // show the marking, so none are written here. end_preview then resets the emptied record.
    marking.applied.push_back(std::move(marking.preview));
    end_preview();
    // The classification of an earlier Check no longer matches the image.
    if (analyze_button) analyze_button->deactivate();
    set_status("Pad marked. Check the image again.");
    refresh_buttons();
}

void undo_pad_mark(Fl_Widget*, void*) {
    if (marking.previewing) {
        // The image returns to what it was before the preview, so Analyze keeps its state here,
        // unlike in the branch below.
        cancel_preview();
        set_status("Preview taken back.");
    } else if (!marking.applied.empty()) {
        // Newest first, because markings may overlap. If a first marking turns a pixel from A to B
        // and a second from B to C, the second record holds B and the first A; undoing them in the
        // other order would leave B.
        restore(marking.applied.back());
        marking.applied.pop_back();
        if (analyze_button) analyze_button->deactivate();
        set_status("Marking undone. Check the image again.");
    }
    refresh_buttons();
}

void on_input_view_click(Fl_Widget* widget, void* data) {
    bool picking = false;
    for (Fl_Button* toggle : pick_toggles)
        picking = picking || (toggle && toggle->value());
    // Picking a colour takes precedence over marking.
    if (picking || !active_mode()) {
        pick_color(widget, data);
        // A pick made while a marking mode is on leaves the mode on.
        if (active_mode() && input_view) input_view->mouse_mode = Fl_Image_Display::MODE_PICK;
        return;
    }
    if (!input_view) return;
    // A press outside the picture counts as its nearest edge pixel: with a width of 200, x = 205
    // becomes 199 and x = -3 becomes 0.
    const int x = std::clamp(input_view->press_image_x, 0, input_image.width - 1);
    const int y = std::clamp(input_view->press_image_y, 0, input_image.height - 1);
    preview_pad(x, y);
}

void make_pad_marking_row(int x, int y, int w) {
    // Widgets created from here to row->end() become children of this group.
    Fl_Group* row = new Fl_Group(x, y, w, 24);
    mark_source_button = new Fl_Button(x, y, 120, 24, "Mark source pad");
    mark_source_button->labelsize(12);
    mark_source_button->callback(on_mark_mode);
    mark_sink_button = new Fl_Button(x + 125, y, 110, 24, "Mark sink pad");
    mark_sink_button->labelsize(12);
    mark_sink_button->callback(on_mark_mode);
    mark_radius_input = new Fl_Value_Input(x + 300, y, 50, 24, "Radius");
    mark_radius_input->labelsize(12);
    mark_radius_input->textsize(12);
    mark_radius_input->tooltip("Pixels of the clicked colour joined to the click within this many pixels "
                               "make the pad");
    mark_radius_input->range(1, 100000);
    mark_radius_input->step(1);
    mark_radius_input->value(40);
    Fl_Box* unit = new Fl_Box(x + 350, y, 20, 24, "px");
    unit->labelsize(12);
    mark_apply_button = new Fl_Button(x + 375, y, 55, 24, "Apply");
    mark_apply_button->labelsize(12);
    mark_apply_button->callback(apply_pad_mark);
    mark_undo_button = new Fl_Button(x + 435, y, 55, 24, "Undo");
    mark_undo_button->labelsize(12);
    mark_undo_button->callback(undo_pad_mark);
    // Takes what is left of the row, so w must exceed 495: a width of 725 leaves 230.
    mark_status_box = new Fl_Box(x + 495, y, w - 495, 24);
    mark_status_box->labelsize(11);
    mark_status_box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    // Extra width goes to the status text, while the buttons and the radius input keep their
    // sizes.
    row->resizable(mark_status_box);
    row->end();
    // Nothing is marked yet, so Apply and Undo start inactive.
    refresh_buttons();
}
