// The result figures of tavelin-batch: hotspots and the density limit in the
// summary and the exit status, the power density as a result.
#include "support/program_driver.h"
#include "support/test_images.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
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

// The attribute value of the first element with this id, "" if none.
std::string attribute_of(const std::string& html, const std::string& id, const std::string& attribute) {
    const std::size_t at = html.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    const std::size_t end = html.find("</tr>", at);
    const std::size_t a = html.find(attribute + "=\"", at);
    if (a == std::string::npos || (end != std::string::npos && a > end)) return "";
    const std::size_t start = a + attribute.size() + 2;
    return html.substr(start, html.find('"', start) - start);
}

std::vector<unsigned char> from_base64(const std::string& text) {
    std::vector<unsigned char> out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (v < 0) continue;
        value = (value << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(value >> bits));
        }
    }
    return out;
}

// Width and height of the PNG an <img> of this id carries; 0 x 0 when it
// does not decode.
std::pair<int, int> embedded_png_size(const std::string& html, const std::string& id) {
    const std::string src = attribute_of(html, id, "src");
    const std::string prefix = "data:image/png;base64,";
    if (src.rfind(prefix, 0) != 0) return {0, 0};
    const std::vector<unsigned char> bytes = from_base64(src.substr(prefix.size()));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {0, 0};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    if (!read) return {0, 0};
    return {static_cast<int>(image.width), static_cast<int>(image.height)};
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

TEST(BatchFigures, TheReportHoldsTheSummarysFiguresPicturesAndLog) {
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_neck(dir);
    const std::string json = dir + "/summary.json", report = dir + "/report.html";
    const ToolRun r = run_batch_tool(
        {image, "--threads", "1", "--limit-density", "1e9", "--json", json, "--report", report}, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    const Json j = Json::parse(driver::read_file(json));
    const std::string html = driver::read_file(report);

    // Every figure of the report has the summary's value exactly.
    for (const char* key :
         {"supply_current_A", "resistance_ohm", "effective_squares", "total_power_W",
          "peak_current_density_A_per_m2", "max_pixel_current_A", "max_power_density_W_per_m2"}) {
        SCOPED_TRACE(key);
        const std::string value = attribute_of(html, key, "data-value");
        ASSERT_FALSE(value.empty());
        EXPECT_EQ(std::strtod(value.c_str(), nullptr), j[key].get<double>());
    }
    EXPECT_EQ(attribute_of(html, "peak_location", "data-column"),
              std::to_string(j["peak_current_density_location"]["column"].get<int>()));
    // The hotspot table lists the summary's hotspots in order.
    const std::size_t table = html.find("<table id=\"hotspots\">");
    ASSERT_NE(table, std::string::npos);
    const std::string rows = html.substr(table, html.find("</table>", table) - table);
    // Each row's density cell is the first of its two data-value cells.
    std::vector<double> densities;
    const std::string cell = "<td class=\"n\" data-value=\"";
    for (std::size_t row = rows.find("<tr><td"); row != std::string::npos;
         row = rows.find("<tr><td", row + 1)) {
        const std::size_t at = rows.find(cell, row);
        ASSERT_NE(at, std::string::npos);
        densities.push_back(std::strtod(rows.c_str() + at + cell.size(), nullptr));
    }
    ASSERT_EQ(densities.size(), j["hotspots"].size());
    for (std::size_t k = 0; k < densities.size(); ++k)
        EXPECT_EQ(densities[k], j["hotspots"][k]["current_density_A_per_m2"].get<double>());
    EXPECT_NE(html.find("data-exceeded=\"false\""), std::string::npos);

    // The pictures are inside and decode: the layer at its size, the map
    // larger for its legend; nothing is fetched from elsewhere.
    EXPECT_EQ(embedded_png_size(html, "input-image"), std::make_pair(40, 15));
    const auto map = embedded_png_size(html, "current-density-map");
    EXPECT_GT(map.first, 40);
    EXPECT_GT(map.second, 15);
    EXPECT_EQ(html.find("http"), std::string::npos);
    EXPECT_EQ(html.find("src=\"file"), std::string::npos);
    // The log, as the run wrote it.
    EXPECT_NE(html.find("  Total supply current      = "), std::string::npos);
    EXPECT_NE(html.find("  Hotspot  1: pixel ("), std::string::npos);
}

// The report in a real browser, where Debian's chromium is installed: every
// picture decodes and the hotspot table is there once the page has loaded.
TEST(BatchFigures, TheReportOpensInAHeadlessBrowser) {
    const char* browser = access("/usr/bin/chromium", X_OK) == 0 ? "/usr/bin/chromium" : nullptr;
    if (!browser) GTEST_SKIP() << "chromium is not installed";
    const std::string dir = driver::make_temp_dir();
    const std::string image = write_neck(dir);
    const std::string report = dir + "/report.html";
    ASSERT_EQ(run_batch_tool({image, "--threads", "1", "--report", report}, dir).status, 0);

    // A copy that states in its title what the browser made of it.
    std::string html = driver::read_file(report);
    const std::string probe =
        "<script>window.addEventListener('load', () => { const images = [...document.images];"
        " document.title = 'images ' + images.length + ' decoded ' +"
        " images.filter(i => i.complete && i.naturalWidth > 0).length +"
        " ' hotspot rows ' + document.querySelectorAll('#hotspots tr').length; });</script>";
    html.insert(html.find("</body>"), probe);
    std::ofstream(dir + "/probe.html") << html;
    const std::string command =
        std::string(browser) +
        " --headless --no-sandbox --disable-gpu --virtual-time-budget=10000 --dump-dom 'file://" + dir +
        "/probe.html' > '" + dir + "/dom.html' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string dom = driver::read_file(dir + "/dom.html");
    const std::size_t title = dom.find("<title>images ");
    ASSERT_NE(title, std::string::npos) << dom.substr(0, 400);
    std::istringstream words(dom.substr(title + 7, dom.find("</title>", title) - title - 7));
    std::string images_word, decoded_word, hotspot_word, rows_word;
    int images = -1, decoded = -1, rows = -1;
    words >> images_word >> images >> decoded_word >> decoded >> hotspot_word >> rows_word >> rows;
    EXPECT_EQ(images, 2);
    EXPECT_EQ(decoded, 2);
    EXPECT_GE(rows, 2); // the heading and at least one spot
}
