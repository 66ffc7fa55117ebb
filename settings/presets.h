// The built-in material and copper-weight tables and the look-ups that
// connect a conductivity value, a preset row and a layer thickness. The
// window's choosers and the batch tool's options are both filled from here.
#pragma once

struct MaterialPreset {
    double density;                 // g/cm^3 (kept in the table only)
    double thermal_conductivity;    // W/(m K) (kept in the table only)
    double resistivity;             // micro-ohm cm
    double temperature_coefficient; // 1e-3 per K, around 20 degrees C
    double thermal_expansion;       // ppm/K (kept in the table only)
    const char* name;
};

constexpr int material_preset_count = 30;
// Rows 0 .. matchable_preset_count - 1 have a resistivity; the last row
// (unmatched_preset) stands for a conductivity that matches no preset.
constexpr int matchable_preset_count = 29;
constexpr int unmatched_preset = 29;

extern const MaterialPreset material_presets[material_preset_count];

struct CopperWeightPreset {
    const char* label; // UTF-8 display text
    double weight_oz;  // copper weight in ounces per square foot
};

constexpr int copper_weight_count = 11;
constexpr int default_copper_weight = 6; // 1 oz
extern const CopperWeightPreset copper_weight_presets[copper_weight_count];

// Layer thickness per ounce of copper weight, in metres.
constexpr double copper_thickness_per_oz = 3.4057102904199995e-5;

// Conductivity of a row in MS/m (100 / resistivity); 0 for the unmatched row
// or a row out of range.
double preset_conductivity(int row);

// Row whose name equals name exactly (trailing blanks included), or -1.
int find_material_preset(const char* name);

// Row whose conductivity equals conductivity to two decimals (the first such
// row among the matchable ones), else unmatched_preset.
int match_preset_index(double conductivity);

// The row to take a material's coefficient and name from: row itself when it
// is a row of the table, else unmatched_preset.
int preset_row_or_unmatched(int row);

// Copper weight in ounces of a thickness chooser index; 1/4 oz for an index
// out of range (no selection).
double copper_weight_oz(int index);

// Layer thickness in metres of a thickness chooser index.
double layer_thickness_m(int index);
