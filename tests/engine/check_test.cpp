/*
 * Checks the steps that turn a loaded image into a grid of material classes: colours are compared
 * pairwise, the grid is allocated, pixels are classified and counted, and an image lacking a
 * needed class is refused. run_image_check goes through them in that order and stops at the first
 * that fails, so the exact log lines show how far it got. The fixture loads the image by pointer,
 * which means each image must outlive the calls that read it.
 */
#include "engine/check.h"

#include "engine_fixture.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixture::Image;

// The numbers in the messages are class indices: 0 sink, 1 source, 2 substrate, 3 to 6 materials 1
// to 4. Material4 given the colour m2 therefore reads "4 and 6".
TEST(Check, EqualColoursAreReportedPairByPair) {
    fixture::EngineTest state;
    struct Case {
        std::vector<std::pair<int, std::uint32_t>> changes; // class, colour
        std::vector<std::string> errors;
    };
    // Three equal colours give three messages, one for each pair, ordered by the lower index and
    // then the higher.
    const Case cases[] = {
        {{}, {}},
        {{{Material4, fixture::m2}}, {"Error! Materials 4 and 6 have equal colors!"}},
        {{{Source, fixture::m3}, {Material4, fixture::m3}},
         {"Error! Materials 1 and 5 have equal colors!", "Error! Materials 1 and 6 have equal colors!",
          "Error! Materials 5 and 6 have equal colors!"}},
        // The low byte of a colour is not part of it.
        {{{Sink, fixture::source | 0x7F}}, {"Error! Materials 0 and 1 have equal colors!"}},
    };
    for (const Case& c : cases) {
        std::uint32_t colours[7];
        for (int k = 0; k < 7; ++k) colours[k] = fixture::default_colours[k];
        for (const auto& change : c.changes) colours[change.first] = change.second;
        // Starts from a count other than 0, so that the zeros expected below prove a reset, which
        // happens even when colours clash.
        for (auto& entry : state.record.material_table)
            entry.matched_pixels = 5;
        CaptureLog log;
        // The result is 1 however many pairs clash; run_image_check turns that into -1.
        EXPECT_EQ(check_material_colours(state.record, colours), c.errors.empty() ? 0 : 1);
        EXPECT_EQ(log.errors(), c.errors);
        for (const auto& entry : state.record.material_table)
            EXPECT_EQ(entry.matched_pixels, 0);
    }
}

TEST(Check, SuccessfulCheckLogsTheCounts) {
    fixture::EngineTest state;
    // One pixel is a unit off the material 1 colour: unknown, so substrate.
    Image image = Image::from_rows({"SS11.2G", "S?3344G"});
    image.set(4, 0, fixture::m1 + 0x100); // blue 1 instead of 0
    CaptureLog log;
    ASSERT_EQ(state.check(image), 0);
    // The counts add up to the 14 pixels of the 7 x 2 image. The two unknown pixels have a line of
    // their own and are not in the FR-4 count, although both are classed as substrate.
    const std::vector<std::string> expected = {
        "Allocating memory...",        "Image check:",
        "  Source pixel count  = 3",   "  Sink pixel count    = 2",
        "  FR-4 pixel count    = 0",   "  Material 1 pixel count = 2",
        "  Material 2 pixel count = 1", "  Material 3 pixel count = 2",
        "  Material 4 pixel count = 2", "  Unknown pixel count = 2",
    };
    EXPECT_EQ(log.lines(), expected);

    // Classes: the border and the unknown pixels are substrate.
    const std::uint8_t* c = state.record.cell_class;
    // The grid is the image with a border one cell wide, 9 x 4 = 36 cells, so pixel (x, y) lies at
    // cell (y + 1) * 9 + x + 1. The off-colour pixel (4, 0) is cell 14.
    const std::vector<std::uint8_t> expected_classes = {
        2, 2, 2, 2, 2, 2, 2, 2, 2, //
        2, 1, 1, 3, 3, 2, 4, 0, 2, //
        2, 1, 2, 5, 5, 6, 6, 0, 2, //
        2, 2, 2, 2, 2, 2, 2, 2, 2,
    };
    ASSERT_EQ(state.record.grid.cell_count, 36);
    EXPECT_EQ(std::vector<std::uint8_t>(c, c + 36), expected_classes);
}

TEST(Check, FirstMissingMaterialIsTheOnlyError) {
    fixture::EngineTest state;
    struct Case {
        std::vector<std::string> rows;
        std::string error;
    };
    // Sink is looked for first, then source, then conductor. In the third case the unknown colour
    // does not count as a conductor.
    const Case cases[] = {
        {{"1.1", "..."}, "Error! No GND pixels"}, // no sink and no source either
        {{"G1.", "..."}, "Error! No source pixels"},
        {{"GS.", "?.."}, "Error! No conductor pixels"},
        {{"1"}, "Error! No GND pixels"}, // a single pixel never passes
    };
    for (const Case& c : cases) {
        const Image image = Image::from_rows(c.rows);
        CaptureLog log;
        EXPECT_EQ(state.check(image), -1);
        // An error line appears in errors() and in lines() alike, so the two checks together rule
        // out a second message.
        EXPECT_EQ(log.errors(), std::vector<std::string>{c.error});
        // No count lines after a failed classification.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Allocating memory...", c.error}));
    }
}

TEST(Check, NothingToCheck) {
    fixture::EngineTest state;
    {
        // Equal colours: no allocation, no classification.
        const Image image = Image::from_rows({"GS1"});
        // The record now points into an image that ends with this block; the next block clears the
        // pointer before the record is used again.
        image.load(state.record);
        std::uint32_t colours[7];
        for (int k = 0; k < 7; ++k) colours[k] = fixture::default_colours[k];
        colours[Material2] = fixture::m1;
        CaptureLog log;
        EXPECT_EQ(run_image_check(state.record, colours), -1);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Error! Materials 3 and 4 have equal colors!"});
    }
    {
        // No image loaded: silently refused.
        state.record.input_pixels = nullptr;
        CaptureLog log;
        EXPECT_EQ(run_image_check(state.record, fixture::default_colours), -1);
        EXPECT_TRUE(log.lines().empty());
    }
    {
        // Missing arrays are reported, not written through.
        CaptureLog log;
        // input_pixels is still null from the block above, so both the source and the destination
        // are missing here.
        EXPECT_EQ(classify_pixels(state.record, nullptr), -1);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Allocating memory error!"});
    }
}

// The small image gives a grid of 5 x 3 = 15 cells, while the large one needs 42 x 32 = 1344.
// load() changes the image size but not the grid, so classifying without a size check would write
// far past the class array.
TEST(Check, ClassifyRefusesAGridSizedForAnotherImage) {
    fixture::EngineTest state;
    const Image small = Image::from_rows({"GS1"});
    ASSERT_EQ(state.check(small), 0);
    const Image large(40, 30);
    large.load(state.record); // loaded but not yet checked
    CaptureLog log;
    EXPECT_EQ(classify_pixels(state.record, state.record.cell_class), -1);
    // The large image is all substrate and would fail for want of a sink as well; this message
    // shows that the size was refused first.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Allocating memory error!"});
}
