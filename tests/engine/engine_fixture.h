// Small images, parameters and GUI hooks for the engine tests.
#pragma once

#include "engine/analysis.h"
#include "engine/check.h"
#include "engine/gui_hooks.h"
#include "engine/multigrid_runtime.h"
#include "engine/simulation_state.h"
#include "engine/cg_solver.h"
#include "engine/network.h"
#include "engine/run.h"
#include "engine/worker.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fixture {

// The start-up colours of the seven swatches, 0xRRGGBB00.
constexpr std::uint32_t sink = 0x0000FF00;
constexpr std::uint32_t source = 0x00FF0000;
constexpr std::uint32_t substrate = 0x00000000;
constexpr std::uint32_t m1 = 0xFF000000;
constexpr std::uint32_t m2 = 0xC0C0C000;
constexpr std::uint32_t m3 = 0xFFD70000;
constexpr std::uint32_t m4 = 0x80808000;
constexpr std::uint32_t default_colours[7] = {sink, source, substrate, m1, m2, m3, m4};

// A 24-bit image, rows top first. Pixels start as substrate.
struct Image {
    int width;
    int height;
    std::vector<unsigned char> pixels;

    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}
    void set(int x, int y, std::uint32_t colour) {
        unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = static_cast<unsigned char>(colour >> 24);
        p[1] = static_cast<unsigned char>(colour >> 16);
        p[2] = static_cast<unsigned char>(colour >> 8);
    }
    // Rows of characters: G sink, S source, . substrate, 1..4 materials,
    // ? a colour of no material.
    static Image from_rows(const std::vector<std::string>& rows) {
        Image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) image.set(x, y, colour_of(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
        return image;
    }
    static std::uint32_t colour_of(char c) {
        switch (c) {
        case 'G': return sink;
        case 'S': return source;
        case '1': return m1;
        case '2': return m2;
        case '3': return m3;
        case '4': return m4;
        case '?': return 0x12345600;
        default: return substrate;
        }
    }
    // Hands the pixels to the record as the image loader would.
    void load(SimulationState& s) const {
        s.grid.image_width = width;
        s.grid.image_height = height;
        s.grid.image_depth = 3;
        s.input_pixels = pixels.data();
    }
};

inline AnalysisSettings settings(double threads = 1) {
    AnalysisSettings s{};
    s.threads = threads;
    s.max_iterations = 100000;
    s.cutoff = 1e-16;
    s.source_voltage = 1.0;
    s.pixel_x_um = 10.0;
    s.pixel_y_um = 10.0;
    s.temperature_c = 20.0;
    s.layer_thickness_m = 34.057102904199995e-6;
    for (int k = 0; k < 4; ++k) {
        s.conductivity[k] = 58.0;
        s.temperature_coefficient[k] = 0.0;
        s.material_name[k] = "Conductive Material";
    }
    return s;
}

// Four materials at 45 degrees C, pixels 10 x 15 um, a cutoff far below the
// default so that the solvers agree with each other and a dense solve to 1e-9.
inline AnalysisSettings mixed_settings(double threads) {
    AnalysisSettings s = settings(threads);
    s.cutoff = 1e-24;
    s.source_voltage = 1.5;
    s.pixel_x_um = 10.0;
    s.pixel_y_um = 15.0;
    s.temperature_c = 45.0;
    const double conductivity[4] = {58.0, 14.3, 3.5, 0.9};
    const double coefficient[4] = {3.9, 0.0, 4.5, 0.0};
    for (int k = 0; k < 4; ++k) {
        s.conductivity[k] = conductivity[k];
        s.temperature_coefficient[k] = coefficient[k];
    }
    return s;
}

// Every material, holes of substrate, colours of no material, islands; a
// source row at the top and a sink row at the bottom.
inline std::vector<std::string> mixed_rows(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    const char pool[] = "11111122233344441111..?";
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof pool) - 2);
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    for (auto& row : rows)
        for (auto& c : row) c = pool[pick(random)];
    for (int x = 0; x < width / 2; ++x) {
        rows.front()[static_cast<std::size_t>(x)] = 'S';
        rows.back()[static_cast<std::size_t>(width - 1 - x)] = 'G';
    }
    return rows;
}

// Counts the hook calls of a run; installed for the life of the object.
struct HookCounter {
    static std::atomic<int> progress_starts;
    static std::atomic<int> progress_values;
    static std::atomic<int> progress_resets;
    static std::atomic<int> run_starts;
    static std::atomic<int> run_successes;
    static std::atomic<int> run_ends;
    static std::atomic<int> locks;
    static std::atomic<int> unlocks;
    // Called from progress_value with the number of calls so far.
    static void (*on_progress)(int calls);

    GuiHooks previous;
    HookCounter() : previous(gui_hooks) {
        for (auto* c : {&progress_starts, &progress_values, &progress_resets, &run_starts, &run_successes,
                        &run_ends, &locks, &unlocks})
            c->store(0);
        on_progress = nullptr;
        gui_hooks = GuiHooks{};
        gui_hooks.lock = [] { ++locks; };
        gui_hooks.unlock = [] { ++unlocks; };
        gui_hooks.progress_start = [](double) { ++progress_starts; };
        gui_hooks.progress_value = [](double) {
            const int calls = ++progress_values;
            if (on_progress) on_progress(calls);
        };
        gui_hooks.progress_reset = [] { ++progress_resets; };
        gui_hooks.run_started = [] { ++run_starts; };
        gui_hooks.run_succeeded = [] { ++run_successes; };
        gui_hooks.run_ended = [] { ++run_ends; };
    }
    ~HookCounter() {
        gui_hooks = previous;
        on_progress = nullptr;
    }
};

inline std::atomic<int> HookCounter::progress_starts{0};
inline std::atomic<int> HookCounter::progress_values{0};
inline std::atomic<int> HookCounter::progress_resets{0};
inline std::atomic<int> HookCounter::run_starts{0};
inline std::atomic<int> HookCounter::run_successes{0};
inline std::atomic<int> HookCounter::run_ends{0};
inline std::atomic<int> HookCounter::locks{0};
inline std::atomic<int> HookCounter::unlocks{0};
inline void (*HookCounter::on_progress)(int) = nullptr;

// A test's own record and run result, with the process-wide flags and the
// thread count as a fresh process has them.
struct EngineTest {
    SimulationState record;
    RunResult result;

    EngineTest() { reset(); }
    ~EngineTest() { reset(); }
    static void reset() {
        handshake.program_running.store(1);
        handshake.analysis_running.store(0);
        set_solver_threads(1);
    }

    // Loads the image into the record and runs the check with the start-up
    // colours; the image must outlive the analysis.
    int check(const Image& image) {
        image.load(record);
        return run_image_check(record, default_colours);
    }

    // Sets the analysis up and runs it; the log then holds only the run's own lines.
    RunOutcome run(const AnalysisSettings& analysis) {
        result.analysis = prepare_analysis(record, analysis);
        CaptureLog::clear();
        run_analysis(record, result);
        return result.outcome;
    }

    // Checks the image, then runs.
    RunOutcome analyse(const Image& image, const AnalysisSettings& analysis) {
        EXPECT_EQ(check(image), 0);
        return run(analysis);
    }

    // The same with the given solver.
    RunOutcome analyse(const Image& image, AnalysisSettings analysis, SolverKind solver) {
        analysis.solver = solver;
        return analyse(image, analysis);
    }
};

// A test that runs with the multigrid runtime started, as the programs start
// it, on a record of its own.
class MultigridTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(start_multigrid_runtime()) << multigrid_unavailable_reason(); }
    EngineTest state;
};

} // namespace fixture
