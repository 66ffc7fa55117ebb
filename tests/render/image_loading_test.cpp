#include "render/image_loading.h"

#include "engine/simulation_state.h"

#include "support/capture_log.h"
#include "support/test_images.h"

#include <FL/Fl_Image.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The window draws the decoder's own pixels: the picture is a view of the
// held image, never a copy, and follows it when it is replaced.
TEST(InputPicture, ShowsTheHeldPixelsAndFollowsAReplacedImage) {
    std::string pattern = (fs::temp_directory_path() / "tavelin_picture_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    CaptureLog quiet;

    RgbImage input_image;
    SimulationState board;
    EXPECT_EQ(make_input_picture(input_image), nullptr);

    for (int w : {5, 2}) {
        const std::string file = (dir / ("layer" + std::to_string(w) + ".bmp")).string();
        test_images::write_bmp(file, w, 3, test_images::bordered_strip(w, 3));
        ASSERT_EQ(load_input_image(file.c_str(), input_image, board), ImageLoaded);
        Fl_RGB_Image* picture = make_input_picture(input_image);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->w(), w);
        EXPECT_EQ(picture->h(), 3);
        EXPECT_EQ(picture->d(), 3);
        EXPECT_EQ(picture->ld(), 0);
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(picture->data()[0]), input_image.pixels.data());
    }
    fs::remove_all(dir);
}

} // namespace
