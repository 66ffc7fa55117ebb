/*
 * Maps the colour of every image pixel to a material class, refuses images and settings that
 * cannot make a network, and flood-fills the conducting cells to see what joins what. The colours
 * go into the material table first, and classification matches pixels against that table, so the
 * order of the calls matters. The pixel counts left in the same table later decide which materials
 * have their settings tested. The flood fill changes nothing in the simulation state: it needs
 * only a grid, a class array and a table of conducting classes.
 */
#include "engine/check.h"

#include "engine/messages.h"
#include "engine/simulation_state.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

// Compares every pair once, so three equal colours give three messages. The low byte is masked off
// because classification packs a pixel with a low byte of 0: a colour of 0x123456FF is stored as
// 0x12345600 and matches the pixel bytes 0x12, 0x34, 0x56.
int check_material_colours(SimulationState& s, const std::uint32_t colours[7]) {
    MaterialDefinition* table = s.material_table;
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

// Reads the pixels as one tightly packed stream of `image_depth` bytes each, with no padding
// between rows; bytes after the third are skipped. The colours must already be in the material
// table.
int classify_pixels(SimulationState& s, std::uint8_t* classes) {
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

    // Covers the one-cell border as well, which the loops below never write. It stays substrate
    // and so separates the image from the edge of the arrays.
    std::memset(classes, Substrate, static_cast<std::size_t>(g.cell_count));

    MaterialDefinition* table = s.material_table;
    std::uint32_t colours[class_count];
    for (int k = 0; k < class_count; ++k) colours[k] = table[k].colour;
    std::int32_t counts[8] = {};

    const unsigned char* pixel = s.input_pixels;
    const std::size_t depth = static_cast<std::size_t>(g.image_depth);
    for (std::int32_t y = 0; y < g.image_height; ++y) {
        // Skips the border row above and the border cell on the left. For an image 3 pixels wide
        // the grid is 5 wide, so pixel (0, 0) lands in cell 1 * 5 + 1 = 6.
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
            // A pixel of unknown colour behaves as substrate in the network but is counted under
            // its own entry, so the substrate count does not include it.
            row[x] = static_cast<std::uint8_t>(entry == unknown_entry ? Substrate : entry);
        }
    }
    // Stored before the tests below, so the table holds the real counts even when the image is
    // refused.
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

// Classification comes after the grid allocation because it writes into the cell array and tests
// the grid dimensions against the image.
int run_image_check(SimulationState& s, const std::uint32_t colours[7]) {
    if (check_material_colours(s, colours) != 0) return -1;
    if (!s.input_pixels) return -1;
    log_message("Allocating memory...");
    if (allocate_grid(s) != 0) return -1;
    if (classify_pixels(s, s.cell_class) != 0) return -1;

    const MaterialDefinition* table = s.material_table;
    log_message("Image check:");
    log_message("  Source pixel count  = %i", table[Source].matched_pixels);
    log_message("  Sink pixel count    = %i", table[Sink].matched_pixels);
    log_message("  FR-4 pixel count    = %i", table[Substrate].matched_pixels);
    for (int k = 0; k < 4; ++k)
        log_message("  Material %d pixel count = %i", k + 1, table[Material1 + k].matched_pixels);
    log_message("  Unknown pixel count = %i", table[unknown_entry].matched_pixels);
    return 0;
}

// Needs the pixel counts and the class conductances to be in place already. Tests run in a fixed
// order and stop at the first failure, so a later problem shows only once the earlier ones are
// solved.
std::string network_settings_problem(const SimulationState& s) {
    // Comparisons are written so that a value that is not a number fails.
    const double dx_um = s.pixel_width * 1e6;
    const double dy_um = s.pixel_height * 1e6;
    if (!(dx_um >= 1e-3 && dx_um <= 1e4 && dy_um >= 1e-3 && dy_um <= 1e4))
        return format_message(
            "Error! Pixel dimensions %g x %g \xC2\xB5m: each must be from 0.001 to 10000 \xC2\xB5m", dx_um,
            dy_um);
    if (!(s.layer_thickness > 0 && std::isfinite(s.layer_thickness)))
        return format_message("Error! Layer thickness %g \xC2\xB5m: a thickness above 0 is needed",
                              s.layer_thickness * 1e6);
    // Only the magnitude counts, so a negative source voltage is accepted.
    const double v = std::fabs(s.source_voltage);
    if (!(v >= 1e-12 && v <= 1e12))
        return format_message("Error! Source voltage %g V: a magnitude from 1e-12 to 1e+12 V is needed",
                              s.source_voltage);
    // A cutoff of 0 runs the solve to its iteration limit.
    if (!(s.cutoff >= 0))
        return format_message("Error! Cutoff %g: a number of 0 or above is needed", s.cutoff);

    for (int k = 0; k < 4; ++k) {
        const int cls = Material1 + k;
        // Material 1 counts for the source and sink cells too.
        if (k > 0 && s.material_table[cls].matched_pixels == 0) continue;
        const double sigma = s.conductivity[k];
        const bool pads = k == 0;
        if (!(std::isfinite(sigma) && (pads ? sigma > 0 : sigma >= 0)))
            return format_message(
                "Error! Material %d conductivity %g MS/m: %s", k + 1, sigma * 1e-6,
                pads ? "a finite value above 0 is needed (source and sink conduct like material 1)"
                     : "a finite value of 0 or above is needed");
        // Its conductances would be 0 and fail the lower bound below, although a material that
        // carries no current is allowed.
        if (sigma == 0) continue; // a material that does not conduct
        for (const double g : {s.class_conductance_x[cls], s.class_conductance_y[cls]}) {
            if (!(g >= 1e-30 && g <= 1e30))
                return format_message(
                    "Error! Material %d conductivity %g MS/m with pixels of %g x %g \xC2\xB5m "
                    "gives a conductance of %g S/pixel: from 1e-30 to 1e+30 S is needed",
                    k + 1, sigma * 1e-6, dx_um, dy_um, g);
        }
    }
    return std::string();
}

namespace {

// A first-in first-out queue of cells that drops its consumed front once
// that is half of the storage, so it holds about the fill's front.
class CellQueue {
  public:
    void push(std::int32_t cell) {
        // Erasing waits until the consumed part is at least as long as the rest, so it moves no
        // more cells than were popped since the last erase, and the cost per cell stays constant
        // on average. With 10000 cells stored it happens once 5000 are consumed; the 4096 floor
        // spares short queues.
        if (head_ >= 4096 && head_ * 2 >= cells_.size()) {
            cells_.erase(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        cells_.push_back(cell);
    }
    bool empty() const { return head_ == cells_.size(); }
    // The queue must not be empty. The cell stays in storage until a later push erases it.
    std::int32_t pop() { return cells_[head_++]; }

  private:
    std::vector<std::int32_t> cells_;
    std::size_t head_ = 0;
};

// State of one flood fill, shared by successive calls of `spread`. The marks double as the visited
// set, so they must be all 0 at the start, and `sink_reached` stays set once any spread has met a
// sink.
struct Fill {
    const std::uint8_t* classes;
    const bool* conducts;
    std::int32_t width; // grid width: the distance to the cell below
    std::vector<std::uint8_t>& marks;
    CellQueue queue;
    bool sink_reached = false;

    void seed(std::int32_t cell, std::uint8_t mark) {
        // Marking when a cell is queued, not when it is popped, keeps a cell with several queued
        // neighbours from entering the queue twice.
        marks[static_cast<std::size_t>(cell)] = mark;
        queue.push(cell);
    }

    // Gives every conducting cell joined to the queued ones the mark of the
    // cell it was reached from; returns how many cells it took from the queue.
    std::int64_t spread() {
        std::int64_t count = 0;
        while (!queue.empty()) {
            const std::int32_t cell = queue.pop();
            const std::uint8_t mark = marks[static_cast<std::size_t>(cell)];
            ++count;
            if (classes[cell] == Sink) sink_reached = true;
            // There is no bounds test: the non-conducting border stops the fill before a neighbour
            // index can leave the grid.
            for (const std::int32_t next : {cell - width, cell - 1, cell + 1, cell + width}) {
                if (marks[static_cast<std::size_t>(next)] || !conducts[classes[next]]) continue;
                seed(next, mark);
            }
        }
        return count;
    }
};

} // namespace

Connectivity find_connectivity(const AnalysisGrid& grid, const std::uint8_t* classes,
                               const bool conducts[class_count], std::vector<std::uint8_t>* marks) {
    Connectivity found;
    if (!classes || grid.cell_count <= 0) return found;
    std::vector<std::uint8_t> own_marks;
    std::vector<std::uint8_t>& reached = marks ? *marks : own_marks;
    try {
        reached.assign(static_cast<std::size_t>(grid.cell_count), 0);
        Fill fill{classes, conducts, grid.grid_width, reached, CellQueue{}, false};
        const std::int32_t first = grid.first_cell;
        const std::int32_t end = grid.end_cell;

        // Everything the source cells reach, then what the remaining sink
        // cells reach; conductor cells left over belong to islands.
        for (std::int32_t c = first; c < end; ++c)
            if (classes[c] == Source && conducts[Source]) fill.seed(c, joined_to_pad);
        fill.spread();
        // Must be read before the sinks are seeded, since the next spread sets the flag for any
        // sink it starts from.
        found.connected = fill.sink_reached;
        for (std::int32_t c = first; c < end; ++c)
            if (classes[c] == Sink && conducts[Sink] && !reached[static_cast<std::size_t>(c)])
                fill.seed(c, joined_to_pad);
        fill.spread();
        for (std::int32_t c = first; c < end; ++c) {
            // Each cell that passes starts a new island, and the spread marks the whole of it
            // before the scan goes on. Two separate islands of 5 and 3 cells give `islands` 2 and
            // `island_pixels` 8.
            if (classes[c] < Material1 || !conducts[classes[c]] || reached[static_cast<std::size_t>(c)])
                continue;
            fill.seed(c, in_island);
            found.island_pixels += fill.spread();
            ++found.islands;
        }
        found.complete = true;
    } catch (const std::bad_alloc&) {
        // Drops partial results, so `complete` is false again; a caller's marks may then be
        // unfinished.
        found = Connectivity{};
    }
    return found;
}
