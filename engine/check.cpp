#include "engine/check.h"

#include "engine/messages.h"
#include "engine/simulation_state.h"

#include <cstring>

int check_material_colours(const std::uint32_t colours[7]) {
    MaterialDefinition* table = simulation.material_table;
    for (int k = 0; k < 8; ++k) table[k].matched_pixels = 0;
    for (int k = 0; k < class_count; ++k) table[k].colour = colours[k] & 0xFFFFFF00u;

    int equal = 0;
    for (int i = 0; i < class_count; ++i) {
        for (int j = i + 1; j < class_count; ++j) {
            if (table[i].colour == table[j].colour) {
                log_error("Error! Materials %d and %d have equal colors!", i, j);
                equal = 1;
            }
        }
    }
    return equal;
}

int classify_pixels(std::uint8_t* classes) {
    SimulationState& s = simulation;
    const AnalysisGrid& g = s.grid;
    if (!classes) {
        log_message("Allocating memory error!");
        return -1;
    }
    if (!s.input_pixels || g.image_depth < 3) {
        log_error("Error! No 24-bit image data to classify");
        return -1;
    }
    // The grid must have been sized for this image, or the writes below would
    // leave the arrays.
    if (g.grid_width != g.image_width + 2 || g.grid_height != g.image_height + 2 ||
        g.cell_count > s.allocated_cells) {
        log_message("Allocating memory error!");
        return -1;
    }

    std::memset(classes, Substrate, static_cast<std::size_t>(g.cell_count));

    MaterialDefinition* table = s.material_table;
    std::uint32_t colours[class_count];
    for (int k = 0; k < class_count; ++k) colours[k] = table[k].colour;
    std::int32_t counts[8] = {};

    const unsigned char* pixel = s.input_pixels;
    const std::size_t depth = static_cast<std::size_t>(g.image_depth);
    for (std::int32_t y = 0; y < g.image_height; ++y) {
        std::uint8_t* row = classes + static_cast<std::size_t>(y + 1) * g.grid_width + 1;
        for (std::int32_t x = 0; x < g.image_width; ++x, pixel += depth) {
            const std::uint32_t packed = (std::uint32_t{pixel[0]} << 24) | (std::uint32_t{pixel[1]} << 16) |
                                         (std::uint32_t{pixel[2]} << 8);
            int entry = unknown_entry;
            for (int k = 0; k < class_count; ++k) {
                if (packed == colours[k]) {
                    entry = k;
                    break;
                }
            }
            ++counts[entry];
            row[x] = static_cast<std::uint8_t>(entry == unknown_entry ? Substrate : entry);
        }
    }
    for (int k = 0; k < 8; ++k) table[k].matched_pixels = counts[k];

    if (counts[Sink] == 0) {
        log_error("Error! No GND pixels");
        return -1;
    }
    if (counts[Source] == 0) {
        log_error("Error! No source pixels");
        return -1;
    }
    if (counts[Material1] + counts[Material2] + counts[Material3] + counts[Material4] == 0) {
        log_error("Error! No conductor pixels");
        return -1;
    }
    return 0;
}

int run_image_check(const std::uint32_t colours[7]) {
    if (check_material_colours(colours) != 0) return -1;
    if (!simulation.input_pixels) return -1;
    log_message("Allocating memory...");
    if (allocate_grid() != 0) return -1;
    if (classify_pixels(simulation.cell_class) != 0) return -1;

    const MaterialDefinition* table = simulation.material_table;
    log_message("Image check:");
    log_message("  Source pixel count  = %i", table[Source].matched_pixels);
    log_message("  Sink pixel count    = %i", table[Sink].matched_pixels);
    log_message("  FR-4 pixel count    = %i", table[Substrate].matched_pixels);
    for (int k = 0; k < 4; ++k)
        log_message("  Material %d pixel count = %i", k + 1, table[Material1 + k].matched_pixels);
    log_message("  Unknown pixel count = %i", table[unknown_entry].matched_pixels);
    return 0;
}
