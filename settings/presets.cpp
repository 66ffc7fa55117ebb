/*
 * Holds the two constant tables and looks rows up by index, name or conductivity. Conductivity is
 * not stored: it is worked out from the resistivity, and matching a value to a row compares those
 * results after rounding. An index outside a table gives a fallback value instead of a read past
 * its end, so callers can pass -1 for no selection.
 */
#include "settings/presets.h"

#include <cmath>
#include <cstring>

// density, thermal conductivity, resistivity, temperature coefficient,
// thermal expansion, name
const MaterialPreset material_presets[material_preset_count] = {
    {2.7, 2.38, 2.67, 4.5, 23.5, "Aluminum (Al)"},
    {6.68, 23.8, 40.1, 5.1, 11, "Antimony (Sb)"},
    {9.8, 9, 117, 4.6, 13.4, "Bismuth (Bi)"},
    {8.64, 103, 7.3, 4.3, 31, "Cadmium (Cd)"},
    {7.1, 91.3, 13.2, 2.14, 6.5, "Chromium (Cr)"},
    {8.96, 397, 1.724, 3.9, 17, "Copper Foil (Cu)"},
    {8.96, 397, 1.694, 4.3, 17, "Copper Pure (Cu)"},
    {19.3, 315.5, 2.2, 4, 14.1, "Gold (Au)"},
    {7.87, 78.2, 10.1, 6.5, 12.1, "Iron (Fe)"},
    {11.68, 34.9, 20.6, 4.2, 29, "Lead (Pb)"},
    {10.2, 137, 5.7, 4.35, 5.1, "Molybdenum (Mo)"},
    {8.9, 88.5, 6.9, 6.8, 13.3, "Nickel (Ni)"},
    {12, 75.5, 10.8, 4.2, 11, "Palladium (Pd)"},
    {21.45, 71.5, 10.58, 3.92, 9, "Platinum (Pt)"},
    {10.5, 425, 1.63, 4.1, 19.1, "Silver (Ag)"},
    {7.3, 73.2, 12.6, 4.6, 23.5, "Tin (Sn)"},
    {19.3, 174, 5.4, 4.8, 4.5, "Tungsten (W) "},
    {7.14, 119.5, 5.96, 4.2, 31, "Zinc (Zn)"},
    {8.4, 50, 14.95, 0, 25, "Solder H63A Sn63Pb37"},
    {8.5, 49, 14.96, 0, 25, "Solder Sn60Pb40"},
    {7.37, 57.26, 12.09989448, 0, 0, "Solder Castin Sn96.1Ag2.6Cu0.8Sb0.5"},
    {7.4, 64, 14.99956397, 0, 0, "Solder SAC305 Sn96.5Ag3.0Cu0.5"},
    {7.4, 64, 13.5, 0, 0, "Solder SAC359 Sn95.6Ag3.5Cu0.9"},
    {7.4, 64, 13.03030303, 0, 0, "Solder SAC387 Sn95.5Ag3.8Cu0.7"},
    {7.4, 64, 12.65, 0, 0, "Solder SAC396 Sn95.5Ag3.9Cu0.6"},
    {7.4, 64, 12.2, 0, 0, "Solder SAC405 Sn95.5Ag4.0Cu0.5"},
    {7.4, 64, 12.37410072, 0, 0, "Solder SN100C Sn99.3Cu0.65Ni0.05Ge"},
    {8.19, 76, 19.54545455, 0, 28, "Solder Sn99.3Cu0.7"},
    {8.72, 100, 38.22222222, 0, 13.8, "Solder Sn42.0Bi58.0"},
    {0, 0, 0, 0, 0, "Conductive Material"},
};

// The labels carry the micro sign in UTF-8.
const CopperWeightPreset copper_weight_presets[copper_weight_count] = {
    {"4.257\xC2\xB5m (1/8oz)", 1.0 / 8},  {"5.676\xC2\xB5m (1/6oz)", 1.0 / 6},
    {"8.514\xC2\xB5m (1/4oz)", 1.0 / 4},  {"11.352\xC2\xB5m (1/3oz)", 1.0 / 3},
    {"17.029\xC2\xB5m (1/2oz)", 1.0 / 2}, {"25.543\xC2\xB5m (3/4oz)", 3.0 / 4},
    {"34.057\xC2\xB5m (1oz)", 1},         {"51.086\xC2\xB5m (1.5oz)", 1.5},
    {"68.114\xC2\xB5m (2oz)", 2},         {"85.143\xC2\xB5m (2.5oz)", 2.5},
    {"102.171\xC2\xB5m (3oz)", 3},
};

namespace {

// Rounds a positive value to hundredths, kept as a double so that no value
// (huge, negative or not a number) is ever converted out of an integer's range.
double hundredths(double x) {
    // The result counts hundredths: 59.03 and 100 / 1.694 = 59.0319 both give 5903. Not-a-number
    // stays so and equals no row.
    return std::trunc(x * 100 + 0.5);
}

} // namespace

double preset_conductivity(int row) {
    // The bound also shuts out row 29, whose resistivity of 0 would make the division infinite.
    if (row < 0 || row >= matchable_preset_count) return 0;
    return 100 / material_presets[row].resistivity;
}

int find_material_preset(const char* name) {
    if (!name) return -1;
    // Searches all 30 rows, so "Conductive Material" is found as row 29; a caller that wants a
    // real preset must exclude it.
    for (int i = 0; i < material_preset_count; ++i)
        if (std::strcmp(material_presets[i].name, name) == 0) return i;
    return -1;
}

int match_preset_index(double conductivity) {
    const double wanted = hundredths(conductivity);
    // The lowest row wins if several round alike. 58.005 becomes 5801 and misses Copper Foil,
    // which is 5800.
    for (int i = 0; i < matchable_preset_count; ++i)
        if (hundredths(preset_conductivity(i)) == wanted) return i;
    return unmatched_preset;
}

int preset_row_or_unmatched(int row) {
    // The result can index material_presets directly; -1 becomes 29.
    return row >= 0 && row < material_preset_count ? row : unmatched_preset;
}

double copper_weight_oz(int index) {
    // With no selection the layer is 0.25 * 34.057 = 8.514 micrometres thick, the same as index 2.
    if (index < 0 || index >= copper_weight_count) return 0.25;
    return copper_weight_presets[index].weight_oz;
}

double layer_thickness_m(int index) {
    return copper_weight_oz(index) * copper_thickness_per_oz;
}
