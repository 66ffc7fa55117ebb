/*
 * Fills a run's settings with defaults, lays a configuration's values over them and converts the
 * result for the engine. Each material carries both a conductivity and a preset row: the engine
 * gets the conductivity as it stands, while the row supplies only the temperature coefficient and
 * name. Code that changes one must therefore update the other.
 */
#include "settings/run_settings.h"

#include "settings/configuration.h"
#include "settings/presets.h"
#include "settings/startup_defaults.h"

RunSettings startup_settings(int max_threads) {
    RunSettings s{};
    s.voltage = startup_source_voltage;
    s.temperature_c = startup_temperature_c;
    s.pixel_x_um = startup_pixel_um;
    s.pixel_y_um = startup_pixel_um;
    s.thickness_index = default_copper_weight;
    s.threads = max_threads;
    s.max_iterations = startup_max_iterations;
    s.cutoff = startup_cutoff;
    for (int k = 0; k < 4; ++k) {
        s.preset_row[k] = startup_material_presets[k];
        s.conductivity[k] = preset_conductivity(s.preset_row[k]);
    }
    for (int k = 0; k < 7; ++k)
        s.colours[k] = startup_material_colours[k];
    s.colormap = startup_colormap;
    s.output_kind = startup_output_kind;
    s.solver = SolverKind::ConjugateGradient;
    return s;
}

// Temperature, supply current, colours, output kind and solver keep what they held, so the
// settings must be filled before this call.
void apply_configuration(const ConfigurationValues& values, RunSettings& s) {
    s.voltage = values.voltage;
    for (int k = 0; k < 4; ++k) {
        s.conductivity[k] = values.conductivity[k];
        // Only the row is matched; a conductivity of 59.03 selects row 6 but is not replaced by
        // that row's 59.0319.
        s.preset_row[k] = match_preset_index(values.conductivity[k]);
    }
    s.thickness_index = values.thickness_index;
    s.threads = values.threads;
    s.max_iterations = values.max_iterations;
    s.cutoff = values.cutoff;
    s.colormap = values.colormap_index;
    s.pixel_x_um = values.pixel_x;
    s.pixel_y_um = values.pixel_y;
}

AnalysisSettings analysis_settings(const RunSettings& s) {
    AnalysisSettings a{};
    a.threads = s.threads;
    a.max_iterations = s.max_iterations;
    a.cutoff = s.cutoff;
    a.source_voltage = s.voltage;
    a.supply_current = s.supply_current;
    a.pixel_x_um = s.pixel_x_um;
    a.pixel_y_um = s.pixel_y_um;
    a.temperature_c = s.temperature_c;
    a.layer_thickness_m = layer_thickness_m(s.thickness_index);
    a.solver = s.solver;
    for (int k = 0; k < 4; ++k) {
        // An unmatched material gets coefficient 0 and the name "Conductive Material".
        const MaterialPreset& preset = material_presets[preset_row_or_unmatched(s.preset_row[k])];
        a.conductivity[k] = s.conductivity[k];
        a.temperature_coefficient[k] = preset.temperature_coefficient;
        a.material_name[k] = preset.name;
    }
    return a;
}
