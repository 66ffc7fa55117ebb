// The layers depend in one direction: the engine and the toolkit-free layers
// build and run without the toolkit, and the batch tool builds on neither the
// window's code nor its toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Every include line of the folder's files that names one of the prefixes.
// Counts the files it read into files.
std::vector<std::string> includes_of(const std::string& folder, const std::vector<std::string>& prefixes,
                                     int* files) {
    const std::filesystem::path root = std::filesystem::path(TAVELIN_SOURCE_DIR) / folder;
    std::vector<std::string> found;
    *files = 0;
    if (!std::filesystem::is_directory(root)) return found;
    std::string alternatives;
    for (const std::string& prefix : prefixes)
        alternatives += (alternatives.empty() ? "" : "|") + prefix;
    const std::regex include(R"(^\s*#\s*include\s*[<"]()" + alternatives + ")");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++*files;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (std::regex_search(line, include))
                found.push_back(entry.path().string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    return found;
}

} // namespace

TEST(Layering, EachLayerIncludesOnlyWhatLiesBelowIt) {
    const struct {
        const char* folder;
        std::vector<std::string> forbidden;
    } layers[] = {
        {"engine", {"FL/", "render/", "io/", "ui/", "imaging/", "settings/", "figures/", "batch/"}},
        {"imaging", {"FL/", "render/", "io/", "ui/", "settings/", "figures/", "batch/"}},
        {"figures", {"FL/", "render/", "io/", "ui/", "settings/", "batch/"}},
        {"settings", {"FL/", "render/", "io/", "ui/", "batch/"}},
        {"batch", {"FL/", "render/", "io/", "ui/"}},
    };
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.folder);
        int files = 0;
        const std::vector<std::string> found = includes_of(layer.folder, layer.forbidden, &files);
        EXPECT_GT(files, 0);
        for (const std::string& line : found)
            ADD_FAILURE() << line;
    }
}

namespace {

// The engine's units (a header and its source file share a name) and the
// units each one includes.
std::map<std::string, std::set<std::string>> engine_unit_includes() {
    const std::filesystem::path root = std::filesystem::path(TAVELIN_SOURCE_DIR) / "engine";
    const std::regex include(R"(^\s*#\s*include\s*"(?:engine/)?(\w+)\.h")");
    std::map<std::string, std::set<std::string>> units;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        const std::string unit = entry.path().stem().string();
        std::set<std::string>& used = units[unit];
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line))
            if (std::regex_search(line, match, include) && match[1] != unit) used.insert(match[1]);
    }
    return units;
}

// A chain of units that leads back to its first one, or empty.
std::vector<std::string> find_circle(const std::map<std::string, std::set<std::string>>& units) {
    enum Mark { Unseen, OnPath, Done };
    std::map<std::string, Mark> mark;
    std::vector<std::string> path;
    std::vector<std::string> circle;
    std::function<bool(const std::string&)> visit = [&](const std::string& unit) {
        mark[unit] = OnPath;
        path.push_back(unit);
        const auto found = units.find(unit);
        if (found != units.end())
            for (const std::string& next : found->second) {
                if (mark[next] == OnPath) {
                    circle.assign(std::find(path.begin(), path.end(), next), path.end());
                    circle.push_back(next);
                    return true;
                }
                if (mark[next] == Unseen && visit(next)) return true;
            }
        path.pop_back();
        mark[unit] = Done;
        return false;
    };
    for (const auto& unit : units)
        if (mark[unit.first] == Unseen && visit(unit.first)) break;
    return circle;
}

} // namespace

TEST(Layering, TheEngineUnitsDependInOneDirection) {
    const auto units = engine_unit_includes();
    ASSERT_TRUE(units.count("run") && units.count("cg_solver") && units.count("network"));
    // The solvers build on the network; the run and the solver choice on the solvers.
    EXPECT_TRUE(units.at("cg_solver").count("network"));
    EXPECT_TRUE(units.at("multigrid_solver").count("network"));
    EXPECT_TRUE(units.at("solver_choice").count("multigrid_solver"));
    std::string chain;
    for (const std::string& unit : find_circle(units))
        chain += (chain.empty() ? "" : " -> ") + unit;
    EXPECT_EQ(chain, "") << "the engine's units include each other in a circle";

    // The find itself sees a circle of three.
    const std::map<std::string, std::set<std::string>> circle = {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}};
    EXPECT_EQ(find_circle(circle).size(), 4u);
}
