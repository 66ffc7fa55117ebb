// The pads and extent read from RS-274X text, and refusals of what cannot be read.
#include "gerber/gerber_layer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The length goes along with the pointer, so a text without a closing zero is read no further than
// its end. On a refusal the reason is left in error.
bool read(const std::string& text, GerberLayer& layer, std::string& error) {
    return read_gerber(text.data(), text.size(), layer, error);
}

TEST(GerberLayer, FlashesAperturesAndExtentInMillimetres) {
    // Format 4.6 turns X1000000 into 1 mm, and the circle of 1.6 then reaches 0.8 further: min_x 1
    // - 0.8 = 0.2, max_y 2 + 0.8 = 2.8. In the inch case half of 0.1 in is 1.27 mm. In the
    // incremental case the lone X1000 adds 1 mm to the first flash at (1, 1) and flashes again,
    // while min_x 0 still comes from that first flash. The polygon counts with its outer diameter:
    // 0.5 + 1 = 1.5.
    const struct {
        const char* name;
        std::string text;
        double x, y; // the last flash
        double min_x, max_y;
    } cases[] = {
        // Leading zeros omitted, mm.
        {"mm", "%FSLAX46Y46*%%MOMM*%%ADD10C,1.6*%D10*X1000000Y2000000D03*M02*", 1, 2, 0.2, 2.8},
        // Inches, trailing zeros omitted: with 2.4 digits X15 is 15.0000 in, Y05 5.0000 in.
        {"inch, trailing zeros", "%FSTAX24Y24*%%MOIN*%%ADD11R,0.1X0.2*%D11*X15Y05D03*M02*", 381, 127,
         381 - 1.27, 127 + 2.54},
        // Incremental coordinates, the old modal flash and a G54 select.
        {"incremental", "%FSLIX33Y33*%%MOMM*%%ADD12O,2X1*%G54D12*X1000Y1000D03*X1000*M02*", 2, 1, 0, 1.5},
        // A decimal point overrides the format.
        {"decimal point", "%FSLAX46Y46*%%MOMM*%%ADD10P,2X6*%D10*X-1.5Y0.5D03*M02*", -1.5, 0.5, -2.5, 1.5},
    };
    for (const auto& c : cases) {
        GerberLayer layer;
        std::string error;
        // The later checks read the last flash, so a refused text or an empty list has to end the
        // test here.
        ASSERT_TRUE(read(c.text, layer, error)) << c.name << ": " << error;
        ASSERT_FALSE(layer.flashes.empty()) << c.name;
        EXPECT_NEAR(layer.flashes.back().x_mm, c.x, 1e-9) << c.name;
        EXPECT_NEAR(layer.flashes.back().y_mm, c.y, 1e-9) << c.name;
        EXPECT_NEAR(layer.min_x_mm, c.min_x, 1e-9) << c.name;
        EXPECT_NEAR(layer.max_y_mm, c.max_y, 1e-9) << c.name;
    }
}

TEST(GerberLayer, DrawsCountForTheExtentAndClearFlashesAreNoPads) {
    GerberLayer layer;
    std::string error;
    // The draw from 0 to 20 mm with a 0.5 mm circle reaches 0.25 mm past both ends, which gives
    // -0.25 and 20.25. The flash at 5 mm is made under clear polarity and so is not listed, which
    // leaves the dark one at 10 mm.
    ASSERT_TRUE(read("%FSLAX46Y46*%%MOMM*%%IPNEG*%%ADD10C,0.5*%D10*X0Y0D02*X20000000Y0D01*"
                     "%LPC*%X5000000Y0D03*%LPD*%X10000000Y0D03*M02*",
                     layer, error))
        << error;
    EXPECT_TRUE(layer.negative);
    ASSERT_EQ(layer.flashes.size(), 1u);
    EXPECT_EQ(layer.flashes[0].x_mm, 10);
    EXPECT_NEAR(layer.min_x_mm, -0.25, 1e-12);
    EXPECT_NEAR(layer.max_x_mm, 20.25, 1e-12);
}

TEST(GerberLayer, APointLiesInTheFlashsOwnShape) {
    GerberLayer layer;
    std::string error;
    ASSERT_TRUE(read("%FSLAX46Y46*%%MOMM*%%ADD10C,2*%%ADD11R,4X2*%%ADD12O,4X2*%%AMBOX*21,1,1,1,0,0,0*%"
                     "%ADD13BOX*%D10*X0Y0D03*D11*X10000000Y0D03*D12*X20000000Y0D03*D13*X30000000Y0D03*M02*",
                     layer, error))
        << error;
    // The expected index is the flash's place in the file, and -1 means no flash. The circle has
    // radius 1: (0.7, 0.7) is 0.99 from the centre, (0.8, 0.8) is 1.13. The obround's right end is
    // a half circle around (21, 0), from which (21.9, 0.9) is 1.27 away.
    const struct {
        double x, y;
        int flash;
    } cases[] = {
        {0.9, 0, 0},    {0.7, 0.7, 0},   {0.8, 0.8, -1}, // circle: corner of its square is outside
        {11.9, 0.9, 1}, {12.1, 0, -1},                   // rectangle: its corners
        {21.4, 0.4, 2}, {21.9, 0.9, -1},                 // obround: round ends
        {30, 0, -1},                                     // a macro's shape is not read
        {5, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flash_at(layer, c.x, c.y), c.flash) << c.x << "," << c.y;
}

TEST(GerberLayer, WhatCannotBeReadIsRefusedWithItsReason) {
    const struct {
        std::string text;
        // A part of the message is enough, so the wording around it may change.
        const char* reason;
    } cases[] = {
        {"", "no coordinate format"},
        {"%MOMM*%%ADD10C,1*%D10*X1Y1D03*", "before the format"},
        {"%FSLAX46Y46*%%MOMM*%%ADD10C,1*%D10*X1Y1D03", "draws nothing"},
        {"%FSLAX46Y46*%%MOMM*%%ADD10C,1*", "not closed"},
        {"%FSLAX46Y46*%%MOMM*%D10*X99999999999999Y0D03*", "beyond 10 m"},
        {"%FSLAX46Y46*%%MOMM*%%ADD10C,abc*%", "not a number"},
        {"%FSLAX46Y46*%%MOMM*%%ADD10C,1*%D10*X1Q2D03*", "unknown word 'Q'"},
        {"%FSQQX46Y46*%", "format (%FS) is not readable"},
        {"%FSLAX46Y46*%%MOMM*%" + std::string(5000, '1') + "*", "longer than 4096"},
    };
    for (const auto& c : cases) {
        GerberLayer layer;
        std::string error;
        EXPECT_FALSE(read(c.text, layer, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.reason << ": " << error;
    }
}

} // namespace
