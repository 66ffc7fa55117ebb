#include "settings/setting_rules.h"

#include "settings/presets.h"

#include <climits>
#include <cmath>

namespace {

// A whole number from low to high. Comparisons written so that a value that
// is not a number fails them.
bool whole_between(double value, double low, double high) {
    return value >= low && value <= high && std::trunc(value) == value;
}

// Finite and above 0, and not so small that it has lost its precision (a
// subnormal voltage or conductivity makes the conductances or the currents
// vanish or overflow).
bool normal_above_zero(double value) {
    return value > 0 && std::isnormal(value);
}

} // namespace

bool setting_usable(SettingKind kind, double value) {
    switch (kind) {
    // A source of either polarity drives the same network; 0 V drives nothing.
    case SettingKind::Voltage:
        return std::isnormal(value);
    // A material of conductivity 0 conducts nothing: an unused material is
    // often left at 0, and the run refuses it where it must conduct.
    case SettingKind::Conductivity:
        return value == 0 || normal_above_zero(value);
    // Any positive cutoff only decides when to stop; the smallest one there
    // is asks for as many iterations as the limit allows.
    case SettingKind::Cutoff:
        return value > 0 && std::isfinite(value);
    case SettingKind::PixelSize:
        return value >= min_pixel_size_um && value <= max_pixel_size_um;
    case SettingKind::Threads:
    case SettingKind::MaxIterations:
        return whole_between(value, 1, INT_MAX);
    case SettingKind::ThicknessIndex:
        return whole_between(value, 0, copper_weight_count - 1);
    case SettingKind::ColormapIndex:
        return whole_between(value, 0, colormap_index_count - 1);
    }
    return false;
}

const char* setting_requirement(SettingKind kind) {
    switch (kind) {
    case SettingKind::Voltage:
        return "a voltage other than 0";
    case SettingKind::Conductivity:
        return "a conductivity of 0 or above";
    case SettingKind::PixelSize:
        return "a pixel size of at least 0.001 and at most 10000";
    case SettingKind::Threads:
        return "a whole number of threads of at least 1";
    case SettingKind::MaxIterations:
        return "a whole number of iterations of at least 1";
    case SettingKind::Cutoff:
        return "a cutoff above 0";
    case SettingKind::ThicknessIndex:
        return "a copper weight index 0 to 10";
    case SettingKind::ColormapIndex:
        return "a colormap index 0 to 4";
    }
    return "a usable value";
}
