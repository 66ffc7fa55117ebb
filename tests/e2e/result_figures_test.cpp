// The result figures of tavelin-batch: hotspots and the density limit in the
// summary and the exit status, the power density as a result.
#include "support/program_driver.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using test_images::copper_rgb, test_images::fr4_rgb, test_images::sink_rgb, test_images::source_rgb;

struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs tavelin-batch with a shell that keeps the display and the locale out.
ToolRun run_batch_tool(const std::vector<std::string>& args, const std::string& dir) {
    std::string command = "env -u DISPLAY LC_ALL=C '" + driver::executable_path("tavelin-batch") + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " > '" + dir + "/out.txt' 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    ToolRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = driver::read_file(dir + "/out.txt");
    return r;
}

// A 40 x 15 copper strip between a source and a sink column, narrowed to
// three rows over columns 25 to 29.
std::string write_neck(const std::string& dir) {
    const std::string path = dir + "/neck.bmp";
    test_images::write_bmp(path, 40, 15, [](int x, int y) {
        if (x == 0) return source_rgb;
        if (x == 39) return sink_rgb;
        if (x >= 25 && x <= 29 && (y < 6 || y > 8)) return fr4_rgb;
        return copper_rgb;
    });
    return path;
}

} // namespace

TEST(BatchFigures, HotspotsAndTheDensityLimitInTheSummaryAndTheExitStatus) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_neck(dir);
    const std::string json = dir + "/summary.json";
    const ToolRun plain = run_batch_tool({image, "--threads", "1", "--hotspots", "2", "--json", json}, dir);
    ASSERT_EQ(plain.status, 0) << plain.out;
    const Json j = Json::parse(driver::read_file(json));
    const double peak = j["peak_current_density_A_per_m2"].get<double>();
    ASSERT_GT(peak, 0);
    ASSERT_TRUE(j["density_limit"].is_null());
    const Json& spots = j["hotspots"];
    ASSERT_GE(spots.size(), 1u);
    ASSERT_LE(spots.size(), 2u);
    EXPECT_NEAR(spots[0]["current_density_A_per_m2"].get<double>(), peak, peak * 1e-12);
    EXPECT_EQ(spots[0], j["peak_current_density_location"]);
    const int column = spots[0]["column"];
    EXPECT_GE(column, 24);
    EXPECT_LE(column, 30);
    EXPECT_NEAR(spots[0]["x_m"].get<double>(), (column + 0.5) * 10e-6, 1e-12);
    EXPECT_TRUE(plain.out.find("  Hotspot  1: pixel (") != std::string::npos) << plain.out;

    const struct {
        double limit_fraction; // of the peak
        const char* iterations;
        int status;
        Json exceeded;
    } cases[] = {
        {0.5, "10000", 1, true},  // exceeded while everything else succeeded
        {2.0, "10000", 0, false}, // kept
        {0.5, "1", 70, Json()},   // a failed solve fails as such, with no figures
    };
    for (const auto& c : cases) {
        const std::string limit = std::to_string(peak * 1e-6 * c.limit_fraction);
        SCOPED_TRACE(limit + " " + c.iterations);
        const ToolRun r = run_batch_tool({image, "--threads", "1", "--max-iterations", c.iterations,
                                          "--limit-density", limit, "--json", json},
                                         dir);
        EXPECT_EQ(r.status, c.status) << r.out;
        const Json k = Json::parse(driver::read_file(json));
        EXPECT_EQ(k["density_limit"]["exceeded"], c.exceeded);
        EXPECT_NEAR(k["density_limit"]["limit_A_per_m2"].get<double>(), std::stod(limit) * 1e6, 1e-3);
        if (c.status == 1) {
            EXPECT_GT(k["density_limit"]["pixels_over_limit"].get<int>(), 0);
            EXPECT_GE(k["density_limit"]["hotspots_over_limit"].get<int>(), 1);
            EXPECT_NEAR(k["density_limit"]["largest_excess_A_per_m2"].get<double>(), peak * 0.5, peak * 1e-6);
            EXPECT_TRUE(r.out.find("EXCEEDED") != std::string::npos) << r.out;
        }
        if (c.status == 70) {
            EXPECT_TRUE(k["hotspots"].is_null());
            EXPECT_TRUE(k["total_power_W"].is_null());
        }
    }
}
