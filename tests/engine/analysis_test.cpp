#include "engine/analysis.h"

#include "engine_fixture.h"
#include "support/capture_log.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// In metres. The log shows it as 34.0571 µm, and the conductances expected below are computed from
// it.
const double one_ounce = 34.057102904199995e-6;
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(AnalysisSetUp, ParameterBlock) {
    fixture::EngineTest state;
    struct Case {
        double pixel_um, temperature, coefficient, conductivity;
        int width, height;
        std::vector<std::string> lines; // from "  Pixel dimensions" on, up to material 1's lines
    };
    // In the first case 1000 pixels of 25.4 µm make 25.4 mm. At 70 degrees the conductivity is 58
    // * (1 - 0.0039 * (70 - 20)) = 46.69 MS/m, and for square pixels the conductance is that times
    // the thickness: 46.69e6 * 34.0571e-6 = 1590.13 S. The second case sits at the 20 degree
    // reference, so 58 stays as it is.
    const Case cases[] = {
        {25.4, 70.0, 3.9, 58.0, 1000, 500,
         {"  Pixel dimensions          = 25.4 x 25.4 \xC2\xB5m (1 x 1 mil)",
          "  Image dimensions          = 25.4 x 12.7 mm (1 x 0.5 in)",
          "  Layer thickness           = 34.0571 \xC2\xB5m (1.34083 mil)", "  Source voltage            = 1.5 V",
          "  Initial temperature       = 70 deg C",
          "  Material 1 conductivity   =      46.69 MS/m   Copper Foil (Cu)",
          "  Material 1 conductance    = 1590.13 S/pixel  "}},
        {10.0, 20.0, 3.9, 58.0, 3, 2,
         {"  Pixel dimensions          = 10 x 10 \xC2\xB5m (0.393701 x 0.393701 mil)",
          "  Image dimensions          = 0.03 x 0.02 mm (0.0011811 x 0.000787402 in)",
          "  Layer thickness           = 34.0571 \xC2\xB5m (1.34083 mil)", "  Source voltage            = 1.5 V",
          "  Initial temperature       = 20 deg C",
          "  Material 1 conductivity   =         58 MS/m   Copper Foil (Cu)",
          "  Material 1 conductance    = 1975.31 S/pixel  "}},
    };
    for (const Case& c : cases) {
        state.record.grid.image_width = c.width;
        state.record.grid.image_height = c.height;
        AnalysisSettings settings = fixture::settings(1);
        // The fraction shows that the limit is cut, not rounded: 5000 is expected both in the log
        // and in the record.
        settings.max_iterations = 5000.9;
        settings.source_voltage = 1.5;
        settings.pixel_x_um = settings.pixel_y_um = c.pixel_um;
        settings.temperature_c = c.temperature;
        settings.layer_thickness_m = one_ounce;
        settings.conductivity[0] = c.conductivity;
        settings.temperature_coefficient[0] = c.coefficient;
        settings.material_name[0] = "Copper Foil (Cu)";
        settings.conductivity[1] = 5.96;
        settings.material_name[1] = "Nickel (Ni)";
        settings.conductivity[2] = 0.0;
        // The percent sign has to reach the log unchanged, which it would not if the name were
        // used as a printf format.
        settings.material_name[2] = "100% hydrogen";
        CaptureLog log;
        EXPECT_EQ(prepare_analysis(state.record, settings).threads, 1);
        const std::vector<std::string>& lines = log.lines();
        // Stops the test here on a short log, since the indexing below would read past its end.
        ASSERT_EQ(lines.size(), 17u);
        EXPECT_EQ(lines[0], "Number of threads: 1");
        EXPECT_EQ(lines[1], "Simulation parameters:");
        EXPECT_EQ(lines[2], "  Max. iterations           = 5000");
        EXPECT_EQ(lines[3], "  Cutoff                    = 1e-16");
        for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(lines[4 + k], c.lines[k]);
        EXPECT_EQ(lines[9], c.lines[5]);
        EXPECT_EQ(lines[10], "  Material 2 conductivity   =       5.96 MS/m   Nickel (Ni)");
        EXPECT_EQ(lines[11], "  Material 3 conductivity   =          0 MS/m   100% hydrogen");
        EXPECT_EQ(lines[13], c.lines[6]);
        EXPECT_EQ(lines[15], "  Material 3 conductance    = 0 S/pixel  ");
        EXPECT_TRUE(log.errors().empty());

        // The stored parameters, in SI units.
        EXPECT_EQ(state.record.max_iterations, 5000);
        EXPECT_EQ(state.record.layer_thickness, one_ounce);
        // Sink and source pixels conduct like material 1, so its temperature correction applies to
        // them too; substrate does not conduct.
        EXPECT_EQ(state.record.class_conductance_x[Sink], state.record.class_conductance_x[Material1]);
        EXPECT_EQ(state.record.class_conductance_y[Source], state.record.class_conductance_y[Material1]);
        EXPECT_EQ(state.record.class_conductance_x[Substrate], 0.0);
    }
}

TEST(AnalysisSetUp, ThreadCountIsKeptInRange) {
    fixture::EngineTest state;
    // The upper bound depends on the machine: 16, or the processor count where that is larger.
    const int limit = std::max(16, omp_get_num_procs());
    struct Case {
        double requested;
        int used;
        std::string note; // empty when the count is used as it is
    };
    // A fraction above 1 is cut without a note, so 2.9 gives 2. The note prints the value as
    // requested, so 0.5 is reported as 0.5 and not as the 0 it would be cut to.
    const Case cases[] = {
        {2.0, 2, ""},
        {2.9, 2, ""},
        {0.0, 1, "Thread count 0 out of range, using 1"},
        {0.5, 1, "Thread count 0.5 out of range, using 1"},
        {-3.0, 1, "Thread count -3 out of range, using 1"},
        {not_a_number, 1, "Thread count nan out of range, using 1"},
        {1e12, limit, "Thread count 1e+12 out of range, using " + std::to_string(limit)},
    };
    for (const Case& c : cases) {
        CaptureLog log;
        EXPECT_EQ(prepare_analysis(state.record, fixture::settings(c.requested)).threads, c.used);
        std::vector<std::string> expected;
        if (!c.note.empty()) expected.push_back(c.note);
        expected.push_back("Number of threads: " + std::to_string(c.used));
        // Compares just the head of the log, one or two lines, because the parameter block
        // follows. The note must come before the thread count.
        EXPECT_EQ(std::vector<std::string>(log.lines().begin(), log.lines().begin() + static_cast<long>(expected.size())),
                  expected);
        // The count is also process-wide state, held by the solver and by OpenMP. The fixture sets
        // it back to 1 when the test ends.
        EXPECT_EQ(solver_threads(), c.used);
        EXPECT_EQ(omp_get_max_threads(), c.used);
        EXPECT_TRUE(log.errors().empty());
    }
}

TEST(AnalysisSetUp, IterationLimitConversionSaturates) {
    struct Case {
        double value;
        int limit;
    };
    // Fractions are cut toward zero, so -7.9 gives -7. Converting a NaN or an out-of-range double
    // straight to int is undefined in C++, hence the fixed results for those inputs.
    const Case cases[] = {{7.9, 7}, {-7.9, -7}, {0.0, 0}, {not_a_number, 0}, {1e300, INT32_MAX}, {-1e300, INT32_MIN},
                          {std::numeric_limits<double>::infinity(), INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(iteration_limit_from(c.value), c.limit) << c.value;
}

// A limit that is not a number becomes 0: the solve still gets its two
// iterations, and this one converges in the first.
TEST(AnalysisSetUp, IterationLimitThatIsNotANumberIsZero) {
    fixture::EngineTest state;
    // One material pixel touches two source pixels and a sink, which leaves a single unknown. The
    // image is a named local because the record keeps a pointer to its pixels.
    const fixture::Image image = fixture::Image::from_rows({"S1G", ".S."});
    ASSERT_EQ(state.check(image), 0);
    AnalysisSettings settings = fixture::settings();
    settings.max_iterations = not_a_number;
    CaptureLog log;
    // The analysis has to be stored in the result before run_analysis, which is handed nothing but
    // the record and the result.
    state.result.analysis = prepare_analysis(state.record, settings);
    EXPECT_TRUE(log.contains("  Max. iterations           = 0"));
    run_analysis(state.record, state.result);
    EXPECT_EQ(state.result.outcome.iterations, 1);
}
