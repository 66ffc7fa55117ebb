/*
 * Turns the voltages, link conductances and pixel currents of a solved run into power densities,
 * hotspots, a check against the density limit, and the text lines that show them.
 * update_result_figures drives this: it empties the old figures, computes the power field and its
 * extremes, searches the hotspots, and only then marks the figures valid and logs them. The two
 * line builders read nothing but finished figures and return no lines while these are not valid.
 * Any scaling of the solution, such as current drive's, has to be done before the update.
 */
#include "engine/result_figures.h"

#include "engine/messages.h"
#include "engine/network.h"
#include "engine/run_outcome.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A/m^2 per A of pixel current, in A/mm^2: 1 / (dx t) * 1e-6.
double density_per_ampere(const RunGeometry& g) {
    // One pixel column's cross-section. A pixel 100 um wide in a 35 um layer has 3.5e-9 m^2, so 1
    // A stands for about 286 A/mm^2. A width or thickness of 0 gives the factor 0, which also
    // turns the limit test of find_hotspots off.
    const double area = g.pixel_width * g.thickness;
    return area > 0 ? 1e-6 / area : 0.0;
}

// The solver's team size: the thread count the user chose for the run.
int team_size() {
    const int threads = solver_threads();
    return threads > 0 ? threads : omp_get_max_threads();
}

// Wider than the Material1 test used for the smallest power density: every class but Substrate can
// hold a hotspot.
bool conducting(std::uint8_t cls) {
    return cls != Substrate;
}

struct Candidate {
    double value;
    // Index into the whole grid, border included, not an image pixel number.
    std::int32_t cell;
};

// Higher value first; equal values in cell order, so the order does not
// depend on the thread count.
bool comes_before(const Candidate& a, const Candidate& b) {
    return a.value > b.value || (a.value == b.value && a.cell < b.cell);
}

} // namespace

RunGeometry run_geometry(const SimulationState& s) {
    // Fills RunGeometry by position, so a change in the order of its fields has to be made here
    // too.
    return {s.pixel_width, s.pixel_height, s.layer_thickness, s.conductivity[0]};
}

double compute_power_density(const AnalysisGrid& grid, const double* voltage, const double* link_x,
                             const double* link_y, const RunGeometry& geometry, double* out) {
    const std::int32_t w = grid.grid_width;
    const std::int32_t first = grid.first_cell;
    const std::int32_t end = grid.end_cell;
    const std::int32_t cells = grid.cell_count;
    const double area_mm2 = geometry.pixel_width * geometry.pixel_height * 1e6;
    // The 0.5 is each cell's half of a link. With pixels of 0.1 x 0.1 mm the area is 0.01 mm^2 and
    // the scale 50, so a link of 4 S at 0.5 V, which turns 1 W into heat, adds 50 W/mm^2 to both
    // its cells.
    const double scale = area_mm2 > 0 ? 0.5 / area_mm2 : 0.0;
    double total = 0.0;
    // Each link's power is counted once in the total (the right and lower
    // links of a cell) and half in each of its two cells.
#pragma omp parallel num_threads(team_size())
    {
#pragma omp for schedule(static) nowait
        // The three loops write separate ranges of out, so no thread needs to wait between them;
        // the first two zero the cells outside the sweep.
        for (std::int32_t i = 0; i < first; ++i)
            out[i] = 0.0;
#pragma omp for schedule(static) nowait
        for (std::int32_t i = end; i < cells; ++i)
            out[i] = 0.0;
#pragma omp for schedule(static) reduction(+ : total)
        for (std::int32_t i = first; i < end; ++i) {
            const double v = voltage[i];
            const double dr = v - voltage[i + 1];
            const double dl = voltage[i - 1] - v;
            const double dd = v - voltage[i + w];
            const double du = voltage[i - w] - v;
            const double right = link_x[i] * dr * dr;
            const double down = link_y[i] * dd * dd;
            const double sum = right + link_x[i - 1] * dl * dl + down + link_y[i - w] * du * du;
            out[i] = sum * scale;
            // The left and upper links are added by the cells i - 1 and i - w. The threads' sums
            // are combined in no fixed order, so the last digits of the total can differ from call
            // to call.
            total += right + down;
        }
    }
    return total;
}

HotspotSearch find_hotspots(const AnalysisGrid& grid, const double* current_magnitude,
                            const std::uint8_t* cell_class, const RunGeometry& geometry, int count,
                            double limit) {
    HotspotSearch result;
    const std::int32_t w = grid.grid_width;
    const int width = grid.image_width;
    const int height = grid.image_height;
    if (width <= 0 || height <= 0 || !current_magnitude || !cell_class) return result;
    const double per_ampere = density_per_ampere(geometry);
    // Without a usable limit the threshold becomes HUGE_VAL, which no current exceeds, so the
    // passes below need no separate case. At 286 A/mm^2 per ampere, a limit of 100 A/mm^2 becomes
    // about 0.35 A.
    const bool has_limit = limit > 0;
    // The limit as a pixel current, so the passes compare currents.
    const double limit_current = has_limit && per_ampere > 0 ? limit / per_ampere : HUGE_VAL;
    const double* j = current_magnitude;
    // Substrate reads as 0 whatever its stored current, so it can neither beat a conductor beside
    // it nor join a region.
    auto value = [&](std::int32_t i) { return conducting(cell_class[i]) ? j[i] : 0.0; };

    // One pass: the local maxima (at least as high as each 4-neighbour) and
    // the pixels over the limit.
    std::vector<Candidate> candidates;
    std::int64_t over = 0;
#pragma omp parallel num_threads(team_size())
    {
        std::vector<Candidate> mine;
        std::int64_t my_over = 0;
#pragma omp for schedule(static) nowait
        for (int y = 1; y <= height; ++y) {
            const std::int32_t row = y * w;
            for (std::int32_t i = row + 1; i <= row + width; ++i) {
                const double v = value(i);
                // Written as a negation so that a value that is not a number is skipped along with
                // the zeros.
                if (!(v > 0)) continue;
                // Counted before the test for a maximum, since every pixel over the limit counts,
                // not only the peaks.
                if (v > limit_current) ++my_over;
                // With >= every pixel of a plateau becomes a candidate; a strict test would find
                // none there. In a row of 3, 5, 5, 3 both fives qualify, and the region grown from
                // the first one takes the second.
                if (v >= value(i - 1) && v >= value(i + 1) && v >= value(i - w) && v >= value(i + w))
                    mine.push_back({v, i});
            }
        }
#pragma omp critical(tavelin_hotspot_candidates)
        {
            // The threads arrive here in any order, so the candidates are unordered until
            // comes_before sorts them.
            candidates.insert(candidates.end(), mine.begin(), mine.end());
            over += my_over;
        }
    }
    result.pixels_over_limit = has_limit ? over : 0;

    // Maxima at the rounding level of the highest are no spots.
    double highest = 0;
    // The highest pixel has no higher neighbour and is therefore always a candidate, so the list
    // is enough to find it. A highest current of 2 A then drops the maxima below 2e-9 A.
    for (const Candidate& c : candidates)
        highest = std::max(highest, c.value);
    const double noise = highest * hotspot_noise_fraction;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [noise](const Candidate& c) { return c.value < noise; }),
                     candidates.end());

    // Spots in falling order of their peaks. Rounds: drop the candidates that
    // earlier spots took, put the highest `batch` of the rest in order and
    // walk them. The first of a round is never taken, so every round but the
    // last adds a spot, and a plateau's many candidates go in one round.
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(grid.cell_count), 0);
    std::vector<std::int32_t> stack;
    const int wanted = std::max(count, 0);
    // Ten wanted spots give batches of 224, so a plateau with a huge number of candidates is not
    // sorted as a whole.
    const std::size_t batch = 64 + 16 * static_cast<std::size_t>(wanted);
    bool done = false;
    while (!done) {
        candidates.erase(
            std::remove_if(candidates.begin(), candidates.end(),
                           [&](const Candidate& c) { return taken[static_cast<std::size_t>(c.cell)]; }),
            candidates.end());
        if (candidates.empty()) break;
        const std::size_t round = std::min(batch, candidates.size());
        std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(round),
                          candidates.end(), comes_before);
        for (std::size_t k = 0; k < round && !done; ++k) {
            const Candidate peak = candidates[k];
            // A spot found earlier in this same round may have taken this cell after the list was
            // cleaned.
            if (taken[static_cast<std::size_t>(peak.cell)]) continue;
            const bool listed = static_cast<int>(result.spots.size()) < wanted;
            const bool exceeds = peak.value > limit_current;
            // Peaks come in falling order, so once the list is full and a peak keeps the limit, no
            // later one can matter. Peaks over the limit go on being counted beyond the list.
            // has_peak lets the first spot through even with a count of 0 and no limit, so that
            // the peak is still reported.
            if (!listed && !exceeds && result.has_peak) {
                done = true;
                break;
            }

            // The spot's region: 4-connected, at least the fraction of its peak.
            const double floor = peak.value * hotspot_region_fraction;
            stack.assign(1, peak.cell);
            // Cells are marked when they are pushed, not when they are popped, so each enters the
            // stack at most once.
            taken[static_cast<std::size_t>(peak.cell)] = 1;
            while (!stack.empty()) {
                const std::int32_t i = stack.back();
                stack.pop_back();
                for (const std::int32_t n : {i - 1, i + 1, i - w, i + w}) {
                    std::uint8_t& mark = taken[static_cast<std::size_t>(n)];
                    // The floor comes from the peak, not from the neighbouring cell: with a peak
                    // of 2 A, a pixel of 1 A joins and one of 0.9 A ends the region there. The
                    // border must carry no current, as this test is what keeps the fill off it and
                    // the neighbour indices within the grid.
                    if (!mark && value(n) >= floor && value(n) > 0) {
                        mark = 1;
                        stack.push_back(n);
                    }
                }
            }

            Hotspot h;
            // Undoes the cell numbering and takes off the border. With a grid width of 12, cell 27
            // is column 2, row 1; for pixels of 0.1 mm its centre lies at 0.25 x 0.15 mm.
            h.column = peak.cell % w - 1;
            h.row = peak.cell / w - 1;
            h.x_mm = (h.column + 0.5) * geometry.pixel_width * 1e3;
            h.y_mm = (h.row + 0.5) * geometry.pixel_height * 1e3;
            h.current = peak.value;
            h.density = peak.value * per_ampere;
            // The first spot's peak is the highest pixel of all.
            if (!result.has_peak) {
                result.peak = h;
                result.has_peak = true;
                if (exceeds) result.largest_excess = h.density - limit;
            }
            // Counted whether or not the spot is listed, so this can be larger than the size of
            // spots.
            if (exceeds) ++result.spots_over_limit;
            if (listed) result.spots.push_back(h);
        }
    }
    return result;
}

void update_result_figures(const SimulationState& s, const FigureSettings& settings, ResultFigures& f,
                           bool run_succeeded) {
    // Cleared before the success test, so a failed run leaves no figure of the run before it;
    // geometry and settings keep their old values in that case.
    f.valid = false;
    f.hotspots = HotspotSearch{};
    f.total_power = 0;
    f.min_power_density = f.max_power_density = 0;
    if (!run_succeeded) {
        // The block stays where it is (a picture rendered from it may still
        // name it) but holds nothing of the run that failed.
        std::fill(f.power_density.begin(), f.power_density.end(), 0.0);
        return;
    }
    const AnalysisGrid& g = s.grid;
    f.geometry = run_geometry(s);
    f.settings = settings;
    // Unlike the fill above, this can move the block when the grid has grown, so data() is taken
    // only after it.
    f.power_density.assign(static_cast<std::size_t>(g.cell_count), 0.0);
    f.total_power = compute_power_density(g, s.voltage, s.link_conductance_x, s.link_conductance_y,
                                          f.geometry, f.power_density.data());
    double low = HUGE_VAL, high = 0;
    for (int y = 1; y <= g.image_height; ++y) {
        for (std::int32_t i = y * g.grid_width + 1; i <= y * g.grid_width + g.image_width; ++i) {
            const double p = f.power_density[static_cast<std::size_t>(i)];
            if (p > high) high = p;
            // Classes below Material1 can set the maximum but not the minimum. If the image has no
            // material pixel, low stays infinite and 0 is stored instead.
            if (s.cell_class[i] >= Material1 && p < low) low = p;
        }
    }
    f.max_power_density = high;
    f.min_power_density = std::isfinite(low) ? low : 0.0;
    f.hotspots = find_hotspots(g, s.current_magnitude, s.cell_class, f.geometry, f.settings.hotspot_count,
                               f.settings.density_limit);
    // Has to be set before the lines are built, because result_figure_lines returns nothing for
    // figures that are not valid.
    f.valid = true;
    for (const std::string& line : result_figure_lines(f))
        log_message_locked("%s", line.c_str());
}

std::vector<std::string> result_figure_lines(const ResultFigures& f) {
    std::vector<std::string> lines;
    if (!f.valid) return lines;
    lines.push_back(format_message("  Total dissipated power    = %14.7g  W", f.total_power));
    if (f.hotspots.has_peak) {
        const Hotspot& p = f.hotspots.peak;
        lines.push_back(format_message("  Peak density location     = pixel (%d, %d), %.4f x %.4f mm",
                                       p.column, p.row, p.x_mm, p.y_mm));
    }
    const double limit = f.settings.density_limit;
    // The same test as in find_hotspots: a limit of 0 or below gets no line at all, neither kept
    // nor exceeded.
    if (limit > 0) {
        if (f.hotspots.pixels_over_limit > 0)
            lines.push_back(format_message(
                "  Density limit %g A/mm^2 EXCEEDED: %lld pixels in %d spots, largest excess %.6g A/mm^2",
                limit, static_cast<long long>(f.hotspots.pixels_over_limit), f.hotspots.spots_over_limit,
                f.hotspots.largest_excess));
        else
            lines.push_back(format_message("  Density limit %g A/mm^2 kept: no pixel exceeds it", limit));
    }
    int number = 0;
    for (const Hotspot& h : f.hotspots.spots)
        lines.push_back(format_message("  Hotspot %2d: pixel (%d, %d), %.4f x %.4f mm, %.6g A/mm^2, %.6g A",
                                       ++number, h.column, h.row, h.x_mm, h.y_mm, h.density, h.current));
    return lines;
}

std::vector<std::string> key_figure_lines(const RunOutcome& run, const ResultFigures& f) {
    std::vector<std::string> lines;
    if (!run.converged || !f.valid) return lines;
    lines.push_back(format_message("Supply current: %.6g A", run.supply_current));
    // A negative resistance is run_analysis's mark for a source current of exactly 0, where the
    // quotient does not exist; the line is then left out.
    if (run.resistance >= 0) lines.push_back(format_message("Resistance: %.6g \xCE\xA9", run.resistance));
    lines.push_back(format_message("Dissipated power: %.6g W", f.total_power));
    if (f.hotspots.has_peak) {
        const Hotspot& p = f.hotspots.peak;
        lines.push_back(format_message("Peak density: %.6g A/mm\xC2\xB2", p.density));
        lines.push_back(
            format_message("  at pixel (%d, %d), %.3f x %.3f mm", p.column, p.row, p.x_mm, p.y_mm));
    }
    const double limit = f.settings.density_limit;
    if (limit > 0) {
        // Decides by the same pixel count as result_figure_lines, so the picture and the log agree
        // on the limit.
        if (f.hotspots.pixels_over_limit > 0)
            lines.push_back(format_message("Limit %g A/mm\xC2\xB2 EXCEEDED by %.6g A/mm\xC2\xB2", limit,
                                           f.hotspots.largest_excess));
        else
            lines.push_back(format_message("Limit %g A/mm\xC2\xB2 kept", limit));
    }
    return lines;
}
