// The settings the program starts with. The window's builders and start-up
// put these values into its widgets; the batch tool starts from them without
// building a window.
#pragma once

#include <cstdint>

constexpr double startup_source_voltage = 0.1; // V
constexpr double startup_temperature_c = 20.0; // degrees C
constexpr double startup_pixel_um = 10.0;      // pixel size in x and in y, micrometres
constexpr double startup_max_iterations = 10000;
constexpr double startup_cutoff = 1e-16;
constexpr int startup_colormap = 0;    // "Default"
constexpr int startup_output_kind = 0; // "Current density"
// (the thickness chooser starts at default_copper_weight, settings/presets.h)

// Preset rows of materials 1 to 4: "Copper Foil (Cu)", "Silver (Ag)",
// "Copper Pure (Cu)", "Tin (Sn)". Each conductivity is its row's.
constexpr int startup_material_presets[4] = {5, 14, 6, 15};

// Material colours in the image check's order (sink, source, substrate,
// material 1 to 4), packed 0xRRGGBB00.
constexpr std::uint32_t startup_material_colours[7] = {
    0x0000FF00u, // sink: blue
    0x00FF0000u, // source: green
    0x00000000u, // substrate: black
    0xFF000000u, // material 1: red
    0xC0C0C000u, // material 2: silver grey
    0xFFD70000u, // material 3: gold
    0x80808000u, // material 4: grey
};
