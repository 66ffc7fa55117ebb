// What values the analysis can use, for every setting a user can give as a
// number. The command line of the batch tool, the configuration file of both
// front ends and the final check of a run's settings all ask here, so a value
// is accepted or refused the same way wherever it comes from.
#pragma once

enum class SettingKind {
    Voltage,        // V: finite, not 0, not subnormal, either sign
    Conductivity,   // MS/m: 0, or finite, above 0 and not subnormal
    PixelSize,      // micrometres: min_pixel_size_um to max_pixel_size_um
    Threads,        // a whole number, at least 1
    MaxIterations,  // a whole number, at least 1
    Cutoff,         // A^2: finite, above 0
    ThicknessIndex, // a copper weight index 0 to 10
    ColormapIndex,  // a colormap index 0 to 4
};

// A pixel of a nanometre is far below any board's, and far enough above
// the range where the currents per area overflow.
constexpr double min_pixel_size_um = 0.001;
constexpr double max_pixel_size_um = 10000;
// Items of the "Colormap" chooser ("Default", "Gray", "Jet", "Hot", "Cold").
constexpr int colormap_index_count = 5;

// Whether value is usable for a setting of that kind. Values that are not
// numbers are never usable.
bool setting_usable(SettingKind kind, double value);

// What a usable value is, to follow "<value> is not ", e.g. "a voltage other than 0".
const char* setting_requirement(SettingKind kind);
